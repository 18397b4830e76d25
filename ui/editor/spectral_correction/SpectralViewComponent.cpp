/*
 * Maps between the display axes and pixels. Each mapping reads the component's current size, and
 * the y mappings read the context's display range at the time of the call. So a change of size or
 * range moves later results without any notification.
 */
#include "ui/editor/spectral_correction/SpectralViewComponent.h"

#include <cmath>

namespace
{
// ln 2 in the single precision the mappings work in.
constexpr float logOfTwo = 0.6931472f;
} // namespace

SpectralViewComponent::SpectralViewComponent(AutoEQUIContext& contextToUse) : context(contextToUse)
{
}

float SpectralViewComponent::frequencyAtX(float x) const noexcept
{
    // Example: at width 860, x = 430 is 4.3 octaves up, 50 * 2^4.3, about 985 Hz.
    return minFrequency * std::exp((x / static_cast<float>(getWidth())) * octavesShown * logOfTwo);
}

float SpectralViewComponent::xOfFrequency(float frequency) const noexcept
{
    // The negated comparison also catches NaN, and isfinite catches infinity.
    if (! (frequency > 0.01f) || ! std::isfinite(frequency))
        return 0.0f;
    return static_cast<float>(getWidth()) * (std::log(frequency / minFrequency) / logOfTwo) / octavesShown;
}

float SpectralViewComponent::yOfDecibels(float decibels) const noexcept
{
    const auto height = static_cast<float>(getHeight());
    if (! std::isfinite(decibels))
        return height;
    const float minDb = context.displayMinGain;
    const float maxDb = context.displayMaxGain;
    // Example: a range of -12 to 12 dB and height 240 put 0 dB at 240 - 0.5 * 240 = 120.
    return height - ((decibels - minDb) / (maxDb - minDb)) * height;
}

float SpectralViewComponent::yOfGain(float gainFactor) const noexcept
{
    if (! (gainFactor > 0.0f))
        return static_cast<float>(getHeight());
    // A factor of 2 becomes about 6.02 dB.
    return yOfDecibels(20.0f * std::log10(gainFactor));
}
