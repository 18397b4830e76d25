/*
 * Sets up the application's dark look-and-feel. The constructor fills the colour table, and
 * getTypefaceForFont serves an embedded regular face for the default sans-serif name. The draw and
 * layout overrides restyle buttons, tick boxes, alert windows, text editor outlines, popup menus,
 * combo boxes and table headers. Most read their colours through findColour, so the table set
 * here, or colours set later on a component, decide what they paint; fixed colours appear where
 * the code uses literals.
 */
#include "ui/kit/QuarvelLookandFeel.h"

#include <BinaryData.h>

namespace
{
const juce::Colour cyan { 0xff00ffff };

juce::Font plainFont(float height)
{
    // A font of the given height under the default typeface name, so it resolves through
    // getTypefaceForFont to the embedded face.
    return juce::Font(height);
}
} // namespace

QuarvelLookandFeel::QuarvelLookandFeel()
{
    // Faces resolved before belong to whichever look-and-feel was the default.
    juce::Typeface::clearTypefaceCache();

    // Colour IDs not set here keep the base look-and-feel's values.
    setColour(juce::AlertWindow::backgroundColourId, juce::Colour(0xff000000));
    setColour(juce::ProgressBar::backgroundColourId, juce::Colour(0xff464646));
    setColour(juce::ProgressBar::foregroundColourId, juce::Colour(0xff00ffff));
    setColour(juce::Slider::thumbColourId, juce::Colour(0xff00ffff));
    setColour(juce::TextButton::buttonColourId, juce::Colour(0xff000000));
    setColour(juce::TextEditor::backgroundColourId, juce::Colour(0xff000000));
    setColour(juce::TextEditor::outlineColourId, juce::Colour(0xffffffff));
    setColour(juce::ComboBox::outlineColourId, juce::Colour(0xff00ffff));
    setColour(juce::HyperlinkButton::textColourId, juce::Colour(0xff00c8e6));
    setColour(juce::ListBox::backgroundColourId, juce::Colour(0xff000000));
    setColour(juce::PopupMenu::backgroundColourId, juce::Colour(0xff000000));
    setColour(juce::PopupMenu::highlightedBackgroundColourId, juce::Colour(0xff141414));
    setColour(juce::PopupMenu::textColourId, juce::Colour(0xffffffff));
    setColour(juce::TableHeaderComponent::textColourId, juce::Colour(0xffffffff));
    setColour(juce::TableHeaderComponent::backgroundColourId, juce::Colour(0xff000000));
    setColour(juce::TableHeaderComponent::outlineColourId, juce::Colour(0x00000000));
    setColour(juce::TableHeaderComponent::highlightColourId, juce::Colour(0xff646464));
    setColour(juce::ScrollBar::thumbColourId, juce::Colour(0xffcccccc));
    setColour(juce::ScrollBar::backgroundColourId, juce::Colour(0xff3b3b3b));
    setColour(juce::TooltipWindow::textColourId, juce::Colour(0xff00ffff));
}

QuarvelLookandFeel::~QuarvelLookandFeel() = default;

juce::Typeface::Ptr QuarvelLookandFeel::getTypefaceForFont(const juce::Font& font)
{
    // Any other typeface name goes through the framework's usual lookup.
    if (font.getTypefaceName() != juce::Font::getDefaultSansSerifFontName())
        return LookAndFeel_V4::getTypefaceForFont(font);

    // Not through setDefaultSansSerifTypeface: that clears the framework's
    // typeface cache, which is the caller here.
    std::call_once(defaultTypefaceMade, [this] {
        defaultTypeface = juce::Typeface::createSystemTypefaceFor(BinaryData::RobotoRegular_ttf,
                                                                  (size_t) BinaryData::RobotoRegular_ttfSize);
    });
    return defaultTypeface;
}

//==============================================================================
void QuarvelLookandFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button,
                                              const juce::Colour& backgroundColour, bool shouldDrawButtonAsHighlighted,
                                              bool shouldDrawButtonAsDown)
{
    constexpr float cornerSize = 6.0f;
    // The half-pixel inset puts the 1-pixel outline on whole pixels.
    const auto bounds = button.getLocalBounds().toFloat().reduced(0.5f);

    // Keyboard focus raises saturation by 1.3, no focus lowers it to 0.9, and a disabled button
    // gets half alpha. Then a press contrasts by 0.2 and hover by 0.05, the press winning when
    // both apply.
    auto baseColour = backgroundColour.withMultipliedSaturation(button.hasKeyboardFocus(true) ? 1.3f : 0.9f)
                          .withMultipliedAlpha(button.isEnabled() ? 1.0f : 0.5f);
    if (shouldDrawButtonAsDown || shouldDrawButtonAsHighlighted)
        baseColour = baseColour.contrasting(shouldDrawButtonAsDown ? 0.2f : 0.05f);

    const auto outlineColour = button.findColour(juce::ComboBox::outlineColourId);
    const bool flatOnLeft = button.isConnectedOnLeft();
    const bool flatOnRight = button.isConnectedOnRight();
    const bool flatOnTop = button.isConnectedOnTop();
    const bool flatOnBottom = button.isConnectedOnBottom();

    g.setColour(baseColour);

    // With no connected edge, the button is a plain rounded box with an outline.
    if (! (flatOnLeft || flatOnRight || flatOnTop || flatOnBottom))
    {
        g.fillRoundedRectangle(bounds, cornerSize);
        g.setColour(outlineColour);
        g.drawRoundedRectangle(bounds, cornerSize, 1.0f);
        return;
    }

    juce::Path path;
    // A corner is rounded only when neither of its two edges is connected, so a button connected
    // on the left keeps round corners only on the right.
    path.addRoundedRectangle(bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight(), cornerSize,
                             cornerSize, ! (flatOnLeft || flatOnTop), ! (flatOnRight || flatOnTop),
                             ! (flatOnLeft || flatOnBottom), ! (flatOnRight || flatOnBottom));
    g.fillPath(path);
    g.setColour(outlineColour);
    g.strokePath(path, juce::PathStrokeType(1.0f));
}

juce::Font QuarvelLookandFeel::getTextButtonFont(juce::TextButton&, int)
{
    // Fixed 12-high plain font, whatever the button's height.
    return plainFont(12.0f);
}

void QuarvelLookandFeel::drawToggleButton(juce::Graphics& g, juce::ToggleButton& button,
                                          bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    constexpr float tickSize = 12.0f;
    const int width = button.getWidth();
    const int height = button.getHeight();

    // A 12-pixel tick box sits 4 from the left, centred vertically, leaving 6 pixels before the
    // text starts at 22.
    drawTickBox(g, button, 4.0f, ((float) height - tickSize) * 0.5f, tickSize, tickSize, button.getToggleState(),
                button.isEnabled(), shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);

    g.setColour(button.findColour(juce::ToggleButton::textColourId));
    g.setFont(plainFont(12.0f));
    if (! button.isEnabled())
        g.setOpacity(0.5f);

    // The text area runs from 22 to 2 short of the right edge, clamped at zero width, with up to
    // 10 lines.
    g.drawFittedText(button.getButtonText(), juce::Rectangle<int>(22, 0, juce::jmax(0, width - 24), height),
                     juce::Justification::centredLeft, 10);
}

void QuarvelLookandFeel::changeToggleButtonWidthToFitText(juce::ToggleButton& button)
{
    // The font height is the button height capped at 15. The width is the text plus 1.1 font
    // heights plus 14, so 60-wide text at height 10 gives 85.
    const float fontSize = juce::jmin((float) button.getHeight(), 15.0f);
    const int textWidth = plainFont(fontSize).getStringWidth(button.getButtonText());
    button.setSize(textWidth + juce::roundToInt(fontSize * 1.1f) + 14, button.getHeight());
}

void QuarvelLookandFeel::drawTickBox(juce::Graphics& g, juce::Component& component, float x, float y, float w, float h,
                                     bool ticked, bool, bool, bool)
{
    // The outline uses the tick-disabled colour in every state; only ticking changes the look,
    // adding a cyan dot inset by 2.
    g.setColour(component.findColour(juce::ToggleButton::tickDisabledColourId));
    g.drawRoundedRectangle(x, y, w, h, 3.0f, 1.0f);

    if (ticked)
    {
        g.setColour(cyan);
        // Clamped so that a box under 4 pixels gets an empty dot rather than a negative size.
        g.fillEllipse(x + 2.0f, y + 2.0f, juce::jmax(0.0f, w - 4.0f), juce::jmax(0.0f, h - 4.0f));
    }
}

//==============================================================================
juce::AlertWindow* QuarvelLookandFeel::createAlertWindow(const juce::String& title, const juce::String& message,
                                                         const juce::String& button1, const juce::String& button2,
                                                         const juce::String& button3, juce::MessageBoxIconType iconType,
                                                         int numButtons, juce::Component* associatedComponent)
{
    // The V2 layout, not V4's, which grows the window by 50 pixels and shifts its buttons.
    auto* window = juce::LookAndFeel_V2::createAlertWindow(title, message, button1, button2, button3, iconType,
                                                           numButtons, associatedComponent);

    const auto bounds = window->getBounds();
    // The window gains 10 pixels above and below. Shifting each button 10 down inside it keeps the
    // button's place on screen and adds 10 to its bottom margin.
    window->setBounds(bounds.getX(), bounds.getY() - 10, bounds.getWidth(), bounds.getHeight() + 20);

    for (auto* child : window->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*>(child))
            button->setBounds(button->getBounds().translated(0, 10));

    return window;
}

juce::Font QuarvelLookandFeel::getAlertWindowTitleFont()
{
    // Alert titles are bold 17 high; message text is 14 and other alert text 16, both plain in the
    // embedded face.
    return juce::Font(17.0f, juce::Font::bold);
}
juce::Font QuarvelLookandFeel::getAlertWindowMessageFont()
{
    return plainFont(14.0f);
}
juce::Font QuarvelLookandFeel::getAlertWindowFont()
{
    return plainFont(16.0f);
}

void QuarvelLookandFeel::drawTextEditorOutline(juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // Disabled editors get no outline at all.
    if (! editor.isEnabled())
        return;

    // The bright 2-wide outline appears only while the editor can take typing; a focused read-only
    // editor looks unfocused.
    const bool focusedForEditing = editor.hasKeyboardFocus(true) && ! editor.isReadOnly();
    g.setColour(juce::Colour(focusedForEditing ? 0xfffafafa : 0xff969696));
    // Inset by half a pixel and clamped, so a tiny editor gives no negative size.
    g.drawRoundedRectangle(0.5f, 0.5f, (float) juce::jmax(0, width - 1), (float) juce::jmax(0, height - 1), 8.0f,
                           focusedForEditing ? 2.0f : 1.0f);
}

//==============================================================================
void QuarvelLookandFeel::drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                           bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                           const juce::String& text, const juce::String& shortcutKeyText,
                                           const juce::Drawable* icon, const juce::Colour* textColourToUse)
{
    if (isSeparator)
    {
        auto r = area.reduced(5, 0);
        // A separator is a 1-pixel line across the row's middle, 5 in from each side, at 30% text
        // alpha; a 9-high row draws it 4 pixels down.
        r.removeFromTop(juce::roundToInt((float) r.getHeight() * 0.5f - 0.5f));
        g.setColour(findColour(juce::PopupMenu::textColourId).withAlpha(0.3f));
        g.fillRect(r.removeFromTop(1));
        return;
    }

    // A colour passed in for the item wins over the menu's text colour.
    const auto textColour = textColourToUse != nullptr ? *textColourToUse : findColour(juce::PopupMenu::textColourId);
    auto r = area.reduced(1);

    if (isHighlighted && isActive)
    {
        g.setColour(findColour(juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect(r);
        g.setColour(findColour(juce::PopupMenu::highlightedTextColourId));
    }
    else
    {
        g.setColour(textColour.withMultipliedAlpha(isActive ? 1.0f : 0.5f));
    }

    // The side margin is 5, or a twentieth of the width when that is smaller: an 80-wide row gets
    // 4.
    r.reduce(juce::jmin(5, area.getWidth() / 20), 0);

    // The text may fill the whole row height (the framework keeps a margin of 1/1.3).
    auto font = getPopupMenuFont();
    const auto maxFontHeight = (float) r.getHeight();
    // The font is capped at the row height: a 12-high row, reduced by 1 on each side, cuts a
    // 12-high font to 10.
    if (font.getHeight() > maxFontHeight)
        font.setHeight(maxFontHeight);
    g.setFont(font);

    // A square column as wide as the row is high holds the icon or tick; an icon also adds a gap
    // of half that width.
    const auto iconArea = r.removeFromLeft(juce::roundToInt(maxFontHeight)).toFloat();

    if (icon != nullptr)
    {
        icon->drawWithin(g, iconArea, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize,
                         1.0f);
        r.removeFromLeft(juce::roundToInt(maxFontHeight * 0.5f));
    }
    else if (isTicked)
    {
        const auto tick = getTickShape(1.0f);
        // The tick is scaled, proportions kept, into the column with a fifth of its width trimmed
        // on each side.
        g.fillPath(tick, tick.getTransformToScaleToFit(iconArea.reduced(iconArea.getWidth() / 5, 0), true));
    }

    if (hasSubMenu)
    {
        // The arrow's size comes from the uncapped menu font's ascent, so it does not shrink with
        // a short row.
        const auto arrowHeight = 0.6f * getPopupMenuFont().getAscent();
        // The arrow's column is taken from the right before the label is drawn, so long labels
        // stop short of it.
        const auto x = (float) r.removeFromRight((int) arrowHeight).getX();
        const auto halfHeight = (float) r.getCentreY();

        juce::Path arrow;
        arrow.startNewSubPath(x, halfHeight - arrowHeight * 0.5f);
        arrow.lineTo(x + arrowHeight * 0.6f, halfHeight);
        arrow.lineTo(x, halfHeight + arrowHeight * 0.5f);
        g.strokePath(arrow, juce::PathStrokeType(2.0f));
    }

    // The shortcut is drawn right-aligned in the same rectangle as the label, at three-quarters of
    // the height and 95% of the width.
    r.removeFromRight(3);
    g.drawFittedText(text, r, juce::Justification::centredLeft, 1);

    if (shortcutKeyText.isNotEmpty())
    {
        auto shortcutFont = font;
        shortcutFont.setHeight(shortcutFont.getHeight() * 0.75f);
        shortcutFont.setHorizontalScale(0.95f);
        g.setFont(shortcutFont);
        g.drawText(shortcutKeyText, r, juce::Justification::centredRight, true);
    }
}

juce::Font QuarvelLookandFeel::getPopupMenuFont()
{
    return plainFont(12.0f);
}

void QuarvelLookandFeel::getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator,
                                                   int standardMenuItemHeight, int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = 50;
        // A separator is a tenth of the standard item height, or 10 when none is given; a standard
        // height of 24 gives 2.
        idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight / 10 : 10;
        return;
    }

    auto font = getPopupMenuFont();
    // A standard height caps the font. The width is the text plus two row heights, so 60-wide text
    // in a 20-high row gives 100.
    if (standardMenuItemHeight > 0 && font.getHeight() > (float) standardMenuItemHeight)
        font.setHeight((float) standardMenuItemHeight);

    idealHeight = standardMenuItemHeight > 0 ? standardMenuItemHeight : juce::roundToInt(font.getHeight());
    idealWidth = font.getStringWidth(text) + idealHeight * 2;
}

void QuarvelLookandFeel::drawComboBox(juce::Graphics&, int, int, bool, int, int, int, int, juce::ComboBox&)
{
    // Only the box's text label shows.
}

juce::Font QuarvelLookandFeel::getComboBoxFont(juce::ComboBox&)
{
    return plainFont(12.0f);
}

void QuarvelLookandFeel::positionComboBoxText(juce::ComboBox& box, juce::Label& label)
{
    // The label is 12 high, starts 11 above the bottom and runs from x 1 to 11 short of the right
    // edge; a 100 x 20 box gives (1, 9, 88, 12).
    label.setBounds(1, box.getHeight() - 11, juce::jmax(0, box.getWidth() - 12), 12);
    label.setJustificationType(juce::Justification::bottomLeft);
    label.setColour(juce::Label::textColourId, cyan);
    label.setFont(getComboBoxFont(box));
}

void QuarvelLookandFeel::drawTableHeaderBackground(juce::Graphics& g, juce::TableHeaderComponent& header)
{
    const auto backgroundColour = header.findColour(juce::TableHeaderComponent::backgroundColourId);
    g.fillAll(backgroundColour);

    auto area = header.getLocalBounds();
    // Only the lower half gets the gradient, from the background colour down to half its
    // saturation; the upper half stays flat.
    area.removeFromTop(area.getHeight() / 2);
    g.setGradientFill(juce::ColourGradient(backgroundColour, 0.0f, (float) area.getY(),
                                           backgroundColour.withMultipliedSaturation(0.5f), 0.0f,
                                           (float) area.getBottom(), false));
    g.fillRect(area);

    g.setColour(header.findColour(juce::TableHeaderComponent::outlineColourId));
    // The outline colour draws a 1-pixel line along the bottom and a right edge on each visible
    // column.
    g.fillRect(area.removeFromBottom(1));
    for (int i = header.getNumColumns(true); --i >= 0;)
        g.fillRect(header.getColumnPosition(i).removeFromRight(1));
}

void QuarvelLookandFeel::drawTableHeaderColumn(juce::Graphics& g, juce::TableHeaderComponent& header,
                                               const juce::String& columnName, int, int width, int height,
                                               bool isMouseOver, bool isMouseDown, int columnFlags)
{
    const auto highlightColour = header.findColour(juce::TableHeaderComponent::highlightColourId);
    // Unnamed columns get no hover or press highlight; hover uses the highlight at 62.5% alpha.
    if (columnName.isNotEmpty())
    {
        if (isMouseDown)
            g.fillAll(highlightColour);
        else if (isMouseOver)
            g.fillAll(highlightColour.withMultipliedAlpha(0.625f));
    }

    juce::Rectangle<int> area(width, height);
    area.reduce(4, 0);

    const bool sortedForwards = (columnFlags & juce::TableHeaderComponent::sortedForwards) != 0;
    if (sortedForwards || (columnFlags & juce::TableHeaderComponent::sortedBackwards) != 0)
    {
        juce::Path sortArrow;
        // A triangle in a unit box points up for forward sorting and down for backward. It is
        // scaled, proportions kept, into a strip half the header height wide at the right, reduced
        // by 2.
        sortArrow.addTriangle(0.0f, 0.0f, 0.5f, sortedForwards ? -0.8f : 0.8f, 1.0f, 0.0f);
        g.setColour(juce::Colours::white);
        g.fillPath(sortArrow,
                   sortArrow.getTransformToScaleToFit(area.removeFromRight(height / 2).reduced(2).toFloat(), true));
    }

    g.setColour(header.findColour(juce::TableHeaderComponent::textColourId));
    // Bold text half the header height tall, fitted on one line into the space left beside the
    // arrow.
    g.setFont(juce::Font((float) height * 0.5f, juce::Font::bold));
    g.drawFittedText(columnName, area, juce::Justification::centredLeft, 1);
}
