#pragma once

#include "ui/editor/frame/ModuleEditor.h"
#include "ui/editor/UIContext.h"

// The Spectral Correction panel: the module frame, switched by "eq_enabled",
// around the equaliser display, the make-up knob and the mode buttons.
class AutoEQEditorModule : public ModuleEditor
{
public:
    explicit AutoEQEditorModule(AutoEQUIContext& context);
    ~AutoEQEditorModule() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AutoEQEditorModule)
};
