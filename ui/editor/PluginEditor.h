#pragma once

#include "ui/editor/AboutWindow.h"
#include "ui/editor/dynamics/CompressorEditorModule.h"
#include "ui/editor/HeaderComponent.h"
#include "ui/editor/loudness/LimiterEditorModule.h"
#include "ui/editor/noise_reduction/NoiseReductionEditorModule.h"
#include "ui/editor/SettingsFooter.h"
#include "ui/editor/spectral_correction/AutoEQEditorModule.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class Orvalis2AudioProcessor;

// The editor window, 1028 x 400 and not resizable: the header, the four module
// panels side by side in chain order, and the settings footer over the
// background picture; the about box opens over a veil. It keeps the panels'
// bypassed view in step with the host's bypass and restores the stored
// interface scale once after opening; a chosen scale resizes every open
// editor's window at once.
class Orvalis2AudioProcessorEditor : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    static constexpr int defaultWidth = 1028;
    static constexpr int defaultHeight = 400;
    static constexpr int timerPeriodMs = 100;

    explicit Orvalis2AudioProcessorEditor(Orvalis2AudioProcessor&);
    ~Orvalis2AudioProcessorEditor() override;

    void paint(juce::Graphics&) override;
    bool keyPressed(const juce::KeyPress&) override;
    void resized() override;
    // The host's own scale of the editor (its display's density).
    void setScaleFactor(float newScale) override;

    // Opens the about box, or closes it when it is open.
    void toggleAboutWindow();

private:
    void timerCallback() override;
    void setBypassedView(float bypass);
    void releaseMouseDrags();
    static void applyChosenScale(float factor);
    void applyChosenScaleToThisEditor(float factor);
    void fitWindowToScale();
    void askForSizeAgain();
    void keepWindowOnItsScreen();

    Orvalis2AudioProcessor& pluginProcessor;

public:
    AutoEQEditorModule autoEQModule;
    NoiseReductionEditorModule noiseReductionModule;
    CompressorEditorModule compressorModule;
    LimiterEditorModule limiterModule;
    HeaderComponent header;
    juce::Component::SafePointer<AboutWindow> aboutWindow;
    OverlayComponent overlay { aboutWindow };

private:
    juce::ParameterAttachment bypassAttachment;

public:
    SettingsFooter footer;
    // Null when the picture cannot be decoded; the ground colour then shows.
    std::unique_ptr<juce::Drawable> backgroundImage;

private:
    bool scaleRestored = false;
    float hostScale = 1.0f;
    float chosenScale = 1.0f;

    // Lets a wrapper fit the editor into a smaller area, never a larger one:
    // an LV2 host that keeps its window when the scale shrinks would stretch
    // the layout over it. Its limits (the fixed size) keep the editor
    // unresizable for hosts and users.
    struct NoStretching : juce::ComponentBoundsConstrainer
    {
        void checkBounds(juce::Rectangle<int>& bounds, const juce::Rectangle<int>&, const juce::Rectangle<int>&, bool,
                         bool, bool, bool) override
        {
            bounds.setSize(juce::jmin(bounds.getWidth(), getMaximumWidth()),
                           juce::jmin(bounds.getHeight(), getMaximumHeight()));
        }
    } noStretching;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Orvalis2AudioProcessorEditor)
};
