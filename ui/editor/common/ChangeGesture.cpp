/*
 * Wraps one host change gesture over a fixed list of parameters. begin and end each act once per
 * gesture, on every non-null parameter in constructor order. The destructor ends a gesture that is
 * still open.
 */
#include "ui/editor/common/ChangeGesture.h"

ChangeGesture::ChangeGesture(std::initializer_list<juce::RangedAudioParameter*> parametersToUse)
{
    for (auto* parameter : parametersToUse)
        if (parameter != nullptr)
            parameters.push_back(parameter);
}

ChangeGesture::~ChangeGesture()
{
    end();
}

void ChangeGesture::begin()
{
    if (open)
        return;
    open = true;
    for (auto* parameter : parameters)
        parameter->beginChangeGesture();
}

void ChangeGesture::end()
{
    if (! open)
        return;
    open = false;
    for (auto* parameter : parameters)
        parameter->endChangeGesture();
}

void setPlainValueIfChanged(juce::RangedAudioParameter& parameter, float value)
{
    const float normalised = parameter.convertTo0to1(value);
    // Comparing in normalised form skips the write, and its host notification, when drag events
    // repeat the value.
    if (normalised != parameter.getValue())
        parameter.setValueNotifyingHost(normalised);
}
