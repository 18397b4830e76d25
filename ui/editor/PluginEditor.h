#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class Orvalis2AudioProcessor;

// The editor window. Its panels are still to come; it already applies and
// remembers the user's scale choice.
class Orvalis2AudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    static constexpr int defaultWidth = 1028;
    static constexpr int defaultHeight = 400;

    explicit Orvalis2AudioProcessorEditor(Orvalis2AudioProcessor&);
    ~Orvalis2AudioProcessorEditor() override = default;

    void paint(juce::Graphics&) override;

private:
    void applyScaling(int choice);

    Orvalis2AudioProcessor& processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Orvalis2AudioProcessorEditor)
};
