/*
 * Holds the helpers each module panel calls to build and lay out its controls. attachKnob binds a
 * knob to a parameter. setUpModeControls adds the freeze and automatic buttons and the caption,
 * whose clicks write the module's static switch. showMode, called whenever a panel reads that
 * switch, swaps which controls are visible. drawViewFrame and layOutModePanel give every panel the
 * same frame and geometry.
 */
#include "ui/editor/common/PanelControls.h"

#include "ui/kit/UIConstants.h"

#include <BinaryData.h>

#include <algorithm>
#include <memory>

namespace PanelControls
{
void attachKnob(juce::QuarvelKnob& knob, juce::Component& parent, juce::AudioProcessorValueTreeState& tree,
                const juce::String& parameterID, const juce::String& caption, const juce::String& suffix,
                const juce::String& tooltip)
{
    knob.label.setText(caption, juce::dontSendNotification);
    knob.label.attachToComponent(&knob, false);
    knob.setFontSize(13);
    knob.label.setColour(juce::Label::textColourId, AutoEQConfig::defaultFontColour);
    knob.setTextValueSuffix(suffix);
    parent.addAndMakeVisible(knob);
    // The knob holds the attachment, so the binding lives exactly as long as the knob.
    knob.attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(tree, parameterID, knob);
    knob.setComponentID(parameterID);
    knob.setTooltip(tooltip);
}

namespace
{
void setUpModeButton(juce::RescaleImageButton& button, juce::Component& parent, const void* svgData, size_t svgSize,
                     float padding, const juce::String& tooltip)
{
    parent.addAndMakeVisible(button);
    // Each button state parses its own copy of the icon, because the black in it is recoloured in
    // place.
    const auto iconIn = [&](juce::Colour colour) {
        auto icon = juce::Drawable::createFromImageData(svgData, svgSize);
        if (icon != nullptr)
            icon->replaceColour(juce::Colours::black, colour);
        return icon;
    };
    const auto normal = iconIn(juce::Colour(0xffb4b4b4));
    const auto over = iconIn(juce::Colour(0xff00ffff));
    const auto down = iconIn(juce::Colour(0xffffffff));
    // If any of the three icons fails to parse, the button keeps whatever icons it had rather than
    // a partial set.
    if (normal != nullptr && over != nullptr && down != nullptr)
        button.setDrawables(normal.get(), over.get(), down.get());
    button.setTooltip(tooltip);
    button.buttonLookAndFeel.padding = padding;
}

void setStaticMode(juce::AudioProcessorValueTreeState& tree, const juce::String& switchID, bool on)
{
    // Writes 1 or 0 in normalised form, so the switch lands at one end of its range.
    tree.getParameter(switchID)->setValueNotifyingHost(on ? 1.0f : 0.0f);
}
} // namespace

void setUpModeControls(juce::Component& panel, juce::AudioProcessorValueTreeState& tree, const juce::String& switchID,
                       const ModeControls& controls, const ModeTooltips& tooltips)
{
    setUpModeButton(controls.freezeButton, panel, BinaryData::freeze_svg, BinaryData::freeze_svgSize, 7.0f,
                    tooltips.freeze);
    // The lambda copies the switch ID but holds the tree by reference, so the tree must outlive
    // the buttons.
    controls.freezeButton.onClick = [&tree, switchID] { setStaticMode(tree, switchID, true); };

    setUpModeButton(controls.automaticButton, panel, BinaryData::automatic_mode_svg, BinaryData::automatic_mode_svgSize,
                    9.0f, tooltips.automatic);
    controls.automaticButton.onClick = [&tree, switchID] { setStaticMode(tree, switchID, false); };

    auto& label = controls.automaticModeLabel;
    panel.addAndMakeVisible(label);
    label.setText("Automatic Mode", juce::dontSendNotification);
    label.setColour(juce::Label::textColourId, AutoEQConfig::defaultFontColour);
    label.setJustificationType(juce::Justification::centred);
    label.setTooltip(tooltips.automaticMode);
}

// Both buttons share one rectangle in the layout, so their visibility is always opposite. In
// static mode the hand controls and the automatic button show, while the caption and the freeze
// button hide.
void showMode(bool isStatic, const ModeControls& controls, std::initializer_list<juce::Component*> handControls)
{
    for (auto* control : handControls)
        control->setVisible(isStatic);
    controls.automaticModeLabel.setVisible(! isStatic);
    controls.freezeButton.setVisible(! isStatic);
    controls.automaticButton.setVisible(isStatic);
}

void drawViewFrame(juce::Graphics& g, const juce::Component& view)
{
    g.setColour(view.isEnabled() ? config::defaultBorderColour : config::defaultBorderColour.darker(0.5f));
    // One pixel less than the size, clamped at 0, so an empty view gives no negative rectangle.
    const auto w = static_cast<float>(std::max(view.getWidth() - 1, 0));
    const auto h = static_cast<float>(std::max(view.getHeight() - 1, 0));
    g.drawRoundedRectangle(0.5f, 0.5f, w, h, 3.0f, 2.0f);
}

void layOutModePanel(const juce::Component& panel, juce::Component& view, juce::Component& automaticModeLabel,
                     juce::Component& knob, juce::Component& freezeButton, juce::Component& automaticButton,
                     int knobWidth, int buttonWidth)
{
    const int width = panel.getWidth();
    const int height = panel.getHeight();
    // The view takes at most the top 200 pixels and is inset 4 on each side.
    const int top = std::min(height, 200);
    view.setBounds(4, 4, std::max(width - 8, 0), std::max(top - 8, 0));

    // Below the view: a 2-pixel gap and a 25-pixel strip for the knob's caption.
    const int y0 = top + 2 + 25;
    // Worked example, for a 230 by 400 panel: top is 200 and the view is at 4,4 sized 222 by 192.
    // y0 is 227, h2 is 173 and h3 is 163.
    const int h2 = std::max(height - top - 2 - 25, 0);
    const int h3 = std::max(h2 - 10, 0);

    // The caption is centred 70 wide. For a width of 230, x is 80 and the width is 70. An odd
    // width of 231 gives 71.
    const int x = (width - 70) / 2;
    automaticModeLabel.setBounds(x, y0, std::max(width - 2 * x, 0), h3);
    // In the example, the knob goes to x 80 and y 227 + 56.5, truncated to 283.
    knob.setBounds(static_cast<int>((width - knobWidth) / 2.0), static_cast<int>(y0 + (h2 - 60) / 2.0), knobWidth, 60);

    // m limits the button column to the rightmost 80 pixels, or to the whole width of a narrower
    // panel.
    const int m = std::min(width, 80);
    // In the example, x is 150 + 15 - 12 = 153 and y is 227 + 61.5, truncated to 288.
    const juce::Rectangle<int> buttons(static_cast<int>(width - m + (m - buttonWidth) / 2.0) - 12,
                                       static_cast<int>(y0 + (h3 - 40) / 2.0), buttonWidth, 40);
    freezeButton.setBounds(buttons);
    automaticButton.setBounds(buttons);
}
} // namespace PanelControls
