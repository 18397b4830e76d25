/*
 * Implements the module frame. setModule installs the content, binds the switch to the enable
 * parameter and keeps a private icon copy; resized lays out the header strip and the content below
 * it. applyEnablement derives the active state from the switch and the bypass flag;
 * setBypassedView calls it directly, and the timer calls it when the switch and the content's
 * enabled state disagree. paint draws the icon resampled for the screen's pixel scale, fetched
 * from or added to the image cache under a key of title, state and size.
 */
#include "ui/editor/frame/ModuleEditor.h"

#include "ui/kit/ImageResampler.h"
#include "ui/kit/PixelScale.h"
#include "ui/kit/UIConstants.h"

const juce::Colour ModuleEditor::dimmedTitleColour = config::defaultFontColour.darker(0.3f);

ModuleEditor::ModuleEditor()
{
    addAndMakeVisible(onOffSwitch);
    addAndMakeVisible(titleLabel);
    titleLabel.setColour(juce::Label::textColourId, config::defaultFontColour);
    // The timer's polling is how toggles of the switch reach the content's enabled state.
    startTimer(timerPeriodMs);
}

ModuleEditor::~ModuleEditor() = default;

void ModuleEditor::setModule(std::unique_ptr<juce::Component> moduleContent, juce::AudioProcessorValueTreeState& tree,
                             const Module& module)
{
    content = std::move(moduleContent);
    if (content != nullptr)
        addAndMakeVisible(*content);

    enableAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(
        tree, module.enableParameterID, onOffSwitch);

    titleLabel.setText(module.title, juce::dontSendNotification);

    // A private copy: the frame never draws into pixels the cache shares.
    icon = juce::ImageCache::getFromMemory(module.iconPNG, module.iconPNGSize).createCopy();
    hasIcon = true;
    repaint();

    onOffSwitch.setTooltip(module.switchTooltip);
    // Lays out the new content at once rather than waiting for the next size change.
    resized();
}

void ModuleEditor::setBypassedView(bool isBypassed)
{
    bypassed = isBypassed;
    applyEnablement();
}

bool ModuleEditor::isActive() const
{
    return onOffSwitch.getToggleState() && ! bypassed;
}

void ModuleEditor::applyEnablement()
{
    const bool active = isActive();
    if (content != nullptr)
        content->setEnabled(active);
    titleLabel.setColour(juce::Label::textColourId, active ? config::defaultFontColour : dimmedTitleColour);
    repaint();
}

void ModuleEditor::timerCallback()
{
    // Only the switch is compared with the content here; setBypassedView applies the bypass state
    // directly.
    if (content != nullptr && onOffSwitch.getToggleState() != content->isEnabled())
        applyEnablement();
}

void ModuleEditor::resized()
{
    const int width = getWidth();
    const int height = getHeight();
    // Widths are taken left to right from the strip between the side margins, each capped by what
    // remains, so a narrow frame loses the switch first, then the title. Width 100: strip 84, icon
    // 38, title min(120, 46) = 46, switch min(50, 0) = 0.
    const int header = juce::jmin(headerHeight, height);
    const int strip = juce::jmax(width - 2 * sideMargin, 0);
    const int iconWidth = juce::jmin(iconSpace, strip);
    const int title = juce::jmin(titleWidth, strip - iconWidth);
    const int switchSize = juce::jmin(switchWidth, strip - iconWidth - title);

    titleLabel.setBounds(sideMargin + iconWidth, 0, title, header);
    onOffSwitch.setBounds(sideMargin + strip - switchSize, 0, switchSize, header);
    if (content != nullptr)
        content->setBounds(0, header, width, height - header);
}

float ModuleEditor::iconSizeFor(float pixelScale)
{
    constexpr float side = (float) iconSide;
    return pixelScale < 1.0f ? side : side * juce::jmin(pixelScale, 4.0f);
}

juce::String ModuleEditor::iconCacheKey(const juce::String& title, bool active, float size)
{
    const juce::String sizeText((double) size);
    // The size appears twice around an underscore and the state as "en" or "dis", so each title,
    // state and size gets its own cache entry.
    return title + "_png" + (active ? "en" : "dis") + sizeText + "_" + sizeText;
}

juce::Image ModuleEditor::iconForPixelScale(float pixelScale) const
{
    const bool active = isActive();
    const float size = iconSizeFor(pixelScale);
    const auto hash = iconCacheKey(titleLabel.getText(), active, size).hashCode64();

    auto image = juce::ImageCache::getFromHashCode(hash);
    if (image.isValid())
        return image;

    const int side = (int) size;
    image = ImageResampler::resample(icon, side, side);
    // A failed resample returns the null image uncached, so it is tried again on the next paint.
    if (image.isNull())
        return image;
    // An RGB image has no alpha channel, so it is converted to ARGB before the alpha can be halved
    // for the inactive state.
    if (image.getFormat() == juce::Image::RGB)
        image = image.convertedToFormat(juce::Image::ARGB);
    if (! active)
        image.multiplyAllAlphas(0.5f);

    juce::ImageCache::addImageToCache(image, hash);
    return image;
}

void ModuleEditor::paint(juce::Graphics& g)
{
    if (! hasIcon)
        return;

    // Resampled at the screen's pixel density but drawn into the iconSide square in component
    // units, so on a dense screen the extra pixels add sharpness, not size.
    const auto image = iconForPixelScale(PixelScale::forComponent(this));
    if (image.isValid())
        g.drawImage(image, juce::Rectangle<int>(sideMargin, iconTop, iconSide, iconSide).toFloat(),
                    juce::RectanglePlacement::centred);
}
