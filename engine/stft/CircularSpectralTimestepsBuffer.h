#pragma once

#include <span>
#include <vector>

// What a ring keeps of each spectrum besides the magnitudes.
enum class SpectrumForm
{
    polar,      // the phases (radians, as atan2 gives them)
    magnitudes, // nothing else: for analysis that reads magnitudes only
    withComplex // the complex bins, so gains can scale them without phases
};

// One channel's spectrum: numBins magnitudes, and, by the ring's form, the
// phases or the complex bins (interleaved real and imaginary parts). The
// vector the form leaves out stays empty.
template <typename T>
struct SpectralTimestep
{
    std::vector<T> magnitudes;
    std::vector<T> phases;
    int numBins = 0;
    std::vector<T> bins;

    // Scales bin k by gain, in every part the ring keeps: in polar form the
    // magnitude alone, with complex bins the magnitude and the bin.
    void scale(size_t k, T gain) noexcept
    {
        magnitudes[k] *= gain;
        if (! bins.empty())
        {
            bins[2 * k] *= gain;
            bins[2 * k + 1] *= gain;
        }
    }
};

// Ring of the latest analysis frames: a fixed number of rows (time steps),
// each holding one SpectralTimestep per channel. Row writeIndex holds the
// newest frame; rows not yet written hold zeros.
template <typename T>
class CircularSpectralTimestepsBuffer
{
public:
    // numTimesteps rows of numChannels empty entries; writeIndex 0, so the first
    // frame written lands in row 1 (row 0 when there is one row).
    CircularSpectralTimestepsBuffer(int numTimesteps, int numChannels, SpectrumForm form = SpectrumForm::polar);

    // Resizes every entry to numBins magnitudes and the form's phases or
    // complex bins, keeping existing values and zeroing new ones.
    void setNumBins(int numBins);

    // Advances writeIndex (wrapping to 0) and stores, for every channel and bin
    // of that row, the magnitude of the interleaved complex spectrum spectra[c]
    // (real part of bin k at 2k, imaginary part at 2k + 1) and, by the form,
    // its phase or the bin itself.
    void pushSpectra(const std::vector<std::vector<T>>& spectra);

    // Row of the time step `age` frames older than the newest, 0 <= age < row count.
    int rowIndex(int age) const noexcept;

    // Channel mean of the newest row's magnitudes, bins 0 .. out.size() - 1
    // (channels summed in order, then divided by their count).
    void newestMeanMagnitudes(std::span<T> out) const noexcept;

    int numChannels = 0;
    SpectrumForm form = SpectrumForm::polar;
    std::vector<std::vector<SpectralTimestep<T>>> timesteps;
    int writeIndex = 0;
};
