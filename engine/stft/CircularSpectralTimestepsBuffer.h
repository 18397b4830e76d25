#pragma once

#include <span>
#include <vector>

// One channel's spectrum in polar form: numBins magnitudes and phases (radians,
// as atan2 gives them).
template <typename T>
struct SpectralTimestep
{
    std::vector<T> magnitudes;
    std::vector<T> phases;
    int numBins = 0;
};

// Ring of the latest analysis frames in polar form: a fixed number of rows
// (time steps), each holding one SpectralTimestep per channel. Row writeIndex
// holds the newest frame; rows not yet written hold zeros.
template <typename T>
class CircularSpectralTimestepsBuffer
{
public:
    // numTimesteps rows of numChannels empty entries; writeIndex 0, so the first
    // frame written lands in row 1 (row 0 when there is one row).
    CircularSpectralTimestepsBuffer(int numTimesteps, int numChannels);

    // Resizes every entry to numBins magnitudes and phases, keeping existing
    // values and zeroing new ones.
    void setNumBins(int numBins);

    // Advances writeIndex (wrapping to 0) and stores, for every channel and bin
    // of that row, the magnitude and phase of the interleaved complex spectrum
    // spectra[c] (real part of bin k at 2k, imaginary part at 2k + 1).
    void pushSpectra(const std::vector<std::vector<T>>& spectra);

    // Row of the time step `age` frames older than the newest, 0 <= age < row count.
    int rowIndex(int age) const noexcept;

    // Channel mean of the newest row's magnitudes, bins 0 .. out.size() - 1
    // (channels summed in order, then divided by their count).
    void newestMeanMagnitudes(std::span<T> out) const noexcept;

    int numChannels = 0;
    std::vector<std::vector<SpectralTimestep<T>>> timesteps;
    int writeIndex = 0;
};
