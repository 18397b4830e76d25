/*
 * Wraps the loudness panel's content in the shared module frame, passing setModule the panel
 * title, the enable parameter, its tooltip and the embedded icon with its byte size.
 */
#include "ui/editor/loudness/LimiterEditorModule.h"

#include "engine/ParameterIDs.h"
#include "ui/editor/loudness/LimiterEditor.h"

#include <BinaryData.h>

LimiterEditorModule::LimiterEditorModule(LimiterUIContext& context)
{
    setModule(std::make_unique<LimiterEditor>(context), *context.valueTreeState,
              { "Loudness Boost", ParameterIDs::limiterEnabled, "Enable/disable Loudness Boost module.",
                BinaryData::loudness_icon_png, BinaryData::loudness_icon_pngSize });
}

LimiterEditorModule::~LimiterEditorModule() = default;
