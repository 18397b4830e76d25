#pragma once

#include "ui/editor/dynamics/CompressorEditorModule.h"
#include "ui/editor/loudness/LimiterEditorModule.h"
#include "ui/editor/noise_reduction/NoiseReductionEditorModule.h"

#include <juce_audio_processors/juce_audio_processors.h>

class Orvalis2AudioProcessor;

// The editor window. It shows the Noise Reduction, Dynamics Control and
// Loudness Boost panels, greyed out while the plug-in is bypassed, with the
// Spectral Correction panel still to come; it applies and remembers the user's
// scale choice.
class Orvalis2AudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    static constexpr int defaultWidth = 1028;
    static constexpr int defaultHeight = 400;

    explicit Orvalis2AudioProcessorEditor(Orvalis2AudioProcessor&);
    ~Orvalis2AudioProcessorEditor() override = default;

    void paint(juce::Graphics&) override;
    void resized() override;

private:
    void applyScaling(int choice);
    void setBypassedView(bool bypassed);

    Orvalis2AudioProcessor& processor;
    NoiseReductionEditorModule noiseReductionModule;
    CompressorEditorModule compressorModule;
    LimiterEditorModule limiterModule;
    juce::ParameterAttachment bypassAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Orvalis2AudioProcessorEditor)
};
