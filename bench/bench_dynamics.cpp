// Cost of the dynamics modules per second of stereo audio, in chunks of 64
// samples as the block loop runs them: compressor (automatic mode, speech),
// loudness boost (automatic mode, speech) and the loudness meter.

#include "engine/dynamics/CompressorProcessor.h"
#include "engine/loudness/LimiterProcessor.h"
#include "engine/loudness/LUFSProcessor.h"
#include "plugin/Parameters.h"
#include "tests/ParameterTreeHost.h"

#include <benchmark/benchmark.h>

#include <random>

namespace
{
// At 48 kHz a second is 750 chunks; at 192 kHz it is 3000.
constexpr int chunkLength = 64;

juce::AudioBuffer<float> oneSecondOfNoise(double sampleRate)
{
    juce::AudioBuffer<float> buffer(2, static_cast<int>(sampleRate));
    // The fixed seed makes every run process the same noise, with standard deviation 0.1.
    std::mt19937 random(1);
    std::normal_distribution<float> noise(0.0f, 0.1f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample(c, i, noise(random));
    return buffer;
}

// Runs one second of audio through process in chunks, copying each chunk in
// first, as the block loop does.
template <typename Process>
void runPerSecond(benchmark::State& state, double sampleRate, Process&& process)
{
    const auto source = oneSecondOfNoise(sampleRate);
    juce::AudioBuffer<float> chunk(2, chunkLength);
    juce::dsp::AudioBlock<float> block(chunk);
    // The context views the chunk's storage, so each copyFrom changes what process sees.
    const juce::dsp::ProcessContextReplacing<float> context(block);

    for (auto _ : state)
    {
        // Only whole chunks run. At 44100 Hz, for example, 689 chunks run and the last 4 samples
        // are skipped.
        for (int start = 0; start + chunkLength <= source.getNumSamples(); start += chunkLength)
        {
            // Processing replaces the chunk in place, so fresh input is copied in before each
            // call.
            for (int c = 0; c < 2; ++c)
                chunk.copyFrom(c, 0, source, c, start, chunkLength);
            process(context);
        }
        // Keeps the processed samples from being treated as unused by the optimiser.
        benchmark::ClobberMemory();
    }
    state.SetLabel("per second of stereo audio");
}

void compressorPerSecond(benchmark::State& state)
{
    ParameterTreeHost host;
    CompressorUIContext context;
    context.valueTreeState = &host.tree;
    // Makes every chunk count as speech.
    context.speechProbability = 1.0f;
    CompressorProcessor compressor(context);
    compressor.prepare({ 48000.0, chunkLength, 2 });
    runPerSecond(state, 48000.0, [&](const auto& processContext) { compressor.process(processContext); });
}
BENCHMARK(compressorPerSecond)->Unit(benchmark::kMillisecond);

void loudnessBoostPerSecond(benchmark::State& state)
{
    ParameterTreeHost host;
    host.set("loudness_static", 0.0f);
    LimiterUIContext context;
    context.valueTreeState = &host.tree;
    context.speechProbability = 1.0f;
    context.outputShortTermLoudness = -30.0f;
    LimiterProcessor limiter(context);
    limiter.prepare({ 48000.0, chunkLength, 2 });
    runPerSecond(state, 48000.0, [&](const auto& processContext) { limiter.process(processContext); });
}
BENCHMARK(loudnessBoostPerSecond)->Unit(benchmark::kMillisecond);

void loudnessMeterPerSecond(benchmark::State& state)
{
    // The rate comes from the Arg values below: 48000 and 192000.
    const auto sampleRate = static_cast<double>(state.range(0));
    LUFSProcessor meter;
    meter.prepare({ sampleRate, chunkLength, 2 });
    runPerSecond(state, sampleRate, [&](const auto& processContext) { meter.process(processContext); });
}
BENCHMARK(loudnessMeterPerSecond)->Arg(48000)->Arg(192000)->Unit(benchmark::kMillisecond);
} // namespace
