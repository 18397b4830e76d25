// Cost of the spectral correction per second of 48 kHz stereo audio, in chunks
// of 64 samples as the block loop runs it, with the embedded model: automatic
// mode during speech (analysis, both networks once per 4096-sample frame,
// estimates installed, filtering) and static mode (filtering only).

#include "auto_eq/AutoEQProcessor.h"
#include "tests/ParameterTreeHost.h"

#include <benchmark/benchmark.h>

#include <random>

namespace
{
constexpr int chunkLength = 64;
constexpr double sampleRate = 48000.0;

void spectralCorrectionPerSecond(benchmark::State& state)
{
    ParameterTreeHost host;
    host.set("eq_static", static_cast<float>(state.range(0)));
    AutoEQUIContext context;
    context.valueTreeState = &host.tree;
    context.speechProbability = 1.0f;
    AutoEQProcessor processor(context);
    processor.prepare({ sampleRate, chunkLength, 2 });

    juce::AudioBuffer<float> source(2, static_cast<int>(sampleRate));
    std::mt19937 random(1);
    std::normal_distribution<float> noise(0.0f, 0.1f);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < source.getNumSamples(); ++i)
            source.setSample(c, i, noise(random));

    juce::AudioBuffer<float> chunk(2, chunkLength);
    juce::dsp::AudioBlock<float> block(chunk);
    const juce::dsp::ProcessContextReplacing<float> processContext(block);
    for (auto _ : state)
    {
        for (int start = 0; start + chunkLength <= source.getNumSamples(); start += chunkLength)
        {
            for (int c = 0; c < 2; ++c)
                chunk.copyFrom(c, 0, source, c, start, chunkLength);
            processor.process(processContext);
        }
        benchmark::ClobberMemory();
    }
    state.SetLabel(state.range(0) == 0 ? "automatic, per second of stereo audio"
                                       : "static, per second of stereo audio");
}
BENCHMARK(spectralCorrectionPerSecond)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
} // namespace
