#include "ui/editor/loudness/LimiterEditorModule.h"

#include <BinaryData.h>

LimiterEditorModule::LimiterEditorModule(LimiterUIContext& context)
{
    // The panel's controls are still to come: an empty content for now.
    setModule(std::make_unique<juce::Component>(), *context.valueTreeState,
              { "Loudness Boost", "limiter_enabled", "Enable/disable Loudness Boost module.",
                BinaryData::loudness_icon_png, BinaryData::loudness_icon_pngSize });
}

LimiterEditorModule::~LimiterEditorModule() = default;
