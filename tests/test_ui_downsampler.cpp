// The image down-sampler: the pixel scale it works for (desktop scale, component
// transforms, the display under the component, clamped to [1, 4]), its chain of
// halvings, and the images it returns.

#include "test_ui_support.h"
#include "ui/kit/ImageDownSampler.h"
#include "ui/kit/PixelScale.h"

#include <gtest/gtest.h>

namespace
{
juce::Displays::Display display(juce::Rectangle<int> area, double scale)
{
    // The whole and usable areas are the same rectangle, so only position and scale matter to the
    // lookups.
    juce::Displays::Display d;
    d.totalArea = area;
    d.userArea = area;
    d.scale = scale;
    return d;
}

juce::Image filled(int width, int height, juce::Colour colour)
{
    juce::Image image(juce::Image::ARGB, width, height, false);
    // Fills every pixel, so the image's uninitialised contents never show.
    image.clear(image.getBounds(), colour);
    return image;
}

// The framework scales a host window on the desktop by the global scale factor;
// a transform on the top-level component stands in for that here.
struct EditorStandIn
{
    // child sits inside window, so its transform to the screen includes the window's scale.
    juce::Component window, child;

    EditorStandIn(float globalScale, juce::Point<int> position)
    {
        juce::Desktop::getInstance().setGlobalScaleFactor(globalScale);
        window.setBounds(position.x, position.y, 400, 300);
        window.setTransform(juce::AffineTransform::scale(globalScale));
        window.addAndMakeVisible(child);
        child.setBounds(10, 10, 50, 50);
    }

    ~EditorStandIn() { juce::Desktop::getInstance().setGlobalScaleFactor(1.0f); }
};
} // namespace

TEST(UiPixelScale, DisplayUnderAPoint)
{
    const PixelScale::DisplayList displays { display({ 0, 0, 1000, 800 }, 1.0), display({ 1000, 0, 1000, 800 }, 2.0),
                                             display({ 0, 800, 1000, 800 }, 1.5) };
    // Display centres are (500, 400), (1500, 400) and (500, 1200): (2300, 400) is 800 from the
    // second, the nearest; (-50, 1500) is nearest the third; (1000, 800) lies on none, since right
    // and bottom edges are excluded, and is about 640 from all three.
    const struct
    {
        juce::Point<int> point;
        double scale;
    } cases[] = {
        { { 500, 400 }, 1.0 },  { { 1000, 10 }, 2.0 },  // left edge belongs to the display
        { { 999, 799 }, 1.0 },                          // right and bottom edges do not
        { { 2300, 400 }, 2.0 },                         // off every display: nearest centre
        { { -50, 1500 }, 1.5 }, { { 1000, 800 }, 1.5 }, // inside none, equally near all three centres: the last wins
    };

    for (const auto& c : cases)
    {
        const auto found = PixelScale::displayScaleAt(c.point, displays);
        ASSERT_TRUE(found.has_value()) << c.point.toString();
        EXPECT_EQ(*found, c.scale) << c.point.toString();
    }

    // An empty display list yields no scale at all rather than a default.
    EXPECT_FALSE(PixelScale::displayScaleAt({ 0, 0 }, {}).has_value());
}

TEST(UiPixelScale, ClampedScaleOfComponents)
{
    const struct
    {
        const char* what;
        float globalScale;
        double displayScale;
        juce::Point<int> windowPosition;
        // Expected is global scale times display scale, clamped to 1 to 4: 1.5 times 2 gives 3, 2
        // times 3 gives 6 and is lowered to 4, 0.8 times 1 is raised to 1.
        float expected;
    } cases[] = {
        { "100 % on a display of scale 2", 1.0f, 2.0, { 100, 100 }, 2.0f },
        { "80 % on a display of scale 1 is raised to 1", 0.8f, 1.0, { 100, 100 }, 1.0f },
        { "150 % on a display of scale 2", 1.5f, 2.0, { 100, 100 }, 3.0f },
        { "200 % on a display of scale 3 is lowered to 4", 2.0f, 3.0, { 100, 100 }, 4.0f },
        { "off every display takes the nearest", 1.0f, 1.25, { 5000, 5000 }, 1.25f },
    };

    for (const auto& c : cases)
    {
        // A fresh list per case: the display at (-3000, -3000) is never nearest, and the second
        // covers the window at (100, 100) with the case's scale; for the window at (5000, 5000)
        // its centre (1000, 600) is still nearer than (-2500, -2600).
        const PixelScale::ScopedDisplayList displays(PixelScale::DisplayList {
            display({ -3000, -3000, 1000, 800 }, 1.0), display({ 0, 0, 2000, 1200 }, c.displayScale) });
        // Declared after the display list, so it is destroyed first and restores the global scale
        // while the list is still in place.
        EditorStandIn editor(c.globalScale, c.windowPosition);
        EXPECT_FLOAT_EQ(ImageDownSampler::clampedPixelScale(&editor.child), c.expected) << c.what;
    }

    // Without a component only the desktop scale counts.
    const PixelScale::ScopedDisplayList displays(PixelScale::DisplayList { display({ 0, 0, 2000, 1200 }, 2.0) });
    juce::Desktop::getInstance().setGlobalScaleFactor(1.5f);
    // The display's scale of 2 plays no part here; only the desktop's 1.5 counts.
    EXPECT_FLOAT_EQ(ImageDownSampler::clampedPixelScale(nullptr), 1.5f);
    juce::Desktop::getInstance().setGlobalScaleFactor(1.0f);
    // With no display at all the display factor is left out.
    const PixelScale::ScopedDisplayList none(PixelScale::DisplayList {});
    EditorStandIn editor(1.0f, { 0, 0 });
    EXPECT_FLOAT_EQ(ImageDownSampler::clampedPixelScale(&editor.child), 1.0f);
}

// Each axis halves by integer division until it is within twice the target, then the last step
// lands on the target: 900 goes 450, 225, 112, and 112 is within 132, so 66 follows. An axis
// already in range, like the 10 of 1000 by 10, reaches the target in the first step; smaller
// sources go up in one step, and a zero or negative target gives no steps.
TEST(UiDownSampler, HalvesUntilWithinTwiceTheTarget)
{
    using P = juce::Point<int>;
    const struct
    {
        P source, target;
        std::vector<P> steps;
    } cases[] = {
        { { 900, 900 }, { 66, 66 }, { { 450, 450 }, { 225, 225 }, { 112, 112 }, { 66, 66 } } },
        { { 1000, 10 }, { 100, 100 }, { { 500, 100 }, { 250, 100 }, { 125, 100 }, { 100, 100 } } },
        { { 132, 132 }, { 66, 66 }, { { 66, 66 } } },
        { { 33, 33 }, { 66, 66 }, { { 66, 66 } } },
        { { 66, 66 }, { 66, 66 }, { { 66, 66 } } },
        { { 100, 100 }, { 20, 0 }, {} },
        { { 100, 100 }, { 20, -3 }, {} },
    };

    for (const auto& c : cases)
        EXPECT_EQ(ImageDownSampler::rescaleSteps(c.source, c.target), c.steps) << c.source.toString();
}

TEST(UiDownSampler, ResultCoversTheScreenPixelsOfItsRectangle)
{
    const PixelScale::ScopedDisplayList displays(PixelScale::DisplayList { display({ 0, 0, 2000, 1200 }, 2.0) });
    EditorStandIn editor(1.0f, { 100, 100 });
    const auto colour = juce::Colour(0xff20c0e0);
    const auto source = filled(900, 900, colour);

    // At display scale 2 and desktop scale 1 a 33 by 33 rectangle covers 66 by 66 screen pixels,
    // which is the size of the returned image.
    const auto result = ImageDownSampler::downsample(&source, 33, 33, &editor.child);
    ASSERT_TRUE(result.isValid());
    EXPECT_EQ(result.getWidth(), 66);
    EXPECT_EQ(result.getHeight(), 66);
    EXPECT_EQ(result.getFormat(), juce::Image::ARGB);
    EXPECT_EQ(result.getPixelAt(33, 33), colour);

    const auto wide = filled(1000, 10, colour);
    // Without a component only the desktop factor of 1 applies, and the 1000 by 10 source is
    // stretched to the full square, not kept at its aspect ratio.
    const auto square = ImageDownSampler::downsample(&wide, 100, 100, nullptr);
    EXPECT_EQ(square.getBounds(), juce::Rectangle<int>(100, 100));
}

TEST(UiDownSampler, SameSizeGivesASeparateCopy)
{
    auto source = filled(40, 30, juce::Colour(0xff336699));
    source.setPixelAt(3, 4, juce::Colours::white);

    auto result = ImageDownSampler::downsample(&source, 40, 30, nullptr);
    ASSERT_EQ(result.getBounds(), source.getBounds());
    // Different pixel data pointers show the result does not share the source's storage.
    EXPECT_NE(result.getPixelData(), source.getPixelData());
    EXPECT_EQ(result.getPixelAt(3, 4), juce::Colours::white);
    EXPECT_EQ(result.getPixelAt(5, 5), juce::Colour(0xff336699));

    // Writing into the result must leave the source as it was.
    result.setPixelAt(5, 5, juce::Colours::red);
    EXPECT_EQ(source.getPixelAt(5, 5), juce::Colour(0xff336699));
}

TEST(UiDownSampler, NothingToDrawGivesANullImage)
{
    const auto source = filled(100, 100, juce::Colours::white);
    const juce::Image nullImage;
    const struct
    {
        const char* what;
        const juce::Image* source;
        int width, height;
    } cases[] = {
        { "no source", nullptr, 20, 20 },
        { "null source", &nullImage, 20, 20 },
        { "zero width", &source, 0, 20 },
        { "negative height", &source, 20, -3 },
    };

    // Each case must yield an invalid image: no source, a null source, or a target side that is
    // zero or negative.
    for (const auto& c : cases)
        EXPECT_FALSE(ImageDownSampler::downsample(c.source, c.width, c.height, nullptr).isValid()) << c.what;
}
