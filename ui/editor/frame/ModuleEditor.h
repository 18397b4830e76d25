#pragma once

#include "ui/kit/OnOffSwitch.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The frame of a module panel: a header row with the module's icon, title and
// on/off switch above the module's content. The switch is bound to the
// module's enable parameter; while the module is off or the plug-in bypassed
// the content is disabled, the title dimmed and the icon drawn at half alpha.
// The icon is resampled for the pixel density of the screen and kept in the
// process-wide image cache. The frame paints no background.
class ModuleEditor : public juce::Component, public juce::Timer
{
public:
    static constexpr int headerHeight = 40;
    static constexpr int sideMargin = 8;
    static constexpr int iconSpace = 38;
    static constexpr int titleWidth = 120;
    static constexpr int switchWidth = 50;
    static constexpr int timerPeriodMs = 30;
    // The icon is drawn into this square at (sideMargin, iconTop) in the frame's units.
    static constexpr int iconTop = 1;
    static constexpr int iconSide = 35;

    // The title's colour while the module is off or the plug-in bypassed.
    static const juce::Colour dimmedTitleColour;

    ModuleEditor();
    ~ModuleEditor() override;

    // The plug-in's bypass state; applies the enablement at once. The content
    // must be set before the first call.
    void setBypassedView(bool isBypassed);

    void paint(juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    // Side of the resampled icon in pixels for a pixel scale: 35 below 1, else
    // 35 times the scale capped at 4.
    static float iconSizeFor(float pixelScale);
    // The image-cache key of a resampled icon; its hash is the key's 64-bit hash.
    static juce::String iconCacheKey(const juce::String& title, bool active, float size);

    // The module's content; set by the subclass, laid out below the header.
    std::unique_ptr<juce::Component> content;
    OnOffSwitch onOffSwitch;
    juce::Label titleLabel;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> enableAttachment;

protected:
    struct Module
    {
        juce::String title;
        juce::String enableParameterID;
        juce::String switchTooltip;
        const void* iconPNG = nullptr;
        int iconPNGSize = 0;
    };

    // Fills the frame: the content (made visible), the switch bound to the
    // enable parameter, the title, the icon and the switch's tooltip.
    void setModule(std::unique_ptr<juce::Component> moduleContent, juce::AudioProcessorValueTreeState& tree,
                   const Module& module);

private:
    bool isActive() const;
    void applyEnablement();
    juce::Image iconForPixelScale(float pixelScale) const;

    bool bypassed = false;
    bool hasIcon = false;
    juce::Image icon;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ModuleEditor)
};
