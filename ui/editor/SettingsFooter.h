#pragma once

#include "ui/editor/UIContext.h"
#include "ui/kit/ComboBoxWithLabel.h"
#include "ui/kit/FooterTooltipInfo.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The strip along the bottom of the editor: the tooltip line in the middle and
// the interface-scale choice at the right. A chosen scale applies to the whole
// process at once and is remembered in the settings file.
class SettingsFooter : public juce::Component
{
public:
    explicit SettingsFooter(UIContext&);
    ~SettingsFooter() override = default;

    void paint(juce::Graphics&) override;
    void resized() override;

private:
    void applySelectedScale();

    UIContext& uiContext;

public:
    // Applies a chosen scale factor: the framework's desktop-wide factor,
    // unless the editor installs another way.
    std::function<void(float)> applyScaleFactor;
    // Items "80%", "100%", "150%" with ids 1, 2, 3.
    juce::ComboBoxWithLabel scaleBox;

private:
    juce::FooterTooltipInfo tooltipInfo;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SettingsFooter)
};
