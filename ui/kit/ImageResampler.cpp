/*
 * Resizes an image with a separable Lanczos filter. For each axis an AxisFilter lists, per output
 * sample, the source samples that contribute and their normalised weights. resample first filters
 * every source row horizontally into a float buffer of source height by target width. It then
 * filters that buffer's columns vertically, rounds and clamps each channel to a byte, and for ARGB
 * caps every channel at alpha. Channels are read and written as raw bytes in the bitmap's own
 * order.
 */
#include "ui/kit/ImageResampler.h"

#include <cmath>
#include <vector>

namespace
{
constexpr double lobes = 3.0;

// The kernel is sinc(x) times sinc(x / 3) and is zero from 3 on; the near-zero branch returns the
// limit 1 instead of dividing by zero.
double lanczos(double x)
{
    x = std::abs(x);
    if (x < 1.0e-9)
        return 1.0;
    if (x >= lobes)
        return 0.0;
    const double px = juce::MathConstants<double>::pi * x;
    return lobes * std::sin(px) * std::sin(px / lobes) / (px * px);
}

// Mirrors an index that falls off either end of 0 .. length - 1 back into it, without
// repeating the edge sample, so that edges are not weighted more than their neighbours.
int reflect(int index, int length)
{
    // A single sample has nowhere to mirror to. For length 4 the period is 6, so -1 maps to 1, 4
    // to 2 and 5 to 1.
    if (length == 1)
        return 0;
    const int period = 2 * (length - 1);
    index %= period;
    if (index < 0)
        index += period;
    return index < length ? index : period - index;
}

// The source samples, with normalised weights, that make up each output sample of one axis.
struct AxisFilter
{
    struct Tap
    {
        int index;
        float weight;
    };

    std::vector<int> firstTap; // per output sample, into taps; one extra entry closes the last
    std::vector<Tap> taps;

    AxisFilter(int sourceLength, int targetLength)
    {
        const double ratio = (double) sourceLength / (double) targetLength;
        // When shrinking by ratio r, the kernel is stretched by r, so it reaches 3r source samples
        // and averages all that fold into one output; when enlarging, stretch stays 1.
        const double stretch = juce::jmax(1.0, ratio);
        const double radius = lobes * stretch;

        std::vector<double> weights;
        firstTap.reserve((size_t) targetLength + 1);
        for (int i = 0; i < targetLength; ++i)
        {
            firstTap.push_back((int) taps.size());
            // Output pixel centres are mapped into source coordinates. Shrinking 10 to 4 gives
            // ratio 2.5: output 0 centres at 0.75 and, with radius 7.5, uses source samples -6 to
            // 8, the out-of-range ones mirrored.
            const double centre = ((double) i + 0.5) * ratio - 0.5;
            const int from = (int) std::floor(centre - radius) + 1;
            const int to = (int) std::floor(centre + radius);

            double sum = 0.0;
            weights.clear();
            for (int j = from; j <= to; ++j)
            {
                weights.push_back(lanczos(((double) j - centre) / stretch));
                sum += weights.back();
            }

            for (int j = from; j <= to; ++j)
            {
                // Dividing by the sum makes the weights add up to 1, so a flat colour stays flat;
                // zero weights are dropped, and mirrored samples stay as separate taps of the same
                // index.
                const double weight = weights[(size_t) (j - from)] / sum;
                if (weight != 0.0)
                    taps.push_back({ reflect(j, sourceLength), (float) weight });
            }
        }
        // The closing entry lets output i read taps firstTap[i] up to firstTap[i + 1], including
        // the last output.
        firstTap.push_back((int) taps.size());
    }
};

uint8_t toByte(float value)
{
    // Overshoot from the negative lobes, such as 263.4 or -2.1, becomes 255 or 0.
    return (uint8_t) juce::jlimit(0, 255, (int) std::lround(value));
}
} // namespace

juce::Image ImageResampler::resample(const juce::Image& source, int width, int height)
{
    const auto format = source.getFormat();
    const bool knownFormat
        = format == juce::Image::ARGB || format == juce::Image::RGB || format == juce::Image::SingleChannel;
    if (! source.isValid() || ! knownFormat || width < 1 || height < 1)
        return {};

    const juce::Image::BitmapData in(source, juce::Image::BitmapData::readOnly);
    // Each of the pixelStride bytes of a pixel is filtered as its own channel.
    const int channels = in.pixelStride;
    const AxisFilter horizontal(in.width, width);
    const AxisFilter vertical(in.height, height);

    // Rows of the source filtered horizontally, in floats.
    std::vector<float> rows((size_t) in.height * (size_t) width * (size_t) channels);
    for (int y = 0; y < in.height; ++y)
    {
        const uint8_t* line = in.getLinePointer(y);
        float* out = rows.data() + (size_t) y * (size_t) width * (size_t) channels;

        for (int x = 0; x < width; ++x, out += channels)
            for (int t = horizontal.firstTap[(size_t) x]; t < horizontal.firstTap[(size_t) x + 1]; ++t)
            {
                const auto tap = horizontal.taps[(size_t) t];
                const uint8_t* pixel = line + (size_t) tap.index * (size_t) channels;
                for (int c = 0; c < channels; ++c)
                    out[c] += tap.weight * (float) pixel[c];
            }
    }

    juce::Image result(format, width, height, false);
    const juce::Image::BitmapData outData(result, juce::Image::BitmapData::writeOnly);
    std::vector<float> sample((size_t) channels);

    for (int y = 0; y < height; ++y)
    {
        uint8_t* line = outData.getLinePointer(y);

        for (int x = 0; x < width; ++x)
        {
            std::fill(sample.begin(), sample.end(), 0.0f);
            for (int t = vertical.firstTap[(size_t) y]; t < vertical.firstTap[(size_t) y + 1]; ++t)
            {
                const auto tap = vertical.taps[(size_t) t];
                // Each vertical tap reads one horizontally filtered row; keeping that row in
                // floats means the final byte conversion is the only rounding.
                const float* row = rows.data() + ((size_t) tap.index * (size_t) width + (size_t) x) * (size_t) channels;
                for (int c = 0; c < channels; ++c)
                    sample[(size_t) c] += tap.weight * row[c];
            }

            uint8_t* pixel = line + (size_t) x * (size_t) outData.pixelStride;
            for (int c = 0; c < channels; ++c)
                pixel[c] = toByte(sample[(size_t) c]);

            // The filter's negative lobes can push a colour above its alpha, which
            // is no valid premultiplied pixel.
            if (format == juce::Image::ARGB)
                for (int c = 0; c < channels; ++c)
                    pixel[c] = juce::jmin(pixel[c], pixel[juce::PixelARGB::indexA]);
        }
    }

    return result;
}
