/*
 * Wraps the spectral-correction content in the shared module frame, passing setModule the panel
 * title, the enable parameter, its tooltip and the embedded icon with its byte size.
 */
#include "ui/editor/spectral_correction/AutoEQEditorModule.h"

#include "engine/ParameterIDs.h"
#include "ui/editor/spectral_correction/AutoEQEditor.h"

#include <BinaryData.h>

AutoEQEditorModule::AutoEQEditorModule(AutoEQUIContext& context)
{
    setModule(std::make_unique<AutoEQEditor>(context), *context.valueTreeState,
              { "Spectral Correction", ParameterIDs::eqEnabled, "Enable/disable Spectral Correction module.",
                BinaryData::spectral_correction_icon_png, BinaryData::spectral_correction_icon_pngSize });
}

AutoEQEditorModule::~AutoEQEditorModule() = default;
