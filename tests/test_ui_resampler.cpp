// The image resampler used for the module icons: formats and sizes, exactness on
// flat areas, proper averaging when shrinking, and clean edges on transparency.

#include "test_ui_support.h"
#include "ui/kit/ImageResampler.h"

#include <gtest/gtest.h>

namespace
{
// Builds a uniform image. The constructor is called with false, so its pixels start undefined, and
// clearing the full bounds is what gives every pixel the colour.
juce::Image filled(juce::Image::PixelFormat format, int width, int height, juce::Colour colour)
{
    juce::Image image(format, width, height, false);
    image.clear(image.getBounds(), colour);
    return image;
}

// The raw bytes of a pixel, as the framework stores it (premultiplied for ARGB).
std::vector<uint8_t> bytesAt(const juce::Image& image, int x, int y)
{
    // Reads through BitmapData rather than getPixelAt so that comparisons see the stored bytes:
    // premultiplied for ARGB, and one pixelStride's worth per pixel, so the vector's length also
    // follows the format.
    const juce::Image::BitmapData data(image, juce::Image::BitmapData::readOnly);
    const auto* p = data.getPixelPointer(x, y);
    return { p, p + data.pixelStride };
}

// Every format is paired with every size change. The changes are an exact third (105 to 35), an
// enlargement (105 to 140), an uneven ratio (105 to 52), one axis shrinking while the other grows
// (64x16 to 7x30), and a collapse to a single pixel (3x3 to 1x1).
const juce::Image::PixelFormat formats[] = { juce::Image::ARGB, juce::Image::RGB, juce::Image::SingleChannel };
const juce::Point<int> sizeChanges[][2] = {
    { { 105, 105 }, { 35, 35 } }, { { 105, 105 }, { 140, 140 } }, { { 105, 105 }, { 52, 52 } },
    { { 64, 16 }, { 7, 30 } },    { { 3, 3 }, { 1, 1 } },
};
} // namespace

TEST(UiResampler, KeepsTheFormatAndMakesTheRequestedSize)
{
    for (const auto format : formats)
        for (const auto& change : sizeChanges)
        {
            const auto source = filled(format, change[0].x, change[0].y, juce::Colours::orange);
            const auto result = ImageResampler::resample(source, change[1].x, change[1].y);
            ASSERT_TRUE(result.isValid());
            EXPECT_EQ(result.getFormat(), format);
            EXPECT_EQ(result.getBounds(), juce::Rectangle<int>(change[1].x, change[1].y));
            // The result must own its own pixel buffer rather than share the source's.
            EXPECT_NE(result.getPixelData(), source.getPixelData());
        }
}

// A null source, a zero width or a negative height each give an invalid image rather than a
// clamped or empty one.
TEST(UiResampler, NullForNothingToResample)
{
    const auto source = filled(juce::Image::ARGB, 10, 10, juce::Colours::white);
    EXPECT_FALSE(ImageResampler::resample({}, 10, 10).isValid());
    EXPECT_FALSE(ImageResampler::resample(source, 0, 10).isValid());
    EXPECT_FALSE(ImageResampler::resample(source, 10, -1).isValid());
}

TEST(UiResampler, UniformImagesStayExactlyUniform)
{
    // A translucent colour checks premultiplied channels, whose ringing filter weights must sum to one.
    const juce::Colour colour(0x9a3c8ff0);
    for (const auto format : formats)
        for (const auto& change : sizeChanges)
        {
            const auto source = filled(format, change[0].x, change[0].y, colour);
            // The reference is the source's first pixel in stored bytes, so any rounding drift in
            // any channel of any output pixel fails. ASSERT_EQ stops at the first pixel that
            // differs, so one bad image does not flood the log.
            const auto expected = bytesAt(source, 0, 0);
            const auto result = ImageResampler::resample(source, change[1].x, change[1].y);
            for (int y = 0; y < result.getHeight(); ++y)
                for (int x = 0; x < result.getWidth(); ++x)
                    ASSERT_EQ(bytesAt(result, x, y), expected) << "format " << format << " at " << x << "," << y;
        }
}

TEST(UiResampler, CheckerboardHalvesToMidGrey)
{
    for (const auto format : formats)
    {
        // Pixels alternate by the parity of x + y between opaque white and fully transparent
        // black, so every neighbourhood holds equal parts of bytes 255 and 0.
        juce::Image board(format, 64, 64, false);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                board.setPixelAt(x, y, ((x + y) & 1) != 0 ? juce::Colours::white : juce::Colour(0x00000000));

        // Halving mixes those equal parts, so every stored byte, colour and alpha alike, must land
        // within one of 127.5, that is 127 or 128.
        const auto half = ImageResampler::resample(board, 32, 32);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                for (const auto byte : bytesAt(half, x, y))
                    ASSERT_NEAR(byte, 127.5, 1.0) << "format " << format << " at " << x << "," << y;
    }
}

TEST(UiResampler, NoDarkFringeAtTransparentEdges)
{
    // A cyan disc on transparency: every covered pixel keeps the disc's colour.
    juce::Image icon(juce::Image::ARGB, 105, 105, true);
    {
        juce::Graphics g(icon);
        g.setColour(juce::Colour(0xff00ffff));
        g.fillEllipse(10.0f, 10.0f, 85.0f, 85.0f);
    }

    // The disc is shrunk by a third, shrunk by about half and enlarged, matching the ARGB size
    // changes above.
    for (const int side : { 35, 52, 140 })
    {
        const auto result = ImageResampler::resample(icon, side, side);
        int edgePixels = 0;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
            {
                const auto pixel = result.getPixelAt(x, y);
                // Fully transparent pixels carry no colour to check.
                if (pixel.getAlpha() == 0)
                    continue;
                edgePixels += pixel.getAlpha() < 255 ? 1 : 0;
                // getPixelAt returns unpremultiplied colour. If transparent black were blended
                // into edge pixels, their green and blue would drop below 250.
                ASSERT_EQ(pixel.getRed(), 0) << side << " at " << x << "," << y;
                ASSERT_GE(pixel.getGreen(), 250)
                    << side << " at " << x << "," << y << " alpha " << (int) pixel.getAlpha();
                ASSERT_GE(pixel.getBlue(), 250) << side << " at " << x << "," << y;
            }
        // Requires more partly covered pixels than the side length, so the colour checks really
        // run on a soft edge and do not pass on a hard-edged result.
        EXPECT_GT(edgePixels, side) << side;
    }
}
