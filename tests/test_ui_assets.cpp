// The embedded fonts, pictures and icons decode from memory in the formats and
// sizes the editor relies on.

#include "test_ui_support.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

namespace
{
struct Asset
{
    const char* name;
    const char* data;
    int size;
};

// Reads one pixel as a juce::Colour; expectInkColour compares its red, green and blue channels
// directly with the expected colour.
juce::Colour unpremultipliedAt(const juce::Image& image, int x, int y)
{
    return image.getPixelAt(x, y);
}

// Every pixel that is at least half covered has the given colour, give or take rounding.
void expectInkColour(const juce::Image& image, juce::Colour colour, const char* name)
{
    // Counts the pixels that pass the alpha test, so an image that is almost blank still fails
    // below even though each of its few pixels matched.
    int inkPixels = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto pixel = unpremultipliedAt(image, x, y);
            // Pixels under half coverage are antialiased edges whose colour is blended with
            // transparency, so they are skipped rather than compared.
            if (pixel.getAlpha() < 128)
                continue;
            ++inkPixels;
            // A tolerance of 3 per channel absorbs rounding in stored edge pixels; ASSERT stops at
            // the first wrong pixel instead of logging every one.
            ASSERT_NEAR(pixel.getRed(), colour.getRed(), 3) << name << " at " << x << "," << y;
            ASSERT_NEAR(pixel.getGreen(), colour.getGreen(), 3) << name << " at " << x << "," << y;
            ASSERT_NEAR(pixel.getBlue(), colour.getBlue(), 3) << name << " at " << x << "," << y;
        }
    // Requires more inked pixels than the image is wide: the 200-wide freeze icon needs at least
    // 201 pixels at half coverage or more.
    EXPECT_GT(inkPixels, image.getWidth()) << name;
}

// Draws a drawable into an image the size of its own bounds, truncated to whole pixels, so a 192
// by 192 icon gives a 192 by 192 image with no scaling.
juce::Image renderAtOwnSize(const juce::Drawable& drawable)
{
    const auto bounds = drawable.getDrawableBounds();
    return uitest::draw((int) bounds.getWidth(), (int) bounds.getHeight(), [&](juce::Graphics& g) {
        drawable.drawWithin(g, { bounds.getWidth(), bounds.getHeight() }, juce::RectanglePlacement::centred, 1.0f);
    });
}
} // namespace

TEST(UiAssets, FontsDecodeToTheirFaces)
{
    // Each case pairs a font resource with the family and style names that the decoded typeface
    // must report.
    const struct
    {
        Asset font;
        const char* family;
        const char* style;
    } cases[] = {
        { { "Roboto", BinaryData::RobotoRegular_ttf, BinaryData::RobotoRegular_ttfSize }, "Roboto", "Regular" },
        { { "Montserrat", BinaryData::MontserratBold_ttf, BinaryData::MontserratBold_ttfSize }, "Montserrat", "Bold" },
    };

    for (const auto& c : cases)
    {
        // Builds the typeface straight from the embedded bytes; a null result means the data was
        // not taken as a font.
        const auto typeface = juce::Typeface::createSystemTypefaceFor(c.font.data, (size_t) c.font.size);
        ASSERT_NE(typeface, nullptr) << c.font.name;
        EXPECT_EQ(typeface->getName(), c.family);
        EXPECT_EQ(typeface->getStyle(), c.style);

        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        typeface->getGlyphPositions("Q", glyphs, offsets);
        // Exactly one glyph for the one character, checked before glyphs[0] is read.
        ASSERT_EQ(glyphs.size(), 1) << c.font.name;
        juce::Path outline;
        typeface->getOutlineForGlyph(glyphs[0], outline);
        // A non-empty outline shows the glyph has real contours rather than an empty placeholder.
        EXPECT_FALSE(outline.isEmpty()) << c.font.name;
    }
}

TEST(UiAssets, BackgroundIsABaselineJpeg2000By1125)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(BinaryData::background_jpg);
    const int size = BinaryData::background_jpgSize;
    // At least five bytes are needed for the signature and the first segment header read below.
    ASSERT_GT(size, 4);
    // Every JPEG starts with the start-of-image marker 0xff 0xd8.
    EXPECT_EQ(bytes[0], 0xff);
    EXPECT_EQ(bytes[1], 0xd8);

    // Walk the marker segments up to the start of the scan: baseline frames are SOF0.
    int frameMarker = 0;
    // Each step reads four bytes: the 0xff, the marker code and the two-byte segment length; the
    // loop ends at the first frame marker or when fewer than four bytes remain.
    for (int pos = 2; pos + 4 <= size && frameMarker == 0;)
    {
        ASSERT_EQ(bytes[pos], 0xff) << "marker expected at " << pos;
        const int marker = bytes[pos + 1];
        // Markers 0xc0 to 0xcf are frame headers except 0xc4, 0xc8 and 0xcc, which the JPEG
        // standard uses for Huffman tables, a reserved code and arithmetic-coding conditioning.
        if (marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc)
            frameMarker = marker;
        // The big-endian length counts its own two bytes but not the marker, so a segment at 2
        // with length 16 puts the next marker at 2 + 2 + 16 = 20.
        pos += 2 + ((bytes[pos + 2] << 8) | bytes[pos + 3]);
    }
    EXPECT_EQ(frameMarker, 0xc0);

    // Decoding checks the dimensions separately from the header walk.
    const auto image = juce::ImageCache::getFromMemory(bytes, size);
    EXPECT_EQ(image.getWidth(), 2000);
    EXPECT_EQ(image.getHeight(), 1125);
}

TEST(UiAssets, PicturesAreEightBitRgbaPngsOfTheirSizes)
{
    const struct
    {
        Asset picture;
        // The pictures are square, so side is both the expected width and height.
        int side;
    } cases[] = {
        { { "logo", BinaryData::quarvel_logo_png, BinaryData::quarvel_logo_pngSize }, 96 },
        { { "noise reduction", BinaryData::noise_reduction_icon_png, BinaryData::noise_reduction_icon_pngSize }, 105 },
        { { "dynamics", BinaryData::dynamics_icon_png, BinaryData::dynamics_icon_pngSize }, 105 },
        { { "spectral correction", BinaryData::spectral_correction_icon_png,
            BinaryData::spectral_correction_icon_pngSize },
          105 },
        { { "loudness", BinaryData::loudness_icon_png, BinaryData::loudness_icon_pngSize }, 105 },
    };

    for (const auto& c : cases)
    {
        const auto* bytes = reinterpret_cast<const uint8_t*>(c.picture.data);
        // The 8-byte PNG signature, the IHDR chunk's 4-byte length and 4-byte type, then 4 bytes
        // each of width and height put bit depth at offset 24 and colour type at 25; the size
        // check keeps both reads inside the data.
        ASSERT_GT(c.picture.size, 26) << c.picture.name;
        EXPECT_EQ(bytes[24], 8) << c.picture.name << ": bit depth";
        EXPECT_EQ(bytes[25], 6) << c.picture.name << ": colour type RGBA";

        const auto image = juce::ImageCache::getFromMemory(c.picture.data, c.picture.size);
        EXPECT_EQ(image.getFormat(), juce::Image::ARGB) << c.picture.name;
        EXPECT_EQ(image.getWidth(), c.side) << c.picture.name;
        EXPECT_EQ(image.getHeight(), c.side) << c.picture.name;
        // Round marks: transparent corners, opaque middle.
        EXPECT_EQ(image.getPixelAt(0, 0).getAlpha(), 0) << c.picture.name;
        // For side 105 integer division puts the middle at (52, 52).
        EXPECT_EQ(image.getPixelAt(c.side / 2, c.side / 2).getAlpha(), 255) << c.picture.name;
    }
}

TEST(UiAssets, VectorIconsSpanTheirViewBoxesInTheirColours)
{
    // Ink colours of the icons drawn in a fixed colour; black in the table marks icons whose
    // colour the panels replace.
    const juce::Colour grey(0xffc8c8c8), cyan(0xff00ffff), red(0xffff0000), white(0xffffffff);
    const struct
    {
        Asset icon;
        float side;
        juce::Colour colour;
    } cases[] = {
        { { "freeze", BinaryData::freeze_svg, BinaryData::freeze_svgSize }, 200, juce::Colours::black },
        { { "automatic mode", BinaryData::automatic_mode_svg, BinaryData::automatic_mode_svgSize },
          700,
          juce::Colours::black },
        { { "bypass off", BinaryData::bypass_off_svg, BinaryData::bypass_off_svgSize }, 192, cyan },
        { { "bypass on", BinaryData::bypass_on_svg, BinaryData::bypass_on_svgSize }, 192, red },
        { { "reset normal", BinaryData::reset_normal_svg, BinaryData::reset_normal_svgSize }, 100, grey },
        { { "reset over", BinaryData::reset_over_svg, BinaryData::reset_over_svgSize }, 100, cyan },
        { { "reset down", BinaryData::reset_down_svg, BinaryData::reset_down_svgSize }, 100, white },
    };

    for (const auto& c : cases)
    {
        const auto drawable = juce::Drawable::createFromImageData(c.icon.data, (size_t) c.icon.size);
        ASSERT_NE(drawable, nullptr) << c.icon.name;

        const auto bounds = drawable->getDrawableBounds();
        // Each edge of the drawable's bounds must lie within half a pixel of the square view box,
        // so the artwork reaches all four borders.
        EXPECT_NEAR(bounds.getX(), 0.0f, 0.5f) << c.icon.name;
        EXPECT_NEAR(bounds.getY(), 0.0f, 0.5f) << c.icon.name;
        EXPECT_NEAR(bounds.getRight(), c.side, 0.5f) << c.icon.name;
        EXPECT_NEAR(bounds.getBottom(), c.side, 0.5f) << c.icon.name;

        // The panels recolour the black icons; nothing of another colour may stay behind.
        if (c.colour == juce::Colours::black)
            drawable->replaceColour(juce::Colours::black, red);
        // Swapping black for red before rendering means any fill that replaceColour missed would
        // stay black and fail the colour check.
        const auto expected = c.colour == juce::Colours::black ? red : c.colour;
        expectInkColour(renderAtOwnSize(*drawable), expected, c.icon.name);
    }
}
