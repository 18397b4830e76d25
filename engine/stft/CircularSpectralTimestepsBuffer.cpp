/*
 * Keeps a ring of per-channel spectra. setNumBins sizes each entry once for the form. pushSpectra
 * advances writeIndex and then overwrites that row from interleaved complex spectra. Readers
 * locate older rows through rowIndex or average the newest row across channels.
 */
#include "engine/stft/CircularSpectralTimestepsBuffer.h"

#include <algorithm>
#include <cmath>

#include <juce_core/juce_core.h>

template <typename T>
CircularSpectralTimestepsBuffer<T>::CircularSpectralTimestepsBuffer(int numTimesteps, int numChannelsToUse,
                                                                    SpectrumForm formToKeep)
    : numChannels(numChannelsToUse),
      form(formToKeep),
      timesteps((size_t) numTimesteps, std::vector<SpectralTimestep<T>>((size_t) numChannelsToUse))
{
}

template <typename T>
void CircularSpectralTimestepsBuffer<T>::setNumBins(int numBins)
{
    // With no rows or no channels there is nothing to size.
    if (timesteps.empty() || numChannels <= 0)
        return;

    for (auto& row : timesteps)
    {
        for (auto& step : row)
        {
            step.magnitudes.resize((size_t) numBins);
            if (form == SpectrumForm::polar)
                step.phases.resize((size_t) numBins);
            if (form == SpectrumForm::withComplex)
                step.bins.resize(2 * (size_t) numBins);
            step.numBins = numBins;
        }
    }
}

template <typename T>
void CircularSpectralTimestepsBuffer<T>::pushSpectra(const std::vector<std::vector<T>>& spectra)
{
    // Advancing before writing leaves writeIndex on the newest row once the push returns.
    if (++writeIndex == (int) timesteps.size())
        writeIndex = 0;

    auto& row = timesteps[(size_t) writeIndex];
    // Each channel's spectrum needs at least 2 * numBins values, since bin k reads indices 2k and
    // 2k + 1.
    jassert(spectra.size() >= row.size());

    for (size_t c = 0; c < row.size(); ++c)
    {
        auto& step = row[c];
        const auto* spectrum = spectra[c].data();

        for (int k = 0; k < step.numBins; ++k)
        {
            const T re = spectrum[2 * k];
            const T im = spectrum[2 * k + 1];
            step.magnitudes[(size_t) k] = std::sqrt(re * re + im * im);
        }

        if (form == SpectrumForm::polar)
            for (int k = 0; k < step.numBins; ++k)
                step.phases[(size_t) k] = std::atan2(spectrum[2 * k + 1], spectrum[2 * k]);

        if (form == SpectrumForm::withComplex)
            std::copy_n(spectrum, 2 * step.numBins, step.bins.begin());
    }
}

template <typename T>
int CircularSpectralTimestepsBuffer<T>::rowIndex(int age) const noexcept
{
    const int row = writeIndex - age;
    // With 8 rows, writeIndex 2 and age 5, row is -3 and wraps to 5.
    return row < 0 ? row + (int) timesteps.size() : row;
}

template <typename T>
void CircularSpectralTimestepsBuffer<T>::newestMeanMagnitudes(std::span<T> out) const noexcept
{
    // out may be no longer than numBins, since each of its indices reads every channel's
    // magnitudes.
    const auto& row = timesteps[(size_t) writeIndex];
    std::fill(out.begin(), out.end(), T(0));
    for (const auto& channel : row)
        for (size_t k = 0; k < out.size(); ++k)
            out[k] += channel.magnitudes[k];

    const auto channels = static_cast<T>(row.size());
    for (auto& magnitude : out)
        magnitude /= channels;
}

// Only the float version is built here, so other element types do not link.
template class CircularSpectralTimestepsBuffer<float>;
