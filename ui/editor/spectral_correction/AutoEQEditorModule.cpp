#include "ui/editor/spectral_correction/AutoEQEditorModule.h"

#include "ui/editor/spectral_correction/AutoEQEditor.h"

#include <BinaryData.h>

AutoEQEditorModule::AutoEQEditorModule(AutoEQUIContext& context)
{
    setModule(std::make_unique<AutoEQEditor>(context), *context.valueTreeState,
              { "Spectral Correction", "eq_enabled", "Enable/disable Spectral Correction module.",
                BinaryData::spectral_correction_icon_png, BinaryData::spectral_correction_icon_pngSize });
}

AutoEQEditorModule::~AutoEQEditorModule() = default;
