// STFT processor round trip (analysis, polar form, resynthesis) over one
// second of 48 kHz stereo audio in 64-sample calls, per transform size.

#include "engine/stft/STFTProcessor.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

static void stftRoundTripPerSecond(benchmark::State& state)
{
    const int fftSize = static_cast<int>(state.range(0));
    constexpr int sampleRate = 48000;
    constexpr int blockSize = 64;
    constexpr int numChannels = 2;

    STFTProcessor<float> processor;
    processor.prepare(fftSize, 0.5f, numChannels, blockSize);

    std::mt19937 random(1);
    std::normal_distribution<float> noise(0.0f, 0.1f);
    std::vector<std::vector<float>> second(numChannels, std::vector<float>(sampleRate));
    for (auto& channel : second)
        for (auto& x : channel)
            x = noise(random);

    std::vector<std::vector<float>> block(numChannels, std::vector<float>(blockSize));
    // The per-channel vectors are never resized, so these raw pointers stay valid for every
    // processSamples call.
    float* channels[numChannels] = { block[0].data(), block[1].data() };

    for (auto _ : state)
    {
        // 48000 divides evenly by 64, giving 750 calls, so the full second is processed with no
        // partial block.
        for (int start = 0; start < sampleRate; start += blockSize)
        {
            for (int c = 0; c < numChannels; ++c)
                std::copy_n(second[(size_t) c].begin() + start, blockSize, block[(size_t) c].begin());

            // Processing happens in place on the two channel buffers, and each call is preceded by
            // a fresh copy of the source.
            processor.processSamples(channels, blockSize);
        }
        // DoNotOptimize and ClobberMemory force the in-place results to be treated as used, so the
        // compiler cannot skip the transform work.
        benchmark::DoNotOptimize(block[0].data());
        benchmark::ClobberMemory();
    }

    // Seconds of audio processed per second of processing time.
    state.counters["realtime_factor"] = benchmark::Counter(1.0, benchmark::Counter::kIsIterationInvariantRate);
    state.SetLabel("per second of 48 kHz stereo audio");
}
// Each transform size runs as its own case, so the realtime_factor counter can be compared across
// sizes.
BENCHMARK(stftRoundTripPerSecond)->Arg(1024)->Arg(2048)->Arg(4096)->Arg(8192)->Unit(benchmark::kMillisecond);
