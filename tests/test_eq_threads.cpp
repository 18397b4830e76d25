// The spectral correction shared by three threads at once, as in a host: the
// audio thread runs the module's block function while estimates arrive, a
// second thread edits the equaliser's parameters (static mode on and off,
// which writes the estimates back, band values, make-up, restores), and a
// third reads the published bands as the editor's timer does. Built a second
// time with ThreadSanitizer (scripts/test-tsan.sh), which must report nothing.

#include "test_auto_eq_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

TEST(EqThreads, EditsProcessingAndEditorReadsShareTheModuleSafely)
{
    eq_test::Module module;
    module.processor->prepare({ 48000.0, 64, 2 });
    module.context.speechProbability = 1.0f;
    auto& context = module.context;

    std::atomic<bool> audioDone { false };
    std::atomic<int> edited { 0 };
    std::atomic<int> tornReads { 0 };
    std::atomic<int> reads { 0 };

    std::thread audio([&] {
        std::mt19937 random(1);
        std::normal_distribution<float> noise(0.0f, 0.1f);
        std::array<float, 64> left {}, right {};
        float* channels[] = { left.data(), right.data() };
        // Two seconds of audio, and on until the other threads have done
        // some work each (bounded, should one of them never get the processor).
        const int minimumChunks = 2 * 48000 / 64;
        const int maximumChunks = 60 * 48000 / 64;
        for (int chunk = 0; chunk < maximumChunks
                            && (chunk < minimumChunks || edited.load() < 500 || reads.load() < 50);
             ++chunk)
        {
            for (size_t i = 0; i < left.size(); ++i)
            {
                left[i] = noise(random);
                right[i] = noise(random);
            }
            juce::dsp::AudioBlock<float> block(channels, 2, left.size());
            module.processor->process(juce::dsp::ProcessContextReplacing<float>(block));
        }
        audioDone = true;
    });

    std::thread edits([&] {
        std::mt19937 random(2);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        const char* ids[] = { "eq_band1_freq", "eq_band2_freq", "eq_band3_freq", "eq_band1_gain", "eq_band2_gain",
                              "eq_band3_gain", "eq_band1_quality", "eq_band2_quality", "eq_band3_quality", "eq_makeup" };
        for (int step = 0; ! audioDone.load(); ++step)
        {
            if (step % 50 == 0)
                module.host.set("eq_static", step % 100 == 0 ? 1.0f : 0.0f);
            if (step % 170 == 0)
                context.isRestoringState = ! context.isRestoringState.load();
            auto* parameter = module.host.tree.getParameter(ids[step % 10]);
            parameter->setValueNotifyingHost(unit(random));
            if (step % 400 == 0)
                context.resetRequested = true;
            ++edited;
        }
        context.isRestoringState = false;
    });

    std::thread editor([&] {
        const double sampleRate = 48000.0;
        while (! audioDone.load())
        {
            for (int band = 0; band < AutoEQUIContext::maxBands; ++band)
            {
                PublishedBand values;
                if (! context.readBand(band, values))
                    continue;
                ++reads;
                // A set is whole when its coefficients are the design of its values.
                FilterBand description = context.bandDescriptions[static_cast<size_t>(band)];
                description.frequency = values.frequency;
                description.quality = values.quality;
                description.gain = values.gain;
                if (designBandCoefficients(description, sampleRate) != values.coefficients)
                    ++tornReads;
            }
            context.bandValuesChanged.exchange(false);
        }
    });

    audio.join();
    edits.join();
    editor.join();
    EXPECT_GE(edited.load(), 500);
    EXPECT_GE(reads.load(), 50);
    EXPECT_EQ(tornReads.load(), 0);
}
