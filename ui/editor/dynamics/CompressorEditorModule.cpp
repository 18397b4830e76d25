/*
 * Puts the compressor's content inside the shared module frame. The frame gets the title, the
 * on/off parameter, the tooltip of its toggle and the icon from the embedded binary data.
 */
#include "ui/editor/dynamics/CompressorEditorModule.h"

#include "engine/ParameterIDs.h"
#include "ui/editor/dynamics/CompressorEditor.h"

#include <BinaryData.h>

CompressorEditorModule::CompressorEditorModule(CompressorUIContext& context)
{
    setModule(std::make_unique<CompressorEditor>(context), *context.valueTreeState,
              { "Dynamics Control", ParameterIDs::compressionEnabled, "Enable/disable Dynamics Control module.",
                BinaryData::dynamics_icon_png, BinaryData::dynamics_icon_pngSize });
}

CompressorEditorModule::~CompressorEditorModule() = default;
