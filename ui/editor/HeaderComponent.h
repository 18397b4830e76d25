#pragma once

#include "ui/editor/UIContext.h"
#include "ui/kit/RescaleImageButton.h"
#include "ui/kit/TitleComponent.h"
#include "ui/kit/ToggleDrawableButton.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

// The strip across the top of the editor: logo, product title, and the Reset
// and Bypass buttons at the right. A press on the logo calls aboutCallback; the
// header's own background takes no clicks.
class HeaderComponent : public juce::Component
{
public:
    static constexpr int logoWidth = 48;
    static constexpr int titleWidth = 190;

    explicit HeaderComponent(UIContext&);
    ~HeaderComponent() override;

    void mouseDown(const juce::MouseEvent&) override;
    void paint(juce::Graphics&) override;
    void resized() override;

    // "Orvalis", a hair space and a superscript two.
    static juce::String titleText();

    // Called on every press on the logo; empty until the editor installs its
    // about toggle.
    std::function<void()> aboutCallback;

private:
    void resetEstimation();

    juce::Image logoImage;
    juce::ImageComponent logo { {} };
    juce::TitleComponent title;
    UIContext& uiContext;
    juce::TitledToggleDrawableButton bypassButton;
    juce::TitledRescaleImageButton resetButton;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> bypassButtonAttachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(HeaderComponent)
};
