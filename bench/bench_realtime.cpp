// Real-time headroom of the whole plug-in on the bundled speech example
// (examples/noisy_speech.wav as stereo, default settings: every module on,
// automatic modes), with speexdsp's denoiser on the same audio for scale:
//
// - BM_ChainCost / BM_SpeexdspCost: processing time per second of audio, as a
//   percentage of one core (core_percent). Run with --benchmark_repetitions
//   and read the min aggregate on a loaded machine. BM_ChainCost's second
//   argument: 1 for the network kernels the processor supports best, 0 for
//   the baseline kernels.
// - BM_WorstBlock: every 64-sample host block timed at 48 and 96 kHz, warm
//   and with the caches flushed (a write over a buffer larger than the last
//   level cache before every seventh block, so every position in the cycle of
//   analysis frames is hit). Counters: the slowest block (max_us), the slowest
//   block after taking each block's fastest run over the iterations
//   (max_of_min_us, which drops the machine's own interruptions), the 99th
//   and 99.9th percentiles, and the blocks over the budget of 64 samples.
// - BM_ConstructAndPrepare: building a processor and its first prepareToPlay;
//   first_ms is the first one in the process (run this benchmark alone with
//   --benchmark_filter to get the cold figure).

#include "neural/MatrixProduct.h"
#include "plugin/PluginProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#if ORVALIS2_HAVE_SPEEXDSP
#include <speex/speex_preprocess.h>
#endif

#include <algorithm>
#include <chrono>
#include <map>
#include <vector>

namespace
{
constexpr int hostBlock = 64;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The example as two channels (the right one a little quieter), at 48 kHz or
// resampled to the given rate.
const juce::AudioBuffer<float>& speech(int sampleRate)
{
    static std::map<int, juce::AudioBuffer<float>> cache;
    if (auto found = cache.find(sampleRate); found != cache.end())
        return found->second;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const juce::File file(juce::String(ORVALIS2_SOURCE_DIR) + "/examples/noisy_speech.wav");
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
    if (reader == nullptr)
        throw std::runtime_error("cannot read " + file.getFullPathName().toStdString());

    const int length = static_cast<int>(reader->lengthInSamples);
    juce::AudioBuffer<float> source(1, length);
    reader->read(&source, 0, length, 0, true, false);

    const double ratio = reader->sampleRate / sampleRate;
    const int outLength = static_cast<int>(length / ratio) - 8;
    juce::AudioBuffer<float> stereo(2, outLength);
    juce::LagrangeInterpolator interpolator;
    interpolator.process(ratio, source.getReadPointer(0), stereo.getWritePointer(0), outLength);
    stereo.copyFrom(1, 0, stereo, 0, 0, outLength);
    stereo.applyGain(1, 0, outLength, 0.8f);
    return cache.emplace(sampleRate, std::move(stereo)).first->second;
}

struct Plugin
{
    Orvalis2AudioProcessor processor;
    juce::MidiBuffer midi;

    Plugin(double sampleRate, int blockSize)
    {
        processor.setRateAndBufferSizeDetails(sampleRate, blockSize);
        processor.prepareToPlay(sampleRate, blockSize);
    }

    void process(const juce::AudioBuffer<float>& source, int start, juce::AudioBuffer<float>& block)
    {
        for (int channel = 0; channel < 2; ++channel)
            block.copyFrom(channel, 0, source, channel, start, block.getNumSamples());
        processor.processBlock(block, midi);
    }
};

double percentile(std::vector<double> values, double fraction)
{
    const auto index = static_cast<size_t>(fraction * static_cast<double>(values.size() - 1));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(index), values.end());
    return values[index];
}

double minimum(const std::vector<double>& values)
{
    return *std::min_element(values.begin(), values.end());
}

void setCorePercent(benchmark::State& state, double audioSeconds)
{
    state.counters["core_percent"] = benchmark::Counter(
        audioSeconds / 100.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ChainCost(benchmark::State& state)
{
    constexpr int sampleRate = 48000;
    const int blockSize = static_cast<int>(state.range(0));
    const bool bestKernels = state.range(1) != 0;
    const auto& source = speech(sampleRate);
    Plugin plugin(sampleRate, blockSize);
    Neural::restrictToBaseline(! bestKernels);
    juce::AudioBuffer<float> block(2, blockSize);
    const int blocks = source.getNumSamples() / blockSize;

    for (auto _ : state)
        for (int b = 0; b < blocks; ++b)
            plugin.process(source, b * blockSize, block);

    Neural::restrictToBaseline(false);
    setCorePercent(state, static_cast<double>(blocks * blockSize) / sampleRate);
    state.SetLabel(bestKernels && Neural::processorHasAvx2()
                       ? "48 kHz stereo speech, all modules on, AVX2 kernels"
                       : "48 kHz stereo speech, all modules on, baseline kernels");
}
BENCHMARK(BM_ChainCost)
    ->Args({ 64, 1 })
    ->Args({ 512, 1 })
    ->Args({ 64, 0 })
    ->ComputeStatistics("min", minimum)
    ->Unit(benchmark::kMillisecond);

#if ORVALIS2_HAVE_SPEEXDSP
// speexdsp's preprocessor, denoise only, 20 ms frames, one state per channel.
void BM_SpeexdspCost(benchmark::State& state)
{
    constexpr int sampleRate = 48000;
    constexpr int frame = sampleRate / 50;
    const auto& source = speech(sampleRate);
    const int frames = source.getNumSamples() / frame;
    std::vector<SpeexPreprocessState*> denoisers;
    for (int channel = 0; channel < 2; ++channel)
    {
        auto* denoiser = speex_preprocess_state_init(frame, sampleRate);
        int on = 1;
        speex_preprocess_ctl(denoiser, SPEEX_PREPROCESS_SET_DENOISE, &on);
        denoisers.push_back(denoiser);
    }
    std::vector<spx_int16_t> samples(frame);

    for (auto _ : state)
    {
        for (int f = 0; f < frames; ++f)
        {
            for (int channel = 0; channel < 2; ++channel)
            {
                const float* in = source.getReadPointer(channel, f * frame);
                for (int i = 0; i < frame; ++i)
                    samples[static_cast<size_t>(i)]
                        = static_cast<spx_int16_t>(std::clamp(in[i] * 32767.0f, -32768.0f, 32767.0f));
                speex_preprocess_run(denoisers[static_cast<size_t>(channel)], samples.data());
                benchmark::DoNotOptimize(samples.data());
            }
        }
    }

    for (auto* denoiser : denoisers)
        speex_preprocess_state_destroy(denoiser);
    setCorePercent(state, static_cast<double>(frames * frame) / sampleRate);
    state.SetLabel("48 kHz stereo speech, denoise only");
}
BENCHMARK(BM_SpeexdspCost)->ComputeStatistics("min", minimum)->Unit(benchmark::kMillisecond);
#endif

// Evicts the caches by writing a buffer larger than the last level cache.
void flushCaches()
{
    static std::vector<char> buffer(512u << 20);
    static char round = 0;
    ++round;
    for (size_t i = 0; i < buffer.size(); i += 64)
        buffer[i] = round;
    benchmark::ClobberMemory();
}

// Arguments: sample rate, caches flushed (1) or not (0).
void BM_WorstBlock(benchmark::State& state)
{
    const int sampleRate = static_cast<int>(state.range(0));
    const bool flushed = state.range(1) != 0;
    constexpr int flushStride = 7;
    const auto& source = speech(sampleRate);
    const int blocks = source.getNumSamples() / hostBlock;
    juce::AudioBuffer<float> block(2, hostBlock);

    std::vector<double> all;
    std::vector<double> fastest(static_cast<size_t>(blocks), 1.0e9);

    for (auto _ : state)
    {
        state.PauseTiming();
        Plugin plugin(sampleRate, hostBlock);
        state.ResumeTiming();

        for (int b = 0; b < blocks; ++b)
        {
            const bool timed = ! flushed || b % flushStride == 0;
            if (flushed && timed)
                flushCaches();
            const auto start = Clock::now();
            plugin.process(source, b * hostBlock, block);
            const double elapsed = secondsSince(start);
            if (timed)
            {
                all.push_back(elapsed);
                fastest[static_cast<size_t>(b)] = std::min(fastest[static_cast<size_t>(b)], elapsed);
            }
        }
    }

    // Blocks that were never timed drop out of the maximum.
    std::replace(fastest.begin(), fastest.end(), 1.0e9, 0.0);
    const double budget = static_cast<double>(hostBlock) / sampleRate;
    state.counters["budget_us"] = 1.0e6 * budget;
    state.counters["max_us"] = 1.0e6 * *std::max_element(all.begin(), all.end());
    const auto slowest = std::max_element(fastest.begin(), fastest.end());
    state.counters["max_of_min_us"] = 1.0e6 * *slowest;
    state.counters["max_of_min_block"] = static_cast<double>(std::distance(fastest.begin(), slowest));
    state.counters["p99_us"] = 1.0e6 * percentile(all, 0.99);
    state.counters["p999_us"] = 1.0e6 * percentile(all, 0.999);
    state.counters["over_budget"]
        = static_cast<double>(std::count_if(all.begin(), all.end(), [budget](double t) { return t > budget; }));
    state.counters["timed_blocks"] = static_cast<double>(all.size());
    state.SetLabel(flushed ? "speech, 64-sample blocks, caches flushed" : "speech, 64-sample blocks, warm");
}
BENCHMARK(BM_WorstBlock)
    ->Args({ 48000, 0 })
    ->Args({ 96000, 0 })
    ->Args({ 48000, 1 })
    ->Args({ 96000, 1 })
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

void BM_ConstructAndPrepare(benchmark::State& state)
{
    static double first = 0.0;
    for (auto _ : state)
    {
        const auto start = Clock::now();
        auto plugin = std::make_unique<Plugin>(48000.0, 512);
        if (first == 0.0)
            first = secondsSince(start);
        benchmark::DoNotOptimize(plugin.get());
        state.PauseTiming();
        plugin.reset();
        state.ResumeTiming();
    }
    state.counters["first_ms"] = 1.0e3 * first;
}
BENCHMARK(BM_ConstructAndPrepare)->Unit(benchmark::kMillisecond);
} // namespace
