// Switching a module, a mode or bypass while audio runs: the output changes
// through a short crossfade, never in a step larger than its own steps.

#include "plugin/PluginProcessor.h"
#include "test_processor_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <thread>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 480;

using processor_support::set;

// Every module set to change the sound markedly: hand-set curves with strong
// settings, so that each switch makes a large difference.
void makeEveryModuleAudible(Orvalis2AudioProcessor& processor)
{
    set(processor, "eq_static", 1.0f);
    set(processor, "compressor_static", 1.0f);
    set(processor, "loudness_static", 1.0f);
    set(processor, "eq_band1_gain", 5.0f);
    set(processor, "eq_band2_gain", -15.0f);
    set(processor, "eq_makeup", 3.0f);
    set(processor, "compressor_threshold", -30.0f);
    set(processor, "compressor_ratio", 6.0f);
    set(processor, "compressor_knee", 2.0f);
    set(processor, "compressor_attack", 1.0f);
    set(processor, "loudness_gain", 3.0f);
    set(processor, "noise_reduction", 6.0f);
}

// Two tones and a little noise: smooth enough that a step stands out.
juce::AudioBuffer<float> tones(int length)
{
    juce::AudioBuffer<float> signal(2, length);
    std::mt19937 random(7);
    std::normal_distribution<float> noise(0.0f, 0.002f);
    for (int i = 0; i < length; ++i)
    {
        const double t = i / sampleRate;
        const auto tone = static_cast<float>(0.25 * std::sin(2.0 * juce::MathConstants<double>::pi * 150.0 * t)
                                             + 0.05 * std::sin(2.0 * juce::MathConstants<double>::pi * 1000.0 * t));
        for (int channel = 0; channel < 2; ++channel)
            signal.setSample(channel, i, tone + noise(random));
    }
    return signal;
}

float largestStep(const juce::AudioBuffer<float>& signal, int from, int to)
{
    float largest = 0.0f;
    for (int channel = 0; channel < signal.getNumChannels(); ++channel)
        for (int i = std::max(from, 1); i < std::min(to, signal.getNumSamples()); ++i)
            largest = std::max(largest, std::abs(signal.getSample(channel, i) - signal.getSample(channel, i - 1)));
    return largest;
}

// What the host does between blocks: turn a parameter, or its own bypass.
struct Switch
{
    const char* id; // a parameter, or nullptr for the host's bypass
    float first, second;
};

// Processes the signal in blocks, the first switch before the block that
// starts at firstSwitch, the second before secondSwitch.
juce::AudioBuffer<float> process(Orvalis2AudioProcessor& processor, juce::AudioBuffer<float> signal, const Switch& flip,
                                 int firstSwitch, int secondSwitch)
{
    juce::MidiBuffer midi;
    bool bypassedByHost = false;
    for (int start = 0; start < signal.getNumSamples(); start += blockSize)
    {
        if (start == firstSwitch || start == secondSwitch)
        {
            const float value = start == firstSwitch ? flip.first : flip.second;
            if (flip.id != nullptr)
                set(processor, flip.id, value);
            else
                bypassedByHost = value > 0.5f;
        }
        const int n = std::min(blockSize, signal.getNumSamples() - start);
        juce::AudioBuffer<float> block(signal.getArrayOfWritePointers(), 2, start, n);
        if (bypassedByHost)
            processor.processBlockBypassed(block, midi);
        else
            processor.processBlock(block, midi);
    }
    return signal;
}

std::unique_ptr<Orvalis2AudioProcessor> audibleProcessor()
{
    auto processor = std::make_unique<Orvalis2AudioProcessor>();
    processor->prepareToPlay(sampleRate, blockSize);
    makeEveryModuleAudible(*processor);
    return processor;
}
} // namespace

// Each switch turns off and back on (bypass on and back off) while the tones
// play. The steps within a window after each switch (the latency and 100 ms,
// enough for the resynthesis to carry a change through) stay within the
// largest step of the output elsewhere, once the chain has settled.
TEST(SwitchFades, NoSwitchStepsTheOutputBeyondItsOwnLargestStep)
{
    const Switch cases[] = {
        { "bypass", 1.0f, 0.0f },
        { nullptr, 1.0f, 0.0f },
        { "noise_reduction_enabled", 0.0f, 1.0f },
        { "compression_enabled", 0.0f, 1.0f },
        { "eq_enabled", 0.0f, 1.0f },
        { "limiter_enabled", 0.0f, 1.0f },
        { "eq_static", 0.0f, 1.0f },
        { "compressor_static", 0.0f, 1.0f },
        { "loudness_static", 0.0f, 1.0f },
    };
    const int length = static_cast<int>(sampleRate * 2.4);
    const int settled = static_cast<int>(sampleRate * 0.5);
    const int firstSwitch = blockSize * 80;
    const int secondSwitch = blockSize * 160;
    for (const auto& c : cases)
    {
        const auto processor = audibleProcessor();
        const auto output = process(*processor, tones(length), c, firstSwitch, secondSwitch);
        const int window = processor->getLatencySamples() + static_cast<int>(sampleRate * 0.1);
        const float own = std::max({ largestStep(output, settled, firstSwitch),
                                     largestStep(output, firstSwitch + window, secondSwitch),
                                     largestStep(output, secondSwitch + window, length) });
        const auto name = c.id != nullptr ? c.id : "host bypass";
        EXPECT_LE(largestStep(output, firstSwitch, firstSwitch + window), own) << name << " to " << c.first;
        EXPECT_LE(largestStep(output, secondSwitch, secondSwitch + window), own) << name << " to " << c.second;
    }
}

// Once its fade has ended a bypass, the parameter's or the host's, gives the
// input delayed by the reported latency, sample for sample, while every
// module is set to change the sound.
TEST(SwitchFades, BypassEndsInTheInputDelayedByTheLatency)
{
    const Switch cases[] = { { "bypass", 1.0f, 1.0f }, { nullptr, 1.0f, 1.0f } };
    const int length = static_cast<int>(sampleRate * 1.2);
    const int bypassFrom = blockSize * 30;
    for (const auto& c : cases)
    {
        const auto processor = audibleProcessor();
        const auto input = tones(length);
        const auto output = process(*processor, input, c, bypassFrom, length);
        const int latency = processor->getLatencySamples();
        ASSERT_GT(latency, 0);
        const int exactFrom = bypassFrom + static_cast<int>(sampleRate * 0.01);
        int mismatches = 0;
        for (int channel = 0; channel < 2; ++channel)
            for (int i = exactFrom; i < length; ++i)
                mismatches += output.getSample(channel, i) != input.getSample(channel, i - latency) ? 1 : 0;
        EXPECT_EQ(mismatches, 0) << (c.id != nullptr ? c.id : "host bypass");
        EXPECT_GT(largestStep(output, exactFrom, length), 0.0f);
    }
}

// In an LV2 host the wrapper would write the host's enable port into the
// bypass parameter on every block; there the plug-in names none, and the
// parameter stays in the list under its ID for the editor and automation.
TEST(SwitchFades, TheLV2BuildOffersNoBypassParameterToItsWrapper)
{
    const std::pair<juce::AudioProcessor::WrapperType, bool> cases[] = {
        { juce::AudioProcessor::wrapperType_LV2, false },
        { juce::AudioProcessor::wrapperType_VST3, true },
        { juce::AudioProcessor::wrapperType_Standalone, true },
    };
    for (const auto& [type, offered] : cases)
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin(type);
        Orvalis2AudioProcessor processor;
        juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
        auto* bypass = processor.getParameterTree().getParameter("bypass");
        ASSERT_NE(bypass, nullptr);
        EXPECT_EQ(processor.getBypassParameter(), offered ? bypass : nullptr) << type;
        EXPECT_EQ(processor.getParameters().size(), 26) << type;
        EXPECT_EQ(processor.getParameters()[0], bypass) << type;
    }
}

// A host restores a state while its audio thread plays the tones, through
// the processor as the framework's wrappers call it: under the callback lock,
// silence while suspended. The restore fades out, resets, and the output
// rises again from the reset chain's silence; no step anywhere exceeds the
// output's own largest, and the silence between ends.
TEST(RestoreDuringPlayback, FadesOutBeforeTheResetAndInAfterIt)
{
    Orvalis2AudioProcessor other;
    set(other, "compressor_static", 1.0f);
    set(other, "compressor_threshold", -20.0f);
    juce::MemoryBlock state;
    other.getStateInformation(state);

    const auto processor = audibleProcessor();
    const auto signal = tones(static_cast<int>(sampleRate * 1.0));
    const int maximumBlocks = static_cast<int>(sampleRate * 30.0) / blockSize;
    juce::AudioBuffer<float> output(2, maximumBlocks * blockSize);
    std::atomic<int> blocksDone { 0 };
    std::atomic<bool> stop { false };
    std::thread audio([&] {
        juce::AudioBuffer<float> block(2, blockSize);
        juce::MidiBuffer midi;
        for (int b = 0; b < maximumBlocks && ! stop; ++b)
        {
            const int offset = (b * blockSize) % (signal.getNumSamples() - blockSize);
            for (int channel = 0; channel < 2; ++channel)
                block.copyFrom(channel, 0, signal, channel, offset, blockSize);
            {
                const juce::ScopedLock lock(processor->getCallbackLock());
                if (processor->isSuspended())
                    block.clear();
                else
                    processor->processBlock(block, midi);
            }
            for (int channel = 0; channel < 2; ++channel)
                output.copyFrom(channel, b * blockSize, block, channel, 0, blockSize);
            blocksDone = b + 1;
            // About five times real time, so the host's calls fall between blocks.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    const auto waitForBlocks = [&](int count) {
        while (blocksDone.load() < count && blocksDone.load() < maximumBlocks)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    const int blocksPerSecond = static_cast<int>(sampleRate) / blockSize;
    waitForBlocks(blocksPerSecond);
    const int restoreFrom = blocksDone.load() * blockSize;
    processor->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    const int restoredAt = blocksDone.load() * blockSize;
    waitForBlocks(blocksDone.load() + blocksPerSecond);
    stop = true;
    audio.join();
    const int length = blocksDone.load() * blockSize;

    EXPECT_FLOAT_EQ(processor->getParameterTree().getRawParameterValue("compressor_threshold")->load(), -20.0f);
    const int latency = processor->getLatencySamples();
    const int settled = static_cast<int>(sampleRate * 0.5);
    const int window = restoredAt + latency + static_cast<int>(sampleRate * 0.1);
    ASSERT_LT(window + blockSize, length);
    const float own = std::max(largestStep(output, settled, restoreFrom), largestStep(output, window, length));
    EXPECT_LE(largestStep(output, restoreFrom, window), own);

    // The silence: from the end of the fade-out to the first sample of the
    // restored chain's output.
    int silenceStart = restoreFrom;
    while (silenceStart < window && output.getSample(0, silenceStart) != 0.0f)
        ++silenceStart;
    int silenceEnd = silenceStart;
    while (silenceEnd < window && output.getSample(0, silenceEnd) == 0.0f)
        ++silenceEnd;
    EXPECT_LT(silenceEnd, window);
    EXPECT_GT(silenceEnd - silenceStart, latency);
    std::cout << "restore silence " << silenceEnd - silenceStart << " samples (latency " << latency
              << ", during the call " << restoredAt - restoreFrom << ")\n";
}
