// Popup menu items, combo boxes and table headers under the shared look-and-feel,
// checked on rendered pixels.

#include "test_ui_support.h"

#include <gtest/gtest.h>

namespace
{
class UiMenus : public ::testing::Test
{
protected:
    uitest::ScopedDefaultLookAndFeel defaultLookAndFeel;
    QuarvelLookandFeel& lnf = defaultLookAndFeel.get();

    // The image reaches the area's right and bottom edges, so an area offset from the origin is
    // drawn where it lies and inkBounds reports absolute coordinates.
    juce::Image menuItem(juce::Rectangle<int> area, bool isSeparator, bool isActive, bool isHighlighted, bool isTicked,
                         const juce::String& text)
    {
        return uitest::draw(area.getRight(), area.getBottom(), [&](juce::Graphics& g) {
            lnf.drawPopupMenuItem(g, area, isSeparator, isActive, isHighlighted, isTicked, false, text, {}, nullptr,
                                  nullptr);
        });
    }

    // Where a text in the given font lands when fitted into the rectangle.
    static juce::Rectangle<int> textInk(const juce::String& text, float fontHeight, juce::Rectangle<int> area,
                                        int width, int height)
    {
        return uitest::inkBounds(uitest::draw(width, height, [&](juce::Graphics& g) {
            g.setColour(juce::Colours::white);
            g.setFont(juce::Font(fontHeight));
            g.drawFittedText(text, area, juce::Justification::centredLeft, 1);
        }));
    }
};

juce::Colour pixel(const juce::Image& image, int x, int y)
{
    return image.getPixelAt(x, y);
}
} // namespace

TEST_F(UiMenus, SeparatorIsOneFaintLineAcrossTheMiddle)
{
    // The line starts 5 in and is 10 shorter than the row; its offset from the top is (h - 1) / 2
    // rounded, so a row 10 high gives 4.5, rounded to even 4.
    const struct
    {
        juce::Rectangle<int> area;
        juce::Rectangle<int> line;
    } cases[] = {
        { { 0, 0, 100, 10 }, { 5, 4, 90, 1 } },
        { { 3, 20, 60, 7 }, { 8, 23, 50, 1 } }, // roundToInt(3.0) of a 7-pixel row
        { { 0, 0, 40, 2 }, { 5, 0, 30, 1 } },   // roundToInt(0.5) rounds to even: 0
    };

    for (const auto& c : cases)
    {
        const auto image = menuItem(c.area, true, true, false, false, {});
        EXPECT_EQ(uitest::inkBounds(image), c.line) << c.area.toString();
        // The line's first pixel is white at alpha 0x4c, the faint colour.
        EXPECT_EQ(pixel(image, c.line.getX(), c.line.getY()).getARGB(), 0x4cffffffu) << c.area.toString();
    }
}

TEST_F(UiMenus, ItemTextMayFillTheWholeRowHeight)
{
    // Row 16 high: the 12-pixel font stays, the icon area is 14 wide, so the text starts at 6 + 14.
    // Row 10 high: the font shrinks to the 8 pixels of the row less its 1-pixel border.
    const struct
    {
        int rowHeight;
        float fontHeight;
        int textLeft;
    } cases[] = { { 16, 12.0f, 20 }, { 10, 8.0f, 14 }, { 30, 12.0f, 34 } };

    for (const auto& c : cases)
    {
        const juce::Rectangle<int> row(0, 0, 200, c.rowHeight);
        const auto image = menuItem(row, false, true, false, false, "Hxg");
        // Text runs from its start, 1 below the top, to 3 short of the right inset of 6; for row
        // 16 that is (20, 1, 171, 14).
        const juce::Rectangle<int> textArea(c.textLeft, 1, 200 - 6 - c.textLeft - 3, c.rowHeight - 2);
        EXPECT_EQ(uitest::inkBounds(image), textInk("Hxg", c.fontHeight, textArea, 200, c.rowHeight))
            << "row " << c.rowHeight;
    }
}

TEST_F(UiMenus, TickSitsInTheIconAreaLeftOfTheText)
{
    const auto image = menuItem({ 0, 0, 200, 16 }, false, true, false, true, {});
    // Alpha threshold 64 leaves out faint antialiasing around the tick.
    const auto tick = uitest::inkBounds(image, 64);
    ASSERT_FALSE(tick.isEmpty());
    // Icon area (6, 1, 14, 14) less a fifth of its width on each side.
    EXPECT_GE(tick.getX(), 8);
    EXPECT_LE(tick.getRight(), 18);
    EXPECT_GE(tick.getY(), 1);
    EXPECT_LE(tick.getBottom(), 15);
}

TEST_F(UiMenus, HighlightAndInactiveStates)
{
    const juce::Rectangle<int> row(0, 0, 120, 16);
    const struct
    {
        const char* what;
        bool active, highlighted;
        juce::uint32 background;
        int textAlpha;
    } cases[] = {
        { "plain", true, false, 0x00000000, 255 },
        { "highlighted", true, true, 0xff141414, 255 },
        { "inactive", false, false, 0x00000000, 128 },
        { "highlighted inactive", false, true, 0x00000000, 128 },
    };

    for (const auto& c : cases)
    {
        const auto image = menuItem(row, false, c.active, c.highlighted, false, "Scale");
        // Pixel (1, 1) is just inside the one-pixel border; only a highlighted active item paints
        // its opaque background there, and a highlighted inactive item gets none.
        EXPECT_EQ(pixel(image, 1, 1).getARGB(), c.background) << c.what;
        EXPECT_EQ(pixel(image, 0, 0).getAlpha(), 0) << c.what << ": the border stays clear";
        // The opaque highlight alone gives maxAlpha 255, so text alpha is checked only in the
        // other states, where inactive text shows at half alpha.
        if (! c.highlighted || ! c.active)
        {
            EXPECT_NEAR(uitest::maxAlpha(image), c.textAlpha, 1) << c.what;
        }
    }
}

TEST_F(UiMenus, IdealItemSizes)
{
    const int textWidth = juce::Font(12.0f).getStringWidth("150 %");
    const struct
    {
        bool separator;
        int standardHeight;
        // Width is the text width plus twice the height: with no standard height the 12-pixel font
        // gives 12 high and text + 24, a standard height of 20 gives text + 40; separators are 50
        // wide, 2 high with a standard height and 10 without.
        int width, height;
    } cases[] = {
        { false, 0, textWidth + 24, 12 },
        { false, 20, textWidth + 40, 20 },
        { true, 25, 50, 2 },
        { true, 0, 50, 10 },
    };

    for (const auto& c : cases)
    {
        int width = -1, height = -1;
        lnf.getIdealPopupMenuItemSize("150 %", c.separator, c.standardHeight, width, height);
        EXPECT_EQ(width, c.width) << c.separator << " " << c.standardHeight;
        EXPECT_EQ(height, c.height) << c.separator << " " << c.standardHeight;
    }

    // A standard height below the font's shrinks the font with it.
    int width = 0, height = 0;
    // At a standard height of 8 the font drops to 8 pixels, so the width is that font's text width
    // plus 16.
    lnf.getIdealPopupMenuItemSize("150 %", false, 8, width, height);
    EXPECT_EQ(width, juce::Font(8.0f).getStringWidth("150 %") + 16);
    EXPECT_EQ(height, 8);
}

TEST_F(UiMenus, ComboBoxShowsOnlyItsCyanLabelAtTheBottomLeft)
{
    juce::ComboBox box;
    box.addItem("100 %", 1);
    box.setSelectedId(1, juce::dontSendNotification);
    box.setSize(100, 24);

    // The box's last Label child is taken as its text label.
    juce::Label* label = nullptr;
    for (auto* child : box.getChildren())
        if (auto* l = dynamic_cast<juce::Label*>(child))
            label = l;
    ASSERT_NE(label, nullptr);

    EXPECT_EQ(label->getBounds(), juce::Rectangle<int>(1, 13, 88, 12));
    EXPECT_EQ(label->getJustificationType(), juce::Justification::bottomLeft);
    EXPECT_EQ(label->findColour(juce::Label::textColourId).getARGB(), 0xff00ffffu);
    EXPECT_FLOAT_EQ(label->getFont().getHeight(), 12.0f);

    // No box, outline or arrow: every visible pixel is the label's cyan text.
    const auto image = uitest::render(box);
    const auto ink = uitest::inkBounds(image);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_TRUE(label->getBounds().contains(ink)) << ink.toString();
    // Only pixels above half alpha are compared, with alpha forced to 255, since edge pixels blend
    // the cyan with transparency.
    for (int y = ink.getY(); y < ink.getBottom(); ++y)
        for (int x = ink.getX(); x < ink.getRight(); ++x)
            if (pixel(image, x, y).getAlpha() > 128)
            {
                ASSERT_EQ(pixel(image, x, y).withAlpha((juce::uint8) 255).getARGB(), 0xff00ffffu) << x << "," << y;
            }
}

TEST_F(UiMenus, TableHeaderBackgroundAndSeparators)
{
    // Distinct colours so that background, gradient and outline pixels can be told apart.
    const juce::Colour background(0xff2060a0), outline(0xffff0000);
    juce::TableHeaderComponent header;
    header.addColumn("Band", 1, 50);
    header.addColumn("Hidden", 2, 20);
    header.addColumn("Gain", 3, 30);
    // With column 2 hidden, the visible columns are Band at x 0 to 49 and Gain at 50 to 79.
    header.setColumnVisible(2, false);
    header.setSize(100, 20);
    header.setColour(juce::TableHeaderComponent::backgroundColourId, background);
    header.setColour(juce::TableHeaderComponent::outlineColourId, outline);

    const auto image = uitest::draw(100, 20, [&](juce::Graphics& g) { lnf.drawTableHeaderBackground(g, header); });

    // Solid upper half, a gradient towards half the saturation below.
    for (const int y : { 0, 5, 9 })
        EXPECT_EQ(pixel(image, 20, y), background) << "row " << y;
    // Row 10 starts the gradient at full saturation; by row 18 it is below 60 % of it.
    EXPECT_NEAR(pixel(image, 20, 10).getSaturation(), background.getSaturation(), 0.02f);
    EXPECT_LT(pixel(image, 20, 18).getSaturation(), background.getSaturation() * 0.6f);

    // Outline: the bottom row and the last pixel column of each visible column.
    for (int x = 0; x < 100; ++x)
        EXPECT_EQ(pixel(image, x, 19), outline) << x;
    for (int y = 0; y < 19; ++y)
    {
        // Column edges sit at 49 (Band, 50 wide) and 79 (50 + 30 - 1); 69 and 99 would be edges if
        // the hidden 20-pixel column still took space.
        EXPECT_EQ(pixel(image, 49, y), outline) << y;
        EXPECT_EQ(pixel(image, 79, y), outline) << y;
        EXPECT_NE(pixel(image, 69, y), outline) << "hidden column, row " << y;
        EXPECT_NE(pixel(image, 99, y), outline) << "past the last visible column, row " << y;
    }
}

TEST_F(UiMenus, TableHeaderColumnHighlightNeedsAName)
{
    juce::TableHeaderComponent header;
    const struct
    {
        const char* name;
        bool over, down;
        // A pressed column paints opaque grey, a hovered one a translucent grey at alpha 0x9f,
        // neither state nothing, and an empty name paints nothing whatever the mouse does.
        juce::uint32 fill;
    } cases[] = {
        { "Band", false, true, 0xff646464 }, { "Band", true, false, 0x9f646464 }, { "Band", false, false, 0x00000000 },
        { "", true, true, 0x00000000 },      { "", true, false, 0x00000000 },
    };

    for (const auto& c : cases)
    {
        const auto image = uitest::draw(60, 20, [&](juce::Graphics& g) {
            lnf.drawTableHeaderColumn(g, header, c.name, 1, 60, 20, c.over, c.down, 0);
        });
        const auto at = pixel(image, 1, 1);
        const juce::Colour fill(c.fill);
        const auto what = juce::String("'") + c.name + "' over " + juce::String((int) c.over) + " down "
                          + juce::String((int) c.down);
        EXPECT_EQ(at.getAlpha(), fill.getAlpha()) << what;
        if (fill.getAlpha() > 0) // stored premultiplied: the grey may lose a step
        {
            EXPECT_NEAR(at.getRed(), fill.getRed(), 1) << what;
        }
    }
}

TEST_F(UiMenus, TableHeaderSortArrowIsWhiteAndPointsTheSortWay)
{
    juce::TableHeaderComponent header;
    for (const bool forwards : { true, false })
    {
        const auto flags
            = forwards ? juce::TableHeaderComponent::sortedForwards : juce::TableHeaderComponent::sortedBackwards;
        const auto image = uitest::draw(60, 20, [&](juce::Graphics& g) {
            lnf.drawTableHeaderColumn(g, header, "", 1, 60, 20, false, false, flags);
        });

        // Fitted into the rightmost 10 pixels of (4, 0, 52, 20), less 2 on each side.
        const auto arrow = uitest::inkBounds(image, 64);
        ASSERT_FALSE(arrow.isEmpty());
        // The rightmost 10 pixels of (4, 0, 52, 20) are x 46 to 56; 2 off each side leaves (48, 2,
        // 6, 16).
        EXPECT_TRUE(juce::Rectangle<int>(48, 2, 6, 16).contains(arrow)) << arrow.toString();
        const auto centre = arrow.getCentre();
        EXPECT_EQ(pixel(image, centre.x, centre.y).getARGB(), 0xffffffffu);

        // Counts the inked pixels, alpha above 64, in one row across the arrow's width.
        auto rowWidth = [&](int y) {
            int n = 0;
            for (int x = arrow.getX(); x < arrow.getRight(); ++x)
                n += pixel(image, x, y).getAlpha() > 64 ? 1 : 0;
            return n;
        };
        const int top = rowWidth(arrow.getY()), bottom = rowWidth(arrow.getBottom() - 1);
        // Forwards the arrow widens downwards, pointing up; backwards it narrows downwards,
        // pointing down.
        if (forwards)
            EXPECT_LT(top, bottom);
        else
            EXPECT_GT(top, bottom);
    }
}
