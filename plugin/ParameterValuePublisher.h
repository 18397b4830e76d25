#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Tells the processor's listeners (the format wrapper) the current value of
// every parameter, on the message thread: after each preparation and after
// each restore of the parameter tree's state. The framework's LV2 wrapper
// passes on to the host only values it was told of, and answers no host query
// for them, so hosts would otherwise show their own starting values (zero)
// until a parameter changes.
class ParameterValuePublisher : private juce::AsyncUpdater, private juce::ValueTree::Listener
{
public:
    explicit ParameterValuePublisher(juce::AudioProcessorValueTreeState&);
    ~ParameterValuePublisher() override;

    // Publishes every value soon; safe to call from any thread but the audio
    // thread.
    void publishSoon();

private:
    void handleAsyncUpdate() override;
    void valueTreeRedirected(juce::ValueTree&) override;

    juce::AudioProcessorValueTreeState& tree;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ParameterValuePublisher)
};
