#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <initializer_list>
#include <vector>

// The change gesture a control's drag opens for the host on its parameters.
// It is begun at most once until it ends, and it ends at the latest with this
// object, so a control closed or destroyed during a drag leaves no host with
// a gesture open.
class ChangeGesture
{
public:
    // The parameters, in the order their gestures begin and end; null entries
    // are left out.
    explicit ChangeGesture(std::initializer_list<juce::RangedAudioParameter*> parametersToUse);
    ~ChangeGesture();

    void begin();
    void end();
    bool isOpen() const noexcept { return open; }

private:
    std::vector<juce::RangedAudioParameter*> parameters;
    bool open = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ChangeGesture)
};

// A control's write: sets the parameter to the plain value (limited to its
// range and step) and notifies the host and the listeners, unless the
// parameter already holds that value.
void setPlainValueIfChanged(juce::RangedAudioParameter& parameter, float value);
