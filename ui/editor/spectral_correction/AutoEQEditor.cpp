#include "ui/editor/spectral_correction/AutoEQEditor.h"

#include "ui/kit/UIConstants.h"

#include <BinaryData.h>

namespace
{
constexpr const char* staticParameter = "eq_static";
constexpr const char* makeupParameter = "eq_makeup";

constexpr int displayStripHeight = 200;
constexpr int displayInset = 4;
constexpr int controlsGap = 2;
constexpr int controlsTopMargin = 25;
constexpr int knobSize = 60;
constexpr int labelWidth = 70;
constexpr int buttonSize = 40;
constexpr int buttonAreaWidth = 80;
constexpr int buttonLeftShift = 12;
constexpr int controlsBottomMargin = 10;

// Gives the button the icon in three colours: normal, mouse over, pressed.
void setIcon(juce::RescaleImageButton& button, const char* svg, int svgSize)
{
    const juce::Colour colours[] = { juce::Colour(0xffb4b4b4), juce::Colour(0xff00ffff), juce::Colour(0xffffffff) };
    std::unique_ptr<juce::Drawable> states[3];
    for (size_t i = 0; i < 3; ++i)
    {
        states[i] = juce::Drawable::createFromImageData(svg, static_cast<size_t>(svgSize));
        states[i]->replaceColour(juce::Colours::black, colours[i]);
    }
    button.setDrawables(states[0].get(), states[1].get(), states[2].get());
}
} // namespace

AutoEQEditor::AutoEQEditor(AutoEQUIContext& contextToUse) : visualizer(contextToUse), context(contextToUse)
{
    addAndMakeVisible(visualizer);
    auto& tree = *context.valueTreeState;
    staticValue = tree.getRawParameterValue(staticParameter);

    makeUpKnob.label.setText("Make-Up", juce::dontSendNotification);
    makeUpKnob.setLookAndFeel(&makeUpKnob.knobLookAndFeel);
    makeUpKnob.label.attachToComponent(&makeUpKnob, false);
    makeUpKnob.setFontSize(13);
    makeUpKnob.label.setColour(juce::Label::textColourId, AutoEQConfig::defaultFontColour);
    makeUpKnob.setTextValueSuffix("dB");
    addAndMakeVisible(makeUpKnob);
    makeUpKnob.attachment
        = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(tree, makeupParameter, makeUpKnob);
    makeUpKnob.setComponentID(makeupParameter);
    makeUpKnob.setTooltip("Set the amount of Make-Up gain to compensate Spectral Correction.");

    addAndMakeVisible(freezeButton);
    setIcon(freezeButton, BinaryData::freeze_svg, BinaryData::freeze_svgSize);
    freezeButton.setTooltip("Freeze current Spectral Correction estimate and switch to static mode.");
    freezeButton.buttonLookAndFeel.padding = 7.0f;
    freezeButton.onClick = [this] { setStaticMode(true); };

    addAndMakeVisible(automaticButton);
    setIcon(automaticButton, BinaryData::automatic_mode_svg, BinaryData::automatic_mode_svgSize);
    automaticButton.setTooltip("Start automatic adaptation of Spectral Correction.");
    automaticButton.buttonLookAndFeel.padding = 9.0f;
    automaticButton.onClick = [this] { setStaticMode(false); };

    addAndMakeVisible(automaticModeLabel);
    automaticModeLabel.setText("Automatic Mode", juce::dontSendNotification);
    automaticModeLabel.setColour(juce::Label::textColourId, AutoEQConfig::defaultFontColour);
    automaticModeLabel.setJustificationType(juce::Justification::centred);
    automaticModeLabel.setTooltip("EQ is being automatically estimated.");

    applyPresentation();
    startTimer(timerIntervalMs);
}

AutoEQEditor::~AutoEQEditor() { stopTimer(); }

void AutoEQEditor::applyPresentation()
{
    const bool isStatic = staticValue->load() > 0.5f;
    visualizer.gainCurve.staticMode = isStatic;
    visualizer.bandHandles.setVisible(isStatic);
    makeUpKnob.setVisible(isStatic);
    automaticModeLabel.setVisible(! isStatic);
    freezeButton.setVisible(! isStatic);
    automaticButton.setVisible(isStatic);
}

void AutoEQEditor::setStaticMode(bool shouldBeStatic)
{
    // No gesture: the equaliser's listener writes its estimate into the band
    // and make-up parameters inside gestures of its own.
    context.valueTreeState->getParameter(staticParameter)->setValueNotifyingHost(shouldBeStatic ? 1.0f : 0.0f);
}

void AutoEQEditor::timerCallback()
{
    applyPresentation();
    visualizer.gainCurve.updateCurve();
    visualizer.bandHandles.refresh();
}

void AutoEQEditor::resized()
{
    const int width = getWidth();
    const int height = getHeight();

    const int stripHeight = std::min(height, displayStripHeight);
    visualizer.setBounds(displayInset, displayInset, std::max(0, width - 2 * displayInset),
                         std::max(0, stripHeight - 2 * displayInset));

    const int controlsY = stripHeight + std::min(height - stripHeight, controlsGap) + controlsTopMargin;
    const int controlsHeight = std::max(0, height - controlsY);

    makeUpKnob.setBounds(static_cast<int>((width - knobSize) / 2.0),
                         static_cast<int>(controlsY + (controlsHeight - knobSize) / 2.0), knobSize, knobSize);

    const int labelInset = (width - labelWidth) / 2;
    const int buttonRowHeight = std::max(0, controlsHeight - controlsBottomMargin);
    automaticModeLabel.setBounds(labelInset, controlsY, std::max(0, width - 2 * labelInset), buttonRowHeight);

    const int areaWidth = std::min(width, buttonAreaWidth);
    const int buttonX = static_cast<int>((width - areaWidth) + (areaWidth - buttonSize) / 2.0) - buttonLeftShift;
    const int buttonY = static_cast<int>(controlsY + (buttonRowHeight - buttonSize) / 2.0);
    freezeButton.setBounds(buttonX, buttonY, buttonSize, buttonSize);
    automaticButton.setBounds(buttonX, buttonY, buttonSize, buttonSize);
}
