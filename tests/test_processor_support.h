#pragma once

#include "plugin/PluginProcessor.h"

namespace processor_support
{
// Sets a parameter of the processor to a plain value, as a host would.
inline void set(Orvalis2AudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.getParameterTree().getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}
} // namespace processor_support
