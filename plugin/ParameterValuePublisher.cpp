#include "plugin/ParameterValuePublisher.h"

ParameterValuePublisher::ParameterValuePublisher(juce::AudioProcessorValueTreeState& treeToPublish)
    : tree(treeToPublish)
{
    tree.state.addListener(this);
}

ParameterValuePublisher::~ParameterValuePublisher()
{
    tree.state.removeListener(this);
    cancelPendingUpdate();
}

void ParameterValuePublisher::publishSoon()
{
    triggerAsyncUpdate();
}

// The parameters' own listeners hear their present value again, which
// changes nothing for them.
void ParameterValuePublisher::handleAsyncUpdate()
{
    for (auto* parameter : tree.processor.getParameters())
        parameter->sendValueChangedMessageToListeners(parameter->getValue());
}

// A restore replaces the whole state.
void ParameterValuePublisher::valueTreeRedirected(juce::ValueTree&)
{
    publishSoon();
}
