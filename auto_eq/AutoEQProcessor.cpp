#include "auto_eq/AutoEQProcessor.h"

AutoEQProcessor::AutoEQProcessor(AutoEQUIContext& contextToUse) : context(contextToUse)
{
    auto& tree = *context.valueTreeState;
    for (size_t i = 0; i < listenedParameters.size(); ++i)
    {
        tree.addParameterListener(listenedParameters[i], this);
        applied[i] = tree.getRawParameterValue(listenedParameters[i])->load();
    }
    staticMode = applied.back().load() > 0.5f;
}

AutoEQProcessor::~AutoEQProcessor()
{
    for (const auto* id : listenedParameters)
        context.valueTreeState->removeParameterListener(id, this);
}

void AutoEQProcessor::process(const juce::dsp::ProcessContextReplacing<float>&)
{
    if (context.resetRequested.load())
    {
        reset();
        context.resetRequested = false;
    }
}

void AutoEQProcessor::reloadParameters()
{
    for (const auto* id : listenedParameters)
        parameterChanged(id, context.valueTreeState->getRawParameterValue(id)->load());
}

void AutoEQProcessor::parameterChanged(const juce::String& parameterID, float newValue)
{
    const auto index = static_cast<size_t>(std::distance(listenedParameters.begin(),
        std::find_if(listenedParameters.begin(), listenedParameters.end(),
                     [&](const char* id) { return parameterID == id; })));
    if (index >= listenedParameters.size())
        return;

    if (index == listenedParameters.size() - 1)
    {
        staticMode = newValue > 0.5f;
        applied[index] = newValue;
        return;
    }
    // Automatic mode drives the bands; hand edits count only in static mode
    // or while a saved state is restored.
    if (! staticMode.load() && ! context.isRestoringState.load())
        return;
    applied[index] = newValue;
    context.bandValuesChanged = true;
}
