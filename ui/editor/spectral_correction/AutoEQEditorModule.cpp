#include "ui/editor/spectral_correction/AutoEQEditorModule.h"

#include <BinaryData.h>

AutoEQEditorModule::AutoEQEditorModule(AutoEQUIContext& context)
{
    // The panel's controls are still to come: an empty content for now.
    setModule(std::make_unique<juce::Component>(), *context.valueTreeState,
              { "Spectral Correction", "eq_enabled", "Enable/disable Spectral Correction module.",
                BinaryData::spectral_correction_icon_png, BinaryData::spectral_correction_icon_pngSize });
}

AutoEQEditorModule::~AutoEQEditorModule() = default;
