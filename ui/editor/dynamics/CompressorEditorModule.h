#pragma once

#include "engine/dynamics/CompressorUIContext.h"
#include "ui/editor/frame/ModuleEditor.h"

// The Dynamics Control panel: the module frame, switched by "compression_enabled", around
// the module's content.
class CompressorEditorModule : public ModuleEditor
{
public:
    explicit CompressorEditorModule(CompressorUIContext& context);
    ~CompressorEditorModule() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CompressorEditorModule)
};
