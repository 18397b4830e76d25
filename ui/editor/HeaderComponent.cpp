/*
 * Builds the header's children, ties the Bypass toggle to the bypass parameter through an
 * attachment, and sends a Reset press to the UI context as a reset request. A press on the logo
 * reaches the header's mouseDown through a mouse listener, and from there it goes to
 * aboutCallback. Icons are decoded from embedded data, and any icon that fails to decode is
 * skipped.
 */
#include "ui/editor/HeaderComponent.h"

#include "engine/ParameterIDs.h"

#include <BinaryData.h>

namespace
{
// Returns null when the data cannot be decoded, so every caller checks before using the result.
std::unique_ptr<juce::Drawable> icon(const char* data, int size)
{
    return juce::Drawable::createFromImageData(data, static_cast<size_t>(size));
}
} // namespace

HeaderComponent::HeaderComponent(UIContext& context)
    : logoImage(juce::ImageCache::getFromMemory(BinaryData::quarvel_logo_png, BinaryData::quarvel_logo_pngSize)),
      uiContext(context)
{
    addAndMakeVisible(title);
    title.setText(titleText(), juce::dontSendNotification);
    title.setJustificationType(juce::Justification::bottomLeft);
    title.setBorderSize({ 0, 2, 0, 0 });

    addAndMakeVisible(logo);
    logo.setImage(logoImage, juce::RectanglePlacement::centred);
    // The header itself listens to the logo, so a logo press arrives in HeaderComponent::mouseDown
    // even though the header ignores clicks of its own.
    logo.addMouseListener(this, false);

    // The header's own area lets clicks through, but its children still receive them.
    setInterceptsMouseClicks(false, true);

    addAndMakeVisible(bypassButton);
    auto& toggle = bypassButton.button;
    toggle.setComponentID(ParameterIDs::bypass);
    const auto bypassOn = icon(BinaryData::bypass_on_svg, BinaryData::bypass_on_svgSize);
    const auto bypassOff = icon(BinaryData::bypass_off_svg, BinaryData::bypass_off_svgSize);
    // Copies go to the look and feel because the decoded originals are freed when the constructor
    // ends; a state whose icon failed to decode keeps whatever the look and feel already had.
    if (bypassOn != nullptr)
        toggle.buttonLookAndFeel.onDrawable = bypassOn->createCopy();
    if (bypassOff != nullptr)
        toggle.buttonLookAndFeel.offDrawable = bypassOff->createCopy();
    bypassButton.label.setText("Bypass", juce::dontSendNotification);
    toggle.setTooltip("Bypass all processing.");
    // Made after the toggle is set up; the attachment keeps the toggle and the bypass parameter in
    // step in both directions.
    bypassButtonAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(
        *uiContext.valueTreeState, ParameterIDs::bypass, toggle);

    addAndMakeVisible(resetButton);
    const auto resetNormal = icon(BinaryData::reset_normal_svg, BinaryData::reset_normal_svgSize);
    const auto resetOver = icon(BinaryData::reset_over_svg, BinaryData::reset_over_svgSize);
    const auto resetDown = icon(BinaryData::reset_down_svg, BinaryData::reset_down_svgSize);
    // The reset icons are set only when all three decode, so the button never mixes its own images
    // with defaults.
    if (resetNormal != nullptr && resetOver != nullptr && resetDown != nullptr)
        resetButton.button.setDrawables(resetNormal.get(), resetOver.get(), resetDown.get());
    resetButton.label.setText("Reset", juce::dontSendNotification);
    resetButton.button.setTooltip("Resets all internal estimation states. Only affects modules in automatic mode.");
    resetButton.button.buttonLookAndFeel.padding = 7.0f;
    // The lambda captures this; the button is a member, so it cannot call back after the header is
    // gone.
    resetButton.button.onClick = [this] { resetEstimation(); };
}

HeaderComponent::~HeaderComponent()
{
    // Detaches the header from the logo before the members are destroyed.
    logo.removeMouseListener(this);
}

juce::String HeaderComponent::titleText()
{
    return juce::String("Orvalis") + juce::String::charToString(0x200a) + juce::String::charToString(0x00b2);
}

void HeaderComponent::mouseDown(const juce::MouseEvent&)
{
    if (aboutCallback)
        aboutCallback();
}

void HeaderComponent::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff000000));
}

void HeaderComponent::resized()
{
    auto row = getLocalBounds();
    // With the editor's 54 px header, trimming 1 px at the top and 5 px at the bottom leaves a 48
    // px row, which matches logoWidth, so the logo gets a square.
    row.removeFromTop(1);
    row.removeFromBottom(5);
    row.removeFromLeft(2);
    logo.setBounds(row.removeFromLeft(logoWidth));
    title.setBounds(row.removeFromLeft(titleWidth));

    // The buttons sit 3 px lower than the logo and title; from the right there is a 5 px margin,
    // Bypass 50 px wide, an 8 px gap, then Reset 50 px wide.
    row.removeFromTop(3);
    row.removeFromRight(5);
    bypassButton.setBounds(row.removeFromRight(50));
    // The padding is set again on each layout, so a change to it made elsewhere lasts only until
    // the next resize.
    bypassButton.button.buttonLookAndFeel.padding = 6.0f;
    row.removeFromRight(8);
    resetButton.setBounds(row.removeFromRight(50));
}

// Every module restarts its estimation and clears its display; the loudness
// history restarts at the floor. Atomic stores only, taken up by the audio
// thread and the panels' timers.
void HeaderComponent::resetEstimation()
{
    uiContext.requestReset();
}
