#pragma once

#include "ui/editor/frame/ModuleEditor.h"
#include "ui/editor/UIContext.h"

// The Loudness Boost panel: the module frame, switched by "limiter_enabled",
// around the loudness history, the gain knob and the mode buttons.
class LimiterEditorModule : public ModuleEditor
{
public:
    explicit LimiterEditorModule(LimiterUIContext& context);
    ~LimiterEditorModule() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LimiterEditorModule)
};
