#pragma once

#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include <juce_dsp/juce_dsp.h>

#include "engine/stft/RealFFT.h"

// Fills window with the square root of a periodic Hann window of window.size()
// points (window[0] = 0, window[size / 2] = 1) and returns the sum of its
// values, accumulated in single precision in index order.
float fillSquareRootHannWindow(std::vector<float>& window);

// Short-time Fourier analysis of a multichannel stream that arrives one sample
// at a time. Frames of fftSize samples overlap by a fixed fraction; each frame
// is windowed with a square-root Hann window, every channel is transformed with
// a real forward FFT, and the spectra of all channels go to onFrame.
//
// The owner pushes a block (pushBlock), or fills sampleFrame with one sample
// of every channel and passes its data to pushSingleSample. A frame that
// became full with one push is analysed at the next push, before that push's
// sample is stored. Every buffer is sized
// in prepare: pushing never allocates, and neither does calling onFrame as long
// as the callable fits std::function's local storage (a lambda capturing one
// pointer does).
//
// Spectrum layout handed to onFrame: spectra[c][2k] and spectra[c][2k + 1] are
// the real and imaginary parts of bin k (k < fftSize) of channel c, an
// unnormalised transform of the gain-scaled, windowed frame. Bins above
// fftSize / 2 mirror the lower ones. The buffers are the analyser's own: valid
// during the call only, usable as scratch, never to be resized.
template <typename T>
class STFTAnalyzer
{
public:
    static_assert(std::is_same_v<T, float>, "RealFFT transforms single-precision data");

    using Spectra = std::vector<std::vector<T>>;

    // fftSize a power of two, 0 <= overlap < 1 with fftSize * overlap a whole
    // number. Rebuilds the per-channel lists only when numChannels changes,
    // replaces the transform, recomputes window and gain, and primes the frame
    // with fftSize * overlap zero samples (no frame is produced while priming).
    // A callback already assigned is kept.
    void prepare(int newFftSize, float newOverlap, int newNumChannels);

    // sample points at numChannels values in channel order.
    void pushSingleSample(const T* sample);

    // Pushes the block sample by sample, channel c of the block into channel c
    // (over the channels both have), through sampleFrame.
    void pushBlock(const juce::dsp::AudioBlock<const T>& block);

    // Pushes numSamples samples of silence through sampleFrame.
    void pushSilence(int numSamples);

    // True when the last push filled a frame that is not analysed yet.
    bool frameComplete() const noexcept { return writePosition == fftSize; }

    // Analyses the frame that frameComplete reports, as the next push would
    // have done first; that push then only stores its sample.
    void completeFrame();

    // Factor applied to every sample entering a frame: 2 / sum of window, so a
    // sinusoid of amplitude A on a bin centre gives a magnitude of about A.
    T inputGain = T(1);
    int numChannels = -1;
    std::vector<std::vector<T>> frames;
    int fftSize = 0;
    float overlap = 0.0f;
    int hopSize = 0;
    int overlapSize = 0;
    int writePosition = 0;
    std::vector<T> window;
    std::vector<T> sampleFrame;
    Spectra spectra;
    std::unique_ptr<RealFFT> fft;
    std::function<void(Spectra*)> onFrame;

private:
    void analyseFrame();
};
