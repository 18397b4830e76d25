// The equaliser display reading the equaliser while it runs, as in a host: the
// audio thread processes blocks while estimates arrive, a second thread edits
// the band parameters (static mode on and off, restores), and the message
// thread (the test's own) runs the panel timer's curve update and handle
// refresh, drags handles and turns the wheel. Built a second time with
// ThreadSanitizer (scripts/test-tsan.sh), which must report nothing.

#include "test_auto_eq_support.h"
#include "test_editor_eq_support.h"
#include "ui/editor/spectral_correction/EQVisualizerComponent.h"
#include "ui/editor/spectral_correction/VisualBandControl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <thread>

TEST(EqDisplayThreads, TheDisplayReadsTheBandsWhileTheyAreEditedAndProcessed)
{
    eq_test::Module module;
    module.processor->prepare({ 48000.0, 64, 2 });
    module.context.speechProbability = 1.0f;
    auto& context = module.context;

    EQVisualizerComponent display(context);
    display.setSize(228, 192);
    auto& curve = display.gainCurve;
    auto& handles = display.bandHandles;

    std::atomic<bool> audioDone { false };
    std::atomic<int> edited { 0 };
    std::atomic<int> updates { 0 };

    std::thread audio([&] {
        std::mt19937 random(1);
        std::normal_distribution<float> noise(0.0f, 0.1f);
        std::array<float, 64> left {}, right {};
        float* channels[] = { left.data(), right.data() };
        const int minimumChunks = 48000 / 64;
        const int maximumChunks = 60 * 48000 / 64;
        for (int chunk = 0; chunk < maximumChunks
                            && (chunk < minimumChunks || edited.load() < 500 || updates.load() < 200);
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
                              "eq_band3_gain", "eq_band1_quality", "eq_band2_quality", "eq_band3_quality" };
        for (int step = 0; ! audioDone.load(); ++step)
        {
            if (step % 50 == 0)
                module.host.set("eq_static", step % 100 == 0 ? 1.0f : 0.0f);
            if (step % 170 == 0)
                context.isRestoringState = ! context.isRestoringState.load();
            if (step % 300 == 0)
                context.displayResetRequested = true;
            module.host.tree.getParameter(ids[step % 9])->setValueNotifyingHost(unit(random));
            ++edited;
        }
        context.isRestoringState = false;
    });

    // The message thread: the panel timer's work, with the user at the handles.
    int nonFinite = 0;
    for (int tick = 0; ! audioDone.load(); ++tick)
    {
        curve.updateCurve();
        handles.refresh();
        for (const double magnitude : curve.getCombinedMagnitude())
            nonFinite += ! std::isfinite(magnitude);

        auto& handle = handles.getControl(1 + tick % 3);
        handle.mouseDown(eqview::mouseAt(handle, { 11.0f, 11.0f }));
        const auto to = juce::Point<float>(static_cast<float>(tick % 228), static_cast<float>((tick * 7) % 192));
        handle.mouseDrag(eqview::mouseAt(handle, to - handle.getPosition().toFloat(), true));
        handle.mouseUp(eqview::mouseAt(handle, to - handle.getPosition().toFloat()));
        context.selectedBand = 1 + tick % 3;
        handles.mouseWheelMove(eqview::mouseAt(handles, to), { 0.0f, tick % 2 == 0 ? 0.05f : -0.05f, false, false, false });
        ++updates;
    }

    audio.join();
    edits.join();
    EXPECT_GE(edited.load(), 500);
    EXPECT_GE(updates.load(), 200);
    EXPECT_EQ(nonFinite, 0);
}
