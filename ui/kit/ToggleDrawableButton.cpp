/*
 * Paints a toggle button as one of two drawables, chosen by its toggle state, through a
 * look-and-feel the button owns; a titled variant stacks a caption above it. drawToggleButton
 * hands the whole button to drawTickBox, which picks, renders, fits and draws the face.
 */
#include "ui/kit/ToggleDrawableButton.h"

#include "ui/kit/IconImage.h"

namespace juce
{
void ToggleDrawableButton::ToggleDrawableButtonLF::drawToggleButton(Graphics& g, ToggleButton& button,
                                                                    bool shouldDrawButtonAsHighlighted,
                                                                    bool shouldDrawButtonAsDown)
{
    if (! button.isEnabled())
        g.setOpacity(0.5f);

    // The tick box covers the whole button, so no text and no separate box are drawn.
    drawTickBox(g, button, 0.0f, 0.0f, (float) button.getWidth(), (float) button.getHeight(), button.getToggleState(),
                button.isEnabled(), shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
}

void ToggleDrawableButton::ToggleDrawableButtonLF::drawTickBox(Graphics& g, Component&, float, float, float w, float h,
                                                               bool ticked, bool, bool shouldDrawButtonAsHighlighted,
                                                               bool shouldDrawButtonAsDown)
{
    // Pressing wins over hovering because 0.8 is set last.
    if (shouldDrawButtonAsHighlighted)
        g.setOpacity(0.9f);
    if (shouldDrawButtonAsDown)
        g.setOpacity(0.8f);

    const auto* face = ticked ? onDrawable.get() : offDrawable.get();
    if (face == nullptr)
        return;

    // The face is rendered again on every paint. The fit uses the drawable's own bounds rather
    // than the size of the rendered image.
    const auto image = IconImage::render(*face);
    if (! image.isValid())
        return;

    const auto bounds = face->getDrawableBounds();
    const auto area = IconImage::fit((int) w, (int) h, padding, bounds.getWidth(), bounds.getHeight());
    IconImage::drawDownSampled(g, image, area, owner);
}

ToggleDrawableButton::ToggleDrawableButton()
{
    buttonLookAndFeel.owner = this;
    setLookAndFeel(&buttonLookAndFeel);
}

ToggleDrawableButton::~ToggleDrawableButton()
{
    // Cleared before the member look-and-feel is destroyed, so the component no longer refers to
    // it.
    setLookAndFeel(nullptr);
}

TitledToggleDrawableButton::TitledToggleDrawableButton()
{
    addAndMakeVisible(label);
    addAndMakeVisible(button);
    label.setText({}, dontSendNotification);
    label.setFont(Font(Font::getDefaultSansSerifFontName(), 13.0f, Font::plain));
    label.setJustificationType(Justification::centred);
}

void TitledToggleDrawableButton::resized()
{
    label.setBounds(0, 0, getWidth(), 15);
    // The label takes the top 15 units and the button starts 3 below it, so a 60-high component
    // gives a 42-high button.
    button.setBounds(0, 18, getWidth(), getHeight() - 18);
}
} // namespace juce
