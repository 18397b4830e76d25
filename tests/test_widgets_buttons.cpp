// Icon buttons: fitting of the icon into the button, the image per state, the
// opacities, the titled layouts and the states that must draw nothing.

#include "test_widgets_support.h"
#include "ui/kit/IconImage.h"
#include "ui/kit/RescaleImageButton.h"
#include "ui/kit/ToggleDrawableButton.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

using widgettest::at;
using widgettest::square;

namespace
{
// Three opaque colours, one per image, so the centre pixel shows which image a state drew.
const juce::Colour red { 0xffff0000 }, green { 0xff00ff00 }, blue { 0xff0000ff };

// A button size, its padding and the side of a square image, with the rectangle its opaque ink
// must cover exactly.
struct FitCase
{
    int width, height;
    float padding, imageSide;
    juce::Rectangle<int> expected;
};

// The padding comes off the shorter side, and the square is centred with offsets rounded down. For
// 50 x 27 with padding 6: 27 - 6 = 21, x = (50 - 21) / 2 = 14.5 gives 14, y = (27 - 21) / 2 = 3.
// For 64 x 30 with padding 9: side 21, x 21.5 gives 21, y 4.5 gives 4. The image side changes only
// the scaling, never the rectangle.
const FitCase fitCases[] = {
    { 40, 40, 7.0f, 100.0f, { 3, 3, 33, 33 } },
    { 50, 27, 6.0f, 192.0f, { 14, 3, 21, 21 } },
    { 40, 33, 0.0f, 192.0f, { 3, 0, 33, 33 } },
    { 64, 30, 9.0f, 700.0f, { 21, 4, 21, 21 } },
};

// Red for normal, green for over, blue for down.
void setSquares(juce::RescaleImageButton& button, float side)
{
    const auto normal = square(side, red), over = square(side, green), down = square(side, blue);
    button.setDrawables(normal.get(), over.get(), down.get());
}

// The off face is red and the on face blue; both are assigned straight into the look-and-feel
// members that paint them.
void setFaces(juce::ToggleDrawableButton& button, float side)
{
    button.buttonLookAndFeel.offDrawable = square(side, red);
    button.buttonLookAndFeel.onDrawable = square(side, blue);
}

// The ink of an opaque icon, ignoring the faint fringe of the resampling.
juce::Rectangle<int> solidInk(const juce::Image& image)
{
    // The threshold 127 leaves out pixels of half opacity or less.
    return widgettest::inkBounds(image, 127);
}
} // namespace

TEST(IconButtons, AnOpaqueIconFillsItsFittedRectangleExactly)
{
    for (const auto& c : fitCases)
    {
        // Names the case in every failure, since one loop runs all four.
        SCOPED_TRACE(juce::String(c.width) + "x" + juce::String(c.height) + " padding " + juce::String(c.padding));

        juce::RescaleImageButton rescale;
        rescale.buttonLookAndFeel.padding = c.padding;
        rescale.setSize(c.width, c.height);
        // The drawables may go right after the call; the button keeps its images.
        setSquares(rescale, c.imageSide);
        EXPECT_EQ(solidInk(widgettest::render(rescale)), c.expected);

        juce::ToggleDrawableButton toggle;
        toggle.buttonLookAndFeel.padding = c.padding;
        toggle.setSize(c.width, c.height);
        setFaces(toggle, c.imageSide);
        // The toggle button must fit its face into exactly the same rectangle as the rescale
        // button.
        EXPECT_EQ(solidInk(widgettest::render(toggle)), c.expected);
    }
}

TEST(IconButtons, FittingKeepsProportionsAndCentres)
{
    // A 200 x 100 image in a 40 x 40 button.
    EXPECT_EQ(IconImage::fit(40, 40, 0.0f, 200.0f, 100.0f), juce::Rectangle<int>(0, 10, 40, 20));
    // Nothing to draw: a button not larger than its padding, an image under one unit.
    EXPECT_TRUE(IconImage::fit(7, 40, 7.0f, 100.0f, 100.0f).isEmpty());
    EXPECT_TRUE(IconImage::fit(40, 40, 0.0f, 0.5f, 100.0f).isEmpty());
    // A 0 x 0 button has no room at all.
    EXPECT_TRUE(IconImage::fit(0, 0, 0.0f, 100.0f, 100.0f).isEmpty());
    // A 100 x 300 image in a one-pixel-high button scales by 1/300, to about 0.33 x 1, which is
    // under one unit wide and so empty.
    EXPECT_TRUE(IconImage::fit(400, 1, 0.0f, 100.0f, 300.0f).isEmpty());
}

TEST(RescaleImageButton, ShowsTheImageOfItsStateAndDimsOnlyWhenDisabled)
{
    juce::Component panel;
    juce::RescaleImageButton button;
    panel.addAndMakeVisible(button);
    panel.setSize(40, 40);
    button.setSize(40, 40);
    setSquares(button, 100.0f);

    // Each case sets a mouse state, the toggle, the button's and the panel's enablement, and gives
    // the expected opaque colour and alpha of the centre pixel.
    const struct
    {
        const char* name;
        juce::Button::ButtonState state;
        bool toggled, enabled, panelEnabled;
        juce::Colour colour;
        int alpha;
    } cases[] = {
        { "normal", juce::Button::buttonNormal, false, true, true, red, 255 },
        { "over", juce::Button::buttonOver, false, true, true, green, 255 },
        { "down", juce::Button::buttonDown, false, true, true, blue, 255 },
        { "toggled on", juce::Button::buttonNormal, true, true, true, blue, 255 },
        { "disabled", juce::Button::buttonNormal, false, false, true, red, 128 },
        { "in a disabled panel", juce::Button::buttonNormal, false, true, false, red, 128 },
    };

    std::vector<juce::Image> shots;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The same button runs every case, so each case sets all four inputs to undo the one
        // before.
        button.setEnabled(c.enabled);
        // The panel case leaves the button itself enabled; it must still dim at alpha 128 because
        // its parent is disabled.
        panel.setEnabled(c.panelEnabled);
        button.setToggleState(c.toggled, juce::dontSendNotification);
        button.setState(c.state);

        const auto image = widgettest::render(button);
        const auto centre = at(image, 20, 20);
        // Colour and opacity are checked apart: the colour with its alpha forced to 255, the alpha
        // within 2.
        EXPECT_EQ(centre.withAlpha((juce::uint8) 255), c.colour);
        EXPECT_NEAR(centre.getAlpha(), c.alpha, 2);
        shots.push_back(image);
    }
    // The images of all cases are saved together under the button's name.
    widgettest::saveScreenshot("RescaleImageButton", shots);
}

TEST(RescaleImageButton, WithoutImagesDrawsNothingYetTakesClicksEverywhere)
{
    juce::RescaleImageButton button;
    juce::Component& area = button;
    button.setSize(40, 40);
    EXPECT_EQ(widgettest::maxAlpha(widgettest::render(button)), 0);
    // With no images and nothing painted, the corner still reports a hit.
    EXPECT_TRUE(area.hitTest(0, 0));

    // A small icon leaves the corners transparent; they still react.
    button.buttonLookAndFeel.padding = 20.0f;
    setSquares(button, 100.0f);
    EXPECT_EQ(widgettest::maxAlpha(widgettest::render(button)), 255);
    EXPECT_TRUE(area.hitTest(0, 0));
    EXPECT_TRUE(area.hitTest(39, 39));
}

TEST(RescaleImageButton, DrawsNothingWhereThereIsNothingToFit)
{
    const struct
    {
        const char* name;
        int width, height;
        float padding, imageSide;
    } cases[] = {
        { "no larger than its padding", 7, 40, 7.0f, 100.0f },
        { "empty button", 0, 0, 0.0f, 100.0f },
        { "icon under one unit", 40, 40, 0.0f, 0.5f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        juce::RescaleImageButton button;
        button.buttonLookAndFeel.padding = c.padding;
        button.setSize(c.width, c.height);
        setSquares(button, c.imageSide);
        // A fixed 40 x 40 canvas, so the 0 x 0 button still leaves pixels to inspect.
        juce::Image image(juce::Image::ARGB, 40, 40, true, juce::SoftwareImageType());
        juce::Graphics g(image);
        button.paintEntireComponent(g, false);
        EXPECT_EQ(widgettest::maxAlpha(image), 0);
    }
}

TEST(RescaleImageButton, DrawsTheStateImageItselfWithoutDownSampling)
{
    juce::RescaleImageButton button;
    button.buttonLookAndFeel.padding = 7.0f;
    // With down-sampling off, the ink must match the first fit case, (3, 3, 33, 33).
    button.buttonLookAndFeel.useDownSampling = false;
    button.setSize(40, 40);
    setSquares(button, 100.0f);
    EXPECT_EQ(solidInk(widgettest::render(button)), juce::Rectangle<int>(3, 3, 33, 33));
}

TEST(ToggleDrawableButton, ShowsTheFaceOfItsStateAtTheOpacityOfItsMouseState)
{
    juce::Component panel;
    juce::ToggleDrawableButton button;
    panel.addAndMakeVisible(button);
    panel.setSize(40, 40);
    button.setSize(40, 40);
    setFaces(button, 192.0f);

    const struct
    {
        const char* name;
        juce::Button::ButtonState state;
        bool toggled, enabled, panelEnabled;
        juce::Colour colour;
        // Expected opacity of the centre pixel for each case.
        int alpha;
    } cases[] = {
        { "off", juce::Button::buttonNormal, false, true, true, red, 255 },
        { "on", juce::Button::buttonNormal, true, true, true, blue, 255 },
        { "over", juce::Button::buttonOver, false, true, true, red, 230 },
        { "pressed", juce::Button::buttonDown, true, true, true, blue, 204 },
        { "disabled", juce::Button::buttonNormal, true, false, true, blue, 128 },
        { "in a disabled panel", juce::Button::buttonNormal, false, true, false, red, 128 },
    };

    std::vector<juce::Image> shots;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        button.setEnabled(c.enabled);
        panel.setEnabled(c.panelEnabled);
        button.setToggleState(c.toggled, juce::dontSendNotification);
        button.setState(c.state);

        const auto image = widgettest::render(button);
        const auto centre = at(image, 20, 20);
        EXPECT_EQ(centre.withAlpha((juce::uint8) 255), c.colour);
        EXPECT_NEAR(centre.getAlpha(), c.alpha, 2);
        shots.push_back(image);
    }

    // The header's bypass switch with its icons: the face stays inside its
    // 21 x 21 square at (14, 3).
    button.setEnabled(true);
    panel.setEnabled(true);
    button.setState(juce::Button::buttonNormal);
    // 50 x 27 with padding 6 is the second fit case, which gives the 21 x 21 square at (14, 3).
    button.setSize(50, 27);
    button.buttonLookAndFeel.padding = 6.0f;
    button.buttonLookAndFeel.offDrawable
        = juce::Drawable::createFromImageData(BinaryData::bypass_off_svg, BinaryData::bypass_off_svgSize);
    button.buttonLookAndFeel.onDrawable
        = juce::Drawable::createFromImageData(BinaryData::bypass_on_svg, BinaryData::bypass_on_svgSize);
    for (const bool on : { false, true })
    {
        button.setToggleState(on, juce::dontSendNotification);
        const auto image = widgettest::render(button);
        const auto ink = widgettest::inkBounds(image);
        EXPECT_FALSE(ink.isEmpty());
        // The ink must be non-empty and lie wholly within the fitted square for both faces.
        EXPECT_TRUE(juce::Rectangle<int>(14, 3, 21, 21).contains(ink)) << ink.toString();
        shots.push_back(image);
    }
    widgettest::saveScreenshot("ToggleDrawableButton", shots);
}

TEST(ToggleDrawableButton, AReplacedFaceIsDrawnAtTheNextPaint)
{
    juce::ToggleDrawableButton button;
    button.setSize(40, 40);
    setFaces(button, 100.0f);
    // Replaces the off face after it was set; the button is untoggled, so the next render must
    // show the new green one.
    button.buttonLookAndFeel.offDrawable = square(100.0f, green);
    EXPECT_EQ(at(widgettest::render(button), 20, 20), green);
}

TEST(ToggleDrawableButton, DrawsNothingWithoutAFaceOrRoomForIt)
{
    const struct
    {
        const char* name;
        int width, height;
        float padding;
        bool withFaces;
        float side;
    } cases[] = {
        { "no faces", 40, 40, 0.0f, false, 100.0f },
        { "no larger than its padding", 40, 6, 6.0f, true, 100.0f },
        { "face under one unit", 40, 40, 0.0f, true, 0.5f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        juce::ToggleDrawableButton button;
        button.buttonLookAndFeel.padding = c.padding;
        button.setSize(c.width, c.height);
        if (c.withFaces)
            setFaces(button, c.side);
        EXPECT_EQ(widgettest::maxAlpha(widgettest::render(button)), 0);
    }
}

TEST(TitledIconButtons, PutTheCaptionAboveTheButton)
{
    juce::TitledRescaleImageButton rescale;
    juce::TitledToggleDrawableButton toggle;
    rescale.setSize(60, 50);
    toggle.setSize(60, 50);

    // In a 60 x 50 titled button the caption takes the top 15 rows and the button the 32 rows from
    // y 18, leaving a gap of 3.
    EXPECT_EQ(rescale.label.getBounds(), juce::Rectangle<int>(0, 0, 60, 15));
    EXPECT_EQ(rescale.button.getBounds(), juce::Rectangle<int>(0, 18, 60, 32));
    EXPECT_EQ(toggle.label.getBounds(), juce::Rectangle<int>(0, 0, 60, 15));
    EXPECT_EQ(toggle.button.getBounds(), juce::Rectangle<int>(0, 18, 60, 32));
    // The button lies above its caption.
    EXPECT_GT(rescale.getIndexOfChildComponent(&rescale.button), rescale.getIndexOfChildComponent(&rescale.label));
    EXPECT_GT(toggle.getIndexOfChildComponent(&toggle.button), toggle.getIndexOfChildComponent(&toggle.label));

    // The header's reset button with its icons, one colour per state.
    widgettest::ScopedDefaultLookAndFeel lookAndFeel;
    rescale.label.setText("Reset", juce::dontSendNotification);
    rescale.button.buttonLookAndFeel.padding = 7.0f;
    const auto normal
        = juce::Drawable::createFromImageData(BinaryData::reset_normal_svg, BinaryData::reset_normal_svgSize);
    const auto over = juce::Drawable::createFromImageData(BinaryData::reset_over_svg, BinaryData::reset_over_svgSize);
    const auto down = juce::Drawable::createFromImageData(BinaryData::reset_down_svg, BinaryData::reset_down_svgSize);
    rescale.button.setDrawables(normal.get(), over.get(), down.get());
    std::vector<juce::Image> shots;
    // Each state of the reset button with a colour that must appear, exactly, in at least one
    // pixel of its icon.
    const std::pair<juce::Button::ButtonState, juce::uint32> states[] = {
        { juce::Button::buttonNormal, 0xffc8c8c8 },
        { juce::Button::buttonOver, 0xff00ffff },
        { juce::Button::buttonDown, 0xffffffff },
    };
    for (const auto& [state, colour] : states)
    {
        rescale.button.setState(state);
        const auto icon = widgettest::render(rescale.button);
        // The 32-high button less padding 7 leaves a 25 x 25 square at (17, 3).
        const auto ink = widgettest::inkBounds(icon, 200);
        EXPECT_TRUE(juce::Rectangle<int>(17, 3, 25, 25).contains(ink)) << ink.toString();
        bool found = false;
        // The search stops at the first exact match.
        for (int y = 0; y < icon.getHeight() && ! found; ++y)
            for (int x = 0; x < icon.getWidth() && ! found; ++x)
                found = icon.getPixelAt(x, y) == juce::Colour(colour);
        EXPECT_TRUE(found) << juce::String::toHexString((int) colour);
        // The screenshot shows the whole titled button, caption included.
        shots.push_back(widgettest::render(rescale));
    }
    widgettest::saveScreenshot("TitledRescaleImageButton", shots);
}
