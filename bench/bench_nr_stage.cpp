// Noise-reduction stage costs at 48 kHz stereo: the whole plug-in's processBlock
// per second of audio with the stage on and off, the worst single 64-sample
// block, and the stage alone on the chunk that completes its analysis frame.

#include "noise_reduction/NoiseReductionProcessor.h"
#include "plugin/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>

namespace
{
constexpr double sampleRate = 48000.0;

juce::AudioBuffer<float> noiseBlock(int length, unsigned seed)
{
    juce::AudioBuffer<float> block(2, length);
    std::mt19937 random(seed);
    std::normal_distribution<float> noise(0.0f, 0.1f);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < length; ++i)
            block.setSample(channel, i, noise(random));
    return block;
}

struct Plugin
{
    Orvalis2AudioProcessor processor;
    juce::MidiBuffer midi;

    Plugin(int blockSize, bool noiseReductionOn)
    {
        processor.setRateAndBufferSizeDetails(sampleRate, blockSize);
        processor.prepareToPlay(sampleRate, blockSize);
        auto* enabled = processor.getParameterTree().getParameter("noise_reduction_enabled");
        enabled->setValueNotifyingHost(noiseReductionOn ? 1.0f : 0.0f);
    }
};

// Arguments: host block size, stage on (1) or off (0).
void BM_NrPluginPerSecond(benchmark::State& state)
{
    const int blockSize = static_cast<int>(state.range(0));
    Plugin plugin(blockSize, state.range(1) != 0);
    const auto source = noiseBlock(static_cast<int>(sampleRate), 1);
    juce::AudioBuffer<float> block(2, blockSize);
    const int blocksPerSecond = static_cast<int>(sampleRate) / blockSize;

    for (auto _ : state)
    {
        for (int b = 0; b < blocksPerSecond; ++b)
        {
            for (int channel = 0; channel < 2; ++channel)
                block.copyFrom(channel, 0, source, channel, b * blockSize, blockSize);
            plugin.processor.processBlock(block, plugin.midi);
        }
        benchmark::ClobberMemory();
    }
    state.SetLabel(state.range(1) != 0 ? "stage on, per second of audio" : "stage off, per second of audio");
}
BENCHMARK(BM_NrPluginPerSecond)->Args({ 64, 1 })->Args({ 64, 0 })->Args({ 512, 1 })->Unit(benchmark::kMillisecond);

// The slowest of 64 consecutive 64-sample blocks (4 stage frames, 8
// voice-activity frames), per iteration. On white noise the speech-gated
// spectral-correction analysis never runs: BM_WorstBlock (bench_realtime.cpp)
// times every block of speech.
void BM_NrPluginWorstBlock(benchmark::State& state)
{
    constexpr int blockSize = 64;
    Plugin plugin(blockSize, true);
    const auto source = noiseBlock(64 * blockSize, 2);
    juce::AudioBuffer<float> block(2, blockSize);

    for (auto _ : state)
    {
        double worst = 0.0;
        for (int b = 0; b < 64; ++b)
        {
            for (int channel = 0; channel < 2; ++channel)
                block.copyFrom(channel, 0, source, channel, b * blockSize, blockSize);
            const auto start = std::chrono::steady_clock::now();
            plugin.processor.processBlock(block, plugin.midi);
            const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
            worst = std::max(worst, elapsed.count());
        }
        state.SetIterationTime(worst);
    }
    state.counters["block_budget_us"] = 1.0e6 * blockSize / sampleRate;
}
BENCHMARK(BM_NrPluginWorstBlock)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The stage alone, through the module interface: the 64-sample chunk in which
// an analysis frame completes (spectrum, network, gains, resynthesis).
void BM_NrStageFrameChunk(benchmark::State& state)
{
    constexpr int chunk = 64;
    Plugin host(chunk, true); // owns the parameter tree the stage reads
    NoiseReductionUIContext context;
    context.valueTreeState = &host.processor.getParameterTree();
    NoiseReductionProcessor stage(context);
    stage.prepare({ sampleRate, chunk, 2 });
    const int chunksPerFrame = stage.fftSize / 2 / chunk;
    const auto source = noiseBlock(chunksPerFrame * chunk, 3);
    juce::AudioBuffer<float> buffer(2, chunk);
    juce::dsp::AudioBlock<float> block(buffer);
    const juce::dsp::ProcessContextReplacing<float> processContext(block);

    // One frame completes in every hop of chunks (in its last chunk, which
    // the stage finishes before returning): the slowest chunk of a hop is it.
    for (auto _ : state)
    {
        double frameChunk = 0.0;
        for (int c = 0; c < chunksPerFrame; ++c)
        {
            for (int channel = 0; channel < 2; ++channel)
                buffer.copyFrom(channel, 0, source, channel, c * chunk, chunk);
            const auto start = std::chrono::steady_clock::now();
            stage.process(processContext);
            const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
            frameChunk = std::max(frameChunk, elapsed.count());
        }
        state.SetIterationTime(frameChunk);
    }
    // Frames per second of 48 kHz audio.
    state.counters["frames_per_s"] = sampleRate / (stage.fftSize / 2);
}
BENCHMARK(BM_NrStageFrameChunk)->UseManualTime()->Unit(benchmark::kMicrosecond);
} // namespace
