// Voice activity: one network step, a second of stereo audio streamed through
// the analyser sample by sample (framing, transforms, magnitudes, mel bands,
// logarithms and 94 network steps), and building the network from its weight
// texts, as every prepare does.
//
// Quality of the shipped model on held-out mixtures (test speakers and noise
// files, never trained on) is measured by `python3 -m training.vad.evaluate`;
// the figures of the committed model follow (40 test-split items of 600 frames
// per condition; a frame counts as speech above 0.5; "pauses" are non-speech
// runs over 1 s, counted as falsely gated when the engine's smoothed
// probability exceeds 0.5 after their first third of a second):
//
//   condition     accuracy  speech missed  non-speech passed  pauses gated
//    0 dB SNR      0.657       0.445           0.204              4/16
//    5 dB SNR      0.725       0.304           0.235              4/16
//   10 dB SNR      0.767       0.224           0.246              4/16
//   20 dB SNR      0.809       0.163           0.230              4/16
//   noise only     0.927         -             0.073             14/40
//   digital silence: 0.002 .. 0.020 before the gate closes, then 0

#include "vad/SignalAnalyzer.h"
#include "vad/TCN.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace
{
// At 48 kHz the analyser takes a 1024-sample frame every 512 samples.
constexpr double framesPerAudioSecond = 48000.0 / 512.0;

void BM_VadTCNProcess(benchmark::State& state)
{
    auto network = std::make_unique<VAD::TCN>();
    network->reset();
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> feature(0.0f, 1.2f);
    std::vector<std::vector<float>> frames(64, std::vector<float>(VAD::TCN::bands));
    for (auto& frame : frames)
        for (auto& v : frame)
            v = feature(rng);
    size_t next = 0;
    for (auto _ : state)
    {
        network->process(frames[next].data());
        benchmark::DoNotOptimize(network->probability);
        next = (next + 1) % frames.size();
    }
    state.counters["s_per_audio_s"] = benchmark::Counter(double(state.iterations()) / framesPerAudioSecond,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_VadTCNProcess);

// Every sample of one second of 48 kHz stereo noise-like audio pushed through the analyser.
void BM_VadAnalyserSecondOfStereo(benchmark::State& state)
{
    VAD::SignalAnalyzer analyser;
    analyser.prepare(1024, 2);
    std::mt19937 rng(2);
    std::normal_distribution<float> noise(0.0f, 0.1f);
    std::vector<float> audio(2 * 48000);
    for (auto& v : audio)
        v = noise(rng);
    auto& frame = analyser.analyzer.sampleFrame;
    for (auto _ : state)
    {
        for (size_t i = 0; i < audio.size(); i += 2)
        {
            frame[0] = audio[i];
            frame[1] = audio[i + 1];
            analyser.analyzer.pushSingleSample(frame.data());
        }
        benchmark::DoNotOptimize(analyser.speechProbability);
    }
    state.counters["s_per_audio_s"]
        = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_VadAnalyserSecondOfStereo)->Unit(benchmark::kMillisecond);

void BM_VadTCNConstruction(benchmark::State& state)
{
    for (auto _ : state)
    {
        auto network = std::make_unique<VAD::TCN>();
        benchmark::DoNotOptimize(network.get());
    }
}
BENCHMARK(BM_VadTCNConstruction)->Unit(benchmark::kMicrosecond);
} // namespace
