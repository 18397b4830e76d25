// Whole-plug-in cost: processBlock over one second of 48 kHz stereo audio.

#include "plugin/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <random>

static void processBlockPerSecond(benchmark::State& state)
{
    const int blockSize = static_cast<int>(state.range(0));
    constexpr double sampleRate = 48000.0;
    Orvalis2AudioProcessor processor;
    processor.setRateAndBufferSizeDetails(sampleRate, blockSize);
    processor.prepareToPlay(sampleRate, blockSize);

    juce::AudioBuffer<float> block(2, blockSize);
    std::mt19937 random(1);
    std::normal_distribution<float> noise(0.0f, 0.1f);
    juce::MidiBuffer midi;
    // Integer division: at 64 samples this gives exactly 750 blocks, but at 512 it gives 93, so
    // that case processes 47616 samples, slightly under one second.
    const int blocksPerSecond = static_cast<int>(sampleRate) / blockSize;

    for (auto _ : state)
    {
        for (int b = 0; b < blocksPerSecond; ++b)
        {
            // The noise is generated inside the timed loop, so its cost is counted together with
            // processBlock.
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < blockSize; ++i)
                    block.setSample(channel, i, noise(random));
            processor.processBlock(block, midi);
        }
        benchmark::ClobberMemory();
    }
    state.SetLabel("per second of 48 kHz stereo audio");
}
BENCHMARK(processBlockPerSecond)->Arg(64)->Arg(512)->Unit(benchmark::kMillisecond);
