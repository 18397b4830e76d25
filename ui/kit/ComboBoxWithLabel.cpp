/*
 * Implements the labelled combo box's look. The constructor sets colours on the box's own
 * look-and-feel and installs it. The look-and-feel draws the box, its outline and its arrow, and
 * gives the box, its list and the caption one sans-serif font of height 12. The destructor
 * detaches the look-and-feel before the member holding it goes away.
 */
#include "ui/kit/ComboBoxWithLabel.h"

namespace juce
{
namespace
{
Font boxFont()
{
    return Font(Font::getDefaultSansSerifFontName(), 12.0f, Font::plain);
}
} // namespace

Font ComboBoxWithLabel::BoxLookAndFeel::getPopupMenuFont()
{
    return boxFont();
}

Font ComboBoxWithLabel::BoxLookAndFeel::getComboBoxFont(ComboBox&)
{
    return boxFont();
}

void ComboBoxWithLabel::BoxLookAndFeel::drawComboBox(Graphics& g, int width, int height, bool, int, int, int, int,
                                                     ComboBox& box)
{
    // Inside a ChoicePropertyComponent the box gets square corners; elsewhere they are rounded by
    // 3 pixels.
    const float corner = box.findParentComponentOfClass<ChoicePropertyComponent>() != nullptr ? 0.0f : 3.0f;

    g.setColour(box.findColour(ComboBox::backgroundColourId));
    g.fillRoundedRectangle(0.0f, 0.0f, (float) width, (float) height, corner);

    g.setColour(box.findColour(ComboBox::outlineColourId));
    // The half-pixel inset puts the 1-pixel outline on whole pixels, and jmax keeps the size
    // non-negative for a box under one pixel.
    g.drawRoundedRectangle(0.5f, 0.5f, jmax(0.0f, (float) width - 1.0f), jmax(0.0f, (float) height - 1.0f), corner,
                           1.0f);

    // Example at width 100, height 24: the triangle's corners are (83, 10), (88, 15) and (93, 10),
    // an arrow pointing down near the right edge.
    const int arrowX = width - 20;
    const int arrowCentreX = arrowX + 16 / 2;
    const int arrowCentreY = height / 2;
    const int right = width - 4;

    Path arrow;
    arrow.addTriangle((float) (arrowX + 3), (float) (arrowCentreY - 2), (float) arrowCentreX,
                      (float) (arrowCentreY + 3), (float) (right - 3), (float) (arrowCentreY - 2));

    // The arrow is nearly opaque when the box is enabled and faint when it is disabled.
    g.setColour(box.findColour(ComboBox::arrowColourId).withAlpha((uint8) (box.isEnabled() ? 0xe6 : 0x33)));
    g.fillPath(arrow);
}

ComboBoxWithLabel::ComboBoxWithLabel()
{
    boxLookAndFeel.setColour(ComboBox::outlineColourId, Colour(0xff323232));
    boxLookAndFeel.setColour(ComboBox::focusedOutlineColourId, Colour(0xff323232));
    boxLookAndFeel.setColour(ComboBox::arrowColourId, Colour(0xffffffff));
    boxLookAndFeel.setColour(ComboBox::backgroundColourId, Colour(0xff000000));
    boxLookAndFeel.setColour(ComboBox::textColourId, Colour(0xff00ffff));
    boxLookAndFeel.setColour(PopupMenu::backgroundColourId, Colour(0xff000000));
    boxLookAndFeel.setColour(PopupMenu::highlightedBackgroundColourId, Colour(0xff141414));
    boxLookAndFeel.setColour(PopupMenu::textColourId, Colours::white);

    setLookAndFeel(&boxLookAndFeel);
    // With true, the caption sits to the left of the box.
    label.attachToComponent(this, true);
    label.setFont(boxFont());
}

ComboBoxWithLabel::~ComboBoxWithLabel()
{
    setLookAndFeel(nullptr);
}
} // namespace juce
