#include "ui/editor/noise_reduction/NoiseReductionEditorModule.h"

#include <BinaryData.h>

NoiseReductionEditorModule::NoiseReductionEditorModule(NoiseReductionUIContext& context)
{
    // The panel's controls are still to come: an empty content for now.
    setModule(std::make_unique<juce::Component>(), *context.valueTreeState,
              { "Noise Reduction", "noise_reduction_enabled", "Enable/disable Noise Reduction module.",
                BinaryData::noise_reduction_icon_png, BinaryData::noise_reduction_icon_pngSize });
}

NoiseReductionEditorModule::~NoiseReductionEditorModule() = default;
