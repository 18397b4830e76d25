// The spectral correction shared by three threads at once, as in a host: the
// audio thread runs the module's block function while estimates arrive, a
// second thread edits the equaliser's parameters (static mode on and off,
// which writes the estimates back, band values, make-up, restores, reset
// requests), and a third reads the published bands as the editor does: by
// hand as its timer would, or through the panel's curve view and band
// handles, with a user at the handles. Built a second time with
// ThreadSanitizer (scripts/test-tsan.sh), which must report nothing.

#include "test_auto_eq_support.h"
#include "test_editor_eq_support.h"
#include "ui/editor/spectral_correction/GainCurveComponent.h"
#include "ui/editor/spectral_correction/VisualBandControl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <random>
#include <thread>

namespace
{
// The audio and edit threads around a reader: the reader runs on the calling
// thread until the audio thread stops, which it does after two seconds of
// audio once edits and reads have both done enough (bounded, should one of
// them never get the processor).
struct SharedModule
{
    SharedModule()
    {
        module.processor->prepare({ 48000.0, 64, 2 });
        module.context.speechProbability = 1.0f;
    }

    // Runs the reader step again and again while the audio and edit threads
    // run; `enough` tells whether the reads so far suffice.
    void run(const std::function<void()>& readerStep, const std::function<bool()>& enough)
    {
        std::thread audio([&] { play(enough); });
        std::thread edits([&] { edit(); });
        while (! audioDone.load())
            readerStep();
        audio.join();
        edits.join();
    }

    void play(const std::function<bool()>& enough)
    {
        std::mt19937 random(1);
        std::normal_distribution<float> noise(0.0f, 0.1f);
        std::array<float, 64> left {}, right {};
        float* channels[] = { left.data(), right.data() };
        const int minimumChunks = 2 * 48000 / 64;
        const int maximumChunks = 60 * 48000 / 64;
        for (int chunk = 0; chunk < maximumChunks && (chunk < minimumChunks || edited.load() < 500 || ! enough());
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
    }

    void edit()
    {
        auto& context = module.context;
        std::mt19937 random(2);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        const char* ids[]
            = { "eq_band1_freq", "eq_band2_freq",    "eq_band3_freq",    "eq_band1_gain",    "eq_band2_gain",
                "eq_band3_gain", "eq_band1_quality", "eq_band2_quality", "eq_band3_quality", "eq_makeup" };
        for (int step = 0; ! audioDone.load(); ++step)
        {
            if (step % 50 == 0)
                module.host.set("eq_static", step % 100 == 0 ? 1.0f : 0.0f);
            if (step % 170 == 0)
                context.isRestoringState = ! context.isRestoringState.load();
            module.host.tree.getParameter(ids[step % 10])->setValueNotifyingHost(unit(random));
            if (step % 400 == 0)
                context.resetRequested = true;
            if (step % 300 == 0)
                context.displayResetRequested = true;
            ++edited;
        }
        context.isRestoringState = false;
    }

    eq_test::Module module;
    std::atomic<bool> audioDone { false };
    std::atomic<int> edited { 0 };
};
} // namespace

TEST(EqThreads, EditsProcessingAndEditorReadsShareTheModuleSafely)
{
    SharedModule shared;
    auto& context = shared.module.context;
    std::atomic<int> reads { 0 };
    int tornReads = 0;
    const double sampleRate = 48000.0;

    shared.run(
        [&] {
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
        },
        [&] { return reads.load() >= 50; });

    EXPECT_GE(shared.edited.load(), 500);
    EXPECT_GE(reads.load(), 50);
    EXPECT_EQ(tornReads, 0);
}

TEST(EqThreads, ThePanelsDisplayAndHandlesShareTheModuleSafely)
{
    SharedModule shared;
    auto& context = shared.module.context;
    // The two layers of the panel's display.
    GainCurveComponent curve(context);
    VisualBandControlsWrapper handles(context);
    curve.setSize(228, 192);
    handles.setSize(228, 192);
    handles.setVisible(true);

    std::atomic<int> ticks { 0 };
    int nonFinite = 0;
    shared.run(
        [&] {
            // The panel timer's work, with the user at the handles.
            const int tick = ticks.load();
            curve.updateCurve();
            handles.refresh();
            for (const double magnitude : curve.getCombinedMagnitude())
                nonFinite += ! std::isfinite(magnitude);

            auto& handle = handles.getControl(1 + tick % 3);
            const auto to = juce::Point<float>(static_cast<float>(tick % 228), static_cast<float>((tick * 7) % 192));
            handle.mouseDown(eqview::mouseAt(handle, { 11.0f, 11.0f }));
            handle.mouseDrag(eqview::mouseAt(handle, to - handle.getPosition().toFloat(), true));
            handle.mouseUp(eqview::mouseAt(handle, to - handle.getPosition().toFloat()));
            context.selectedBand = 1 + tick % 3;
            handles.mouseWheelMove(eqview::mouseAt(handles, to),
                                   { 0.0f, tick % 2 == 0 ? 0.05f : -0.05f, false, false, false });
            ++ticks;
        },
        [&] { return ticks.load() >= 200; });

    EXPECT_GE(shared.edited.load(), 500);
    EXPECT_GE(ticks.load(), 200);
    EXPECT_EQ(nonFinite, 0);
}
