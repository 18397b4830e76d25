/*
 * Collects samples into per-channel frames, each scaled by inputGain. Once writePosition reaches
 * fftSize, the next push analyses the frame, hands the spectra to onFrame, and shifts the last
 * overlapSize samples to the front. The following frame then needs only hopSize new samples.
 * prepare sizes every buffer, builds the window and transform, and primes the frames with silence.
 */
#include "engine/stft/STFTAnalyzer.h"

#include <algorithm>
#include <cmath>

float fillSquareRootHannWindow(std::vector<float>& window)
{
    // A symmetric Hann table of size + 1 points whose first size points form
    // the periodic window.
    const auto size = window.size();
    // For size 4 the 5-point table is 0, 0.5, 1, 0.5, 0; the roots of the first four points are 0,
    // 0.707, 1 and 0.707, which sum to about 2.41.
    std::vector<float> hann(size + 1);
    juce::dsp::WindowingFunction<float>::fillWindowingTables(hann.data(), size + 1,
                                                             juce::dsp::WindowingFunction<float>::hann, false);
    float sum = 0.0f;

    for (size_t n = 0; n < size; ++n)
    {
        window[n] = std::sqrt(hann[n]);
        sum += window[n];
    }

    return sum;
}

template <typename T>
void STFTAnalyzer<T>::prepare(int newFftSize, float newOverlap, int newNumChannels)
{
    jassert(juce::isPowerOfTwo(newFftSize) && newFftSize > 1);
    jassert(newOverlap >= 0.0f && newOverlap < 1.0f);

    if (newNumChannels != numChannels)
    {
        numChannels = newNumChannels;
        // numChannels starts at -1, so the first prepare always builds these lists.
        frames.assign((size_t) numChannels, {});
        spectra.assign((size_t) numChannels, {});
        sampleFrame.resize((size_t) numChannels);
    }

    for (auto& frame : frames)
        frame.resize((size_t) newFftSize);

    for (auto& spectrum : spectra)
        spectrum.resize(2 * (size_t) newFftSize);

    window.resize((size_t) newFftSize);

    fftSize = newFftSize;
    overlap = newOverlap;
    // For fftSize 1024 and overlap 0.75, hopSize is 256 and overlapSize 768.
    hopSize = (int) ((float) fftSize * (1.0f - overlap));
    overlapSize = (int) ((float) fftSize * overlap);

    if (fft == nullptr || fft->getSize() != fftSize)
        fft = std::make_unique<RealFFT>(fftSize);

    // The square-root Hann window sums to about 2 * fftSize / pi, about 652 for 1024 points.
    inputGain = 2.0f / fillSquareRootHannWindow(window);

    writePosition = 0;
    const std::vector<T> silence((size_t) numChannels, T(0));

    // Priming leaves writePosition at overlapSize, so the first frame completes after hopSize real
    // samples, 256 in the example above.
    for (int pushed = 0; (float) pushed < (float) fftSize * overlap; ++pushed)
        pushSingleSample(silence.data());
}

template <typename T>
void STFTAnalyzer<T>::pushSingleSample(const T* sample)
{
    if (frameComplete())
        completeFrame();

    for (size_t c = 0; c < frames.size(); ++c)
        frames[c][(size_t) writePosition] = inputGain * sample[c];

    ++writePosition;
}

template <typename T>
void STFTAnalyzer<T>::pushBlock(const juce::dsp::AudioBlock<const T>& block)
{
    // Channels of sampleFrame that the block lacks keep the values they last held.
    const auto channels = std::min(sampleFrame.size(), block.getNumChannels());
    for (size_t i = 0; i < block.getNumSamples(); ++i)
    {
        for (size_t c = 0; c < channels; ++c)
            sampleFrame[c] = block.getSample(static_cast<int>(c), static_cast<int>(i));
        pushSingleSample(sampleFrame.data());
    }
}

template <typename T>
void STFTAnalyzer<T>::pushSilence(int numSamples)
{
    std::fill(sampleFrame.begin(), sampleFrame.end(), T(0));
    for (int i = 0; i < numSamples; ++i)
        pushSingleSample(sampleFrame.data());
}

template <typename T>
void STFTAnalyzer<T>::completeFrame()
{
    jassert(frameComplete());
    analyseFrame();

    if (onFrame)
        onFrame(&spectra);

    // Samples hopSize onward of this frame become the start of the next one.
    for (auto& frame : frames)
        std::copy(frame.begin() + hopSize, frame.begin() + hopSize + overlapSize, frame.begin());

    writePosition = overlapSize;
}

template <typename T>
void STFTAnalyzer<T>::analyseFrame()
{
    const int half = fftSize / 2;

    for (size_t c = 0; c < frames.size(); ++c)
    {
        juce::FloatVectorOperations::multiply(fft->input(), frames[c].data(), window.data(), fftSize);
        fft->forward();

        auto* spectrum = spectra[c].data();
        // Only bins 0 .. fftSize / 2 come from the transform; the loop below fills the rest.
        std::copy_n(fft->spectrum(), 2 * (half + 1), spectrum);

        // The upper half mirrors the lower one as complex conjugates.
        for (int k = half + 1; k < fftSize; ++k)
        {
            // For fftSize 8, bin 5 becomes the conjugate of bin 3.
            spectrum[2 * k] = spectrum[2 * (fftSize - k)];
            spectrum[2 * k + 1] = -spectrum[2 * (fftSize - k) + 1];
        }
    }
}

template class STFTAnalyzer<float>;
