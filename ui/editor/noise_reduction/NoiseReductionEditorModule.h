#pragma once

#include "ui/editor/frame/ModuleEditor.h"
#include "ui/editor/UIContext.h"

// The Noise Reduction panel: the module frame, switched by "noise_reduction_enabled", around
// the module's content.
class NoiseReductionEditorModule : public ModuleEditor
{
public:
    explicit NoiseReductionEditorModule(NoiseReductionUIContext& context);
    ~NoiseReductionEditorModule() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(NoiseReductionEditorModule)
};
