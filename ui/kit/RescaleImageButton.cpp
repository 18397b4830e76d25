/*
 * Paints an image button through its own look-and-feel, which fits the current state's image into
 * the button less a padding and dims it when disabled; a titled variant stacks a caption over such
 * a button. Each button sets itself as its look-and-feel's owner before installing it.
 */
#include "ui/kit/RescaleImageButton.h"

#include "ui/kit/IconImage.h"

namespace juce
{
void RescaleImageButton::RescaleImageButtonLF::drawImageButton(Graphics& g, Image* image, int, int, int, int,
                                                               const Colour&, float, ImageButton& button)
{
    if (image == nullptr || ! image->isValid())
        return;

    const auto area = IconImage::fit(button.getWidth(), button.getHeight(), padding, (float) image->getWidth(),
                                     (float) image->getHeight());
    if (area.isEmpty())
        return;

    g.setOpacity(button.isEnabled() ? 1.0f : 0.5f);

    // With down-sampling off, the whole image is scaled straight into the fitted area.
    if (useDownSampling)
        IconImage::drawDownSampled(g, *image, area, owner);
    else
        g.drawImage(*image, area.getX(), area.getY(), area.getWidth(), area.getHeight(), 0, 0, image->getWidth(),
                    image->getHeight(), false);
}

RescaleImageButton::RescaleImageButton()
{
    buttonLookAndFeel.owner = this;
    setLookAndFeel(&buttonLookAndFeel);
}

RescaleImageButton::~RescaleImageButton()
{
    // Detaches the member look-and-feel before that member is destroyed, ahead of the base
    // destructor.
    setLookAndFeel(nullptr);
}

void RescaleImageButton::setDrawables(const Drawable* normal, const Drawable* over, const Drawable* down)
{
    jassert(normal != nullptr && over != nullptr && down != nullptr);
    const auto renderOrNull = [](const Drawable* d) { return d != nullptr ? IconImage::render(*d) : Image(); };

    const auto transparent = Colours::transparentBlack;
    setImages(false, false, true, renderOrNull(normal), 1.0f, transparent, renderOrNull(over), 1.0f, transparent,
              renderOrNull(down), 1.0f, transparent, 0.0f);
    repaint();
}

TitledRescaleImageButton::TitledRescaleImageButton()
{
    addAndMakeVisible(label);
    addAndMakeVisible(button);
    label.setText({}, dontSendNotification);
    label.setFont(Font(Font::getDefaultSansSerifFontName(), 13.0f, Font::plain));
    label.setJustificationType(Justification::centred);
}

void TitledRescaleImageButton::resized()
{
    label.setBounds(0, 0, getWidth(), 15);
    // The label takes the top 15 units and the button starts 3 below it, so a 60-high component
    // gives a 42-high button.
    button.setBounds(0, 18, getWidth(), getHeight() - 18);
}
} // namespace juce
