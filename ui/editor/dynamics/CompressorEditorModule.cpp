#include "ui/editor/dynamics/CompressorEditorModule.h"

#include <BinaryData.h>

CompressorEditorModule::CompressorEditorModule(CompressorUIContext& context)
{
    // The panel's controls are still to come: an empty content for now.
    setModule(std::make_unique<juce::Component>(), *context.valueTreeState,
              { "Dynamics Control", "compression_enabled", "Enable/disable Dynamics Control module.",
                BinaryData::dynamics_icon_png, BinaryData::dynamics_icon_pngSize });
}

CompressorEditorModule::~CompressorEditorModule() = default;
