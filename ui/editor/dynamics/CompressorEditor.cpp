#include "ui/editor/dynamics/CompressorEditor.h"

#include "ui/kit/UIConstants.h"

#include <BinaryData.h>

namespace
{
// The icon in light grey, cyan while the mouse is over the button and white
// while it is pressed.
void setModeIcon(juce::RescaleImageButton& button, const void* svgData, int svgSize)
{
    const auto recoloured = [&](juce::Colour colour) {
        auto drawable = juce::Drawable::createFromImageData(svgData, static_cast<size_t>(svgSize));
        drawable->replaceColour(juce::Colours::black, colour);
        return drawable;
    };
    const auto normal = recoloured(juce::Colour(0xffb4b4b4));
    const auto over = recoloured(juce::Colour(0xff00ffff));
    const auto down = recoloured(juce::Colour(0xffffffff));
    button.setDrawables(normal.get(), over.get(), down.get());
}
} // namespace

CompressorEditor::CompressorEditor(CompressorUIContext& contextToUse)
    : visualizer(contextToUse), context(contextToUse)
{
    auto& tree = *context.valueTreeState;
    addAndMakeVisible(visualizer);

    ratioKnob.label.setText("Ratio", juce::dontSendNotification);
    ratioKnob.label.attachToComponent(&ratioKnob, false);
    ratioKnob.setFontSize(13);
    ratioKnob.label.setColour(juce::Label::textColourId, AutoEQConfig::defaultFontColour);
    // The ratio is a bare number.
    ratioKnob.setTextValueSuffix({});
    addAndMakeVisible(ratioKnob);
    ratioKnob.attachment =
        std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(tree, "compressor_ratio", ratioKnob);
    ratioKnob.setComponentID("compressor_ratio");
    ratioKnob.setTooltip("Set the compressor ratio for the Dynamics Control.");

    addAndMakeVisible(freezeButton);
    setModeIcon(freezeButton, BinaryData::freeze_svg, BinaryData::freeze_svgSize);
    freezeButton.setTooltip("Freeze current Dynamics Control estimate and switch to static mode.");
    freezeButton.buttonLookAndFeel.padding = 7.0f;
    freezeButton.onClick = [this] { setStaticMode(true); };

    addAndMakeVisible(automaticButton);
    setModeIcon(automaticButton, BinaryData::automatic_mode_svg, BinaryData::automatic_mode_svgSize);
    automaticButton.setTooltip("Start automatic adaptation of Dynamics Control.");
    automaticButton.buttonLookAndFeel.padding = 9.0f;
    automaticButton.onClick = [this] { setStaticMode(false); };

    addAndMakeVisible(automaticModeLabel);
    automaticModeLabel.setText("Automatic Mode", juce::dontSendNotification);
    automaticModeLabel.setColour(juce::Label::textColourId, AutoEQConfig::defaultFontColour);
    automaticModeLabel.setJustificationType(juce::Justification::centred);
    automaticModeLabel.setTooltip("Compression parameters are being automatically estimated.");

    showMode();
    startTimer(timerPeriodMs);
}

CompressorEditor::~CompressorEditor() = default;

void CompressorEditor::showMode()
{
    const bool isStatic = context.valueTreeState->getRawParameterValue("compressor_static")->load() > 0.5f;
    visualizer.plot.thresholdControl.setVisible(isStatic);
    ratioKnob.setVisible(isStatic);
    automaticModeLabel.setVisible(! isStatic);
    freezeButton.setVisible(! isStatic);
    automaticButton.setVisible(isStatic);
}

void CompressorEditor::timerCallback()
{
    showMode();
    visualizer.plot.update();
}

// Written with a host notification but outside any change gesture; the
// compressor copies its estimate into the hand-set values when static mode
// begins.
void CompressorEditor::setStaticMode(bool on)
{
    auto* parameter = context.valueTreeState->getParameter("compressor_static");
    const float value = on ? 1.0f : 0.0f;
    parameter->setValue(value);
    parameter->sendValueChangedMessageToListeners(value);
}

void CompressorEditor::resized()
{
    const int w = getWidth();
    const int h = getHeight();

    const int top = juce::jmin(h, 200);
    visualizer.setBounds(4, 4, juce::jmax(0, w - 8), juce::jmax(0, top - 8));

    // Below the view: a 2-pixel gap and a 25-pixel strip for the knob's caption.
    const int y0 = top + 2 + 25;
    const int h2 = juce::jmax(h - y0, 0);
    const int h3 = juce::jmax(h2 - 10, 0);

    const int labelX = (w - 70) / 2;
    automaticModeLabel.setBounds(labelX, y0, juce::jmax(0, w - 2 * labelX), h3);

    ratioKnob.setBounds(static_cast<int>((w - 70) / 2.0), static_cast<int>(y0 + (h2 - 60) / 2.0), 70, 60);

    const int m = juce::jmin(w, 80);
    const juce::Rectangle<int> buttonBounds(static_cast<int>(w - m + (m - 50) / 2.0) - 12,
                                            static_cast<int>(y0 + (h3 - 40) / 2.0), 50, 40);
    freezeButton.setBounds(buttonBounds);
    automaticButton.setBounds(buttonBounds);
}
