// Noise-reduction network: one forward pass (argument 1: the kernels the
// processor supports best, 0: the baseline kernels), construction from the compiled-in
// weight texts, and two floors to compare the pass against: streaming the
// network's 8.3 MB of weights once, and 2.8 million multiply-adds on a matrix
// that stays in cache.

#include "neural/Base64.h"
#include "neural/MatrixProduct.h"
#include "noise_reduction/TCN.h"
#include "noise_reduction/TCNWeightTexts.h"

#include <benchmark/benchmark.h>

#include <Eigen/Dense>

#include <memory>
#include <random>
#include <vector>

namespace
{
// At 48 kHz the stage analyses 2048-sample frames every 1024 samples.
constexpr double framesPerAudioSecond = 48000.0 / 1024.0;
constexpr int parameterCount = 2'086'880;

std::vector<std::vector<float>> featureFrames(size_t count)
{
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> feature(0.0f, 1.2f);
    std::vector<std::vector<float>> frames(count, std::vector<float>(NoiseReduction::TCN::bands));
    for (auto& frame : frames)
        for (auto& v : frame)
            v = feature(rng);
    return frames;
}

void BM_NrTCNProcess(benchmark::State& state)
{
    auto network = std::make_unique<NoiseReduction::TCN>();
    network->reset();
    Neural::restrictToBaseline(state.range(0) == 0);
    const auto frames = featureFrames(64);
    size_t next = 0;
    for (auto _ : state)
    {
        network->process(frames[next].data());
        benchmark::DoNotOptimize(network->sigmoidOutput.data());
        next = (next + 1) % frames.size();
    }
    Neural::restrictToBaseline(false);
    // Processor time per second of 48 kHz audio.
    state.counters["s_per_audio_s"] = benchmark::Counter(double(state.iterations()) / framesPerAudioSecond,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_NrTCNProcess)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_NrTCNConstruct(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(std::make_unique<NoiseReduction::TCN>());
}
BENCHMARK(BM_NrTCNConstruct)->Unit(benchmark::kMillisecond);

void BM_NrDecodeAllTexts(benchmark::State& state)
{
    std::vector<float> values;
    values.reserve(parameterCount);
    for (auto _ : state)
    {
        values.clear();
        for (const auto text : NoiseReduction::tcnWeightTexts())
            NoiseReduction::base64_to_floats(text, values);
        benchmark::DoNotOptimize(values.data());
    }
    state.SetBytesProcessed(state.iterations() * 11'130'500);
}
BENCHMARK(BM_NrDecodeAllTexts)->Unit(benchmark::kMillisecond);

// Reads as many floats as the network holds, once per iteration.
void BM_NrFloorWeightStream(benchmark::State& state)
{
    const Eigen::VectorXf weights = Eigen::VectorXf::Random(parameterCount);
    for (auto _ : state)
        benchmark::DoNotOptimize(weights.sum());
    state.SetBytesProcessed(state.iterations() * parameterCount * int64_t(sizeof(float)));
}
BENCHMARK(BM_NrFloorWeightStream)->Unit(benchmark::kMicrosecond);

// 43 products of a 256 row by a cache-resident 256 x 256 matrix: 2.8 million multiply-adds.
void BM_NrFloorMultiplyAdds(benchmark::State& state)
{
    const Eigen::MatrixXf matrix = Eigen::MatrixXf::Random(256, 256);
    const Eigen::MatrixXf row = Eigen::MatrixXf::Random(1, 256);
    Eigen::MatrixXf output(1, 256);
    for (auto _ : state)
    {
        for (int i = 0; i < 43; ++i)
        {
            output.noalias() = row * matrix;
            benchmark::DoNotOptimize(output.data());
            benchmark::ClobberMemory();
        }
    }
}
BENCHMARK(BM_NrFloorMultiplyAdds)->Unit(benchmark::kMicrosecond);
} // namespace
