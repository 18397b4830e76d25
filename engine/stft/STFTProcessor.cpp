/*
 * Runs block audio through analysis, an optional spectral change and overlap-add resynthesis.
 * processSamples feeds each input sample to the analyzer; each full frame calls back into
 * processFrame. processFrame stores the spectra in the time-step ring, calls modifySpectrum, and
 * inverse-transforms the delayed row into per-channel accumulators. It then moves one finished hop
 * into the output ring, from which processSamples reads the oldest frames back over the caller's
 * buffers. prepare must run before any processing.
 */
#include "engine/stft/STFTProcessor.h"

#include <algorithm>
#include <cmath>

template <typename T>
STFTProcessor<T>::STFTProcessor(int numTimestepsToKeep, int timestepDelayToUse, SpectrumForm form)
    : numTimesteps(numTimestepsToKeep),
      timestepDelay(timestepDelayToUse),
      spectrumForm(form)
{
    // Resynthesis reads the row timestepDelay frames back, so that row must exist in the ring.
    jassert(0 <= timestepDelay && timestepDelay < numTimesteps);
    // Resynthesis needs phases or complex bins, which a magnitudes-only ring does not keep.
    jassert(spectrumForm != SpectrumForm::magnitudes);
}

template <typename T>
void STFTProcessor<T>::prepare(int newFftSize, float newOverlap, int newNumChannels, int blockSize)
{
    numChannels = newNumChannels;

    timesteps = std::make_unique<CircularSpectralTimestepsBuffer<T>>(numTimesteps, numChannels, spectrumForm);
    // A real transform of fftSize samples has fftSize / 2 + 1 bins, for example 1025 bins for
    // 2048.
    timesteps->setNumBins(newFftSize / 2 + 1);

    // Example: fftSize 2048, overlap 0.5 and blockSize 512 give 1024 + 2048 = 3072 frames.
    const auto capacity = (int) ((float) newFftSize * newOverlap + (float) std::max(blockSize, newFftSize));
    outputBuffer = std::make_unique<CircularSampleFramesBuffer>(capacity, numChannels);

    // The per-channel vectors are rebuilt only when the channel count changes.
    if (synthesisChannels != numChannels)
    {
        synthesisChannels = numChannels;
        overlapAddBuffers.assign((size_t) numChannels, {});
        sampleScratch.resize((size_t) numChannels);
    }

    // A new stream starts from silence: nothing of the previous one is carried over.
    for (auto& accumulator : overlapAddBuffers)
        accumulator.assign((size_t) newFftSize, T(0));

    synthesisWindow.resize((size_t) newFftSize);

    fftSize = newFftSize;
    overlap = newOverlap;
    // Example: fftSize 2048 at overlap 0.75 gives hopSize 512 and overlapSize 1536.
    hopSize = (int) ((float) fftSize * (1.0f - overlap));
    overlapSize = (int) ((float) fftSize * overlap);

    if (synthesisFFT == nullptr || synthesisFFT->getSize() != fftSize)
        synthesisFFT = std::make_unique<RealFFT>(fftSize);

    // The window's sum sets the normaliser. At overlap 0.5 the second factor is 1, so the
    // normaliser is 2 / windowSum.
    const float windowSum = fillSquareRootHannWindow(synthesisWindow);
    synthesisNormaliser = (2.0f / windowSum) / ((1.0f - overlap) + (1.0f - overlap));
    synthesisGains.resize((size_t) fftSize);
    // The window, the normaliser and 1 / fftSize are folded into one gain per sample, so
    // overlap-add needs one multiply per sample.
    for (size_t i = 0; i < synthesisGains.size(); ++i)
        synthesisGains[i] = synthesisWindow[i] / synthesisNormaliser / (T) fftSize;

    // The output starts with fftSize * (1 - overlap) zero frames, which keep
    // enough frames available for any sequence of call lengths.
    outputBuffer->clear();
    const std::vector<float> silence((size_t) numChannels, 0.0f);

    // The bound is compared in float. Example: 2048 at overlap 0.5 writes 1024 frames, and a
    // fractional bound rounds up.
    for (int written = 0; (float) written < (float) fftSize * (1.0f - overlap); ++written)
        outputBuffer->write(silence.data());

    // Set again on every prepare. The callback fires inside analyzer.pushSingleSample whenever a
    // frame completes.
    analyzer.onFrame = [this](typename STFTAnalyzer<T>::Spectra* spectra) { processFrame(*spectra); };
    analyzer.prepare(fftSize, overlap, numChannels);
}

template <typename T>
void STFTProcessor<T>::processSamples(T* const* channelData, int numSamples)
{
    jassert(numSamples <= (int) outputBuffer->frames.size() - overlapSize);

    for (int i = 0; i < numSamples; ++i)
    {
        // The analyzer takes one frame across all channels at a time.
        for (int c = 0; c < analyzer.numChannels; ++c)
            analyzer.sampleFrame[(size_t) c] = channelData[c][i];

        analyzer.pushSingleSample(analyzer.sampleFrame.data());
    }

    // Never short after a prepare; a shortage yields leading zeros, not stale data.
    const int missing = std::max(0, numSamples - outputBuffer->numAvailable);

    // The zeros go first, so the samples that were read stay in time order at the end of the
    // block.
    for (int c = 0; c < outputBuffer->numChannels; ++c)
        std::fill(channelData[c], channelData[c] + missing, T(0));

    for (int i = missing; i < numSamples; ++i)
    {
        const auto& frame = outputBuffer->readOldest();

        for (int c = 0; c < outputBuffer->numChannels; ++c)
            channelData[c][i] = frame[(size_t) c];
    }
}

template <typename T>
void STFTProcessor<T>::completePendingFrame()
{
    // This acts only when the analyzer already holds a full frame.
    if (analyzer.frameComplete())
        analyzer.completeFrame();
}

template <typename T>
void STFTProcessor<T>::processFrame(const typename STFTAnalyzer<T>::Spectra& spectra)
{
    // The newest spectra are stored before modifySpectrum, so the subclass sees them in their row.
    timesteps->pushSpectra(spectra);
    modifySpectrum();

    const auto& row = timesteps->timesteps[(size_t) timesteps->rowIndex(timestepDelay)];

    for (int c = 0; c < synthesisChannels; ++c)
        overlapAddChannel(row[(size_t) c], c);

    // No later frame adds to the first hopSize samples, because the next frame starts one hop
    // further on, so those samples are final.
    emitHop();

    for (auto& accumulator : overlapAddBuffers)
    {
        // The copy goes leftwards, which std::copy allows. Example: at 2048 with hop 1024, samples
        // 1024 to 2047 move to 0 to 1023, and the tail is zeroed.
        std::copy(accumulator.begin() + hopSize, accumulator.begin() + hopSize + overlapSize, accumulator.begin());
        std::fill(accumulator.begin() + overlapSize, accumulator.end(), T(0));
    }
}

template <typename T>
void STFTProcessor<T>::overlapAddChannel(const SpectralTimestep<T>& step, int channel)
{
    auto* bins = synthesisFFT->spectrum();

    if (spectrumForm == SpectrumForm::withComplex)
    {
        // Complex bins are copied as they stand, 2 * numBins interleaved real and imaginary
        // values.
        std::copy_n(step.bins.begin(), 2 * step.numBins, bins);
    }
    else
    {
        for (int k = 0; k < step.numBins; ++k)
        {
            const T magnitude = step.magnitudes[(size_t) k];
            const T phase = step.phases[(size_t) k];
            bins[2 * k] = std::cos(phase) * magnitude;
            bins[2 * k + 1] = std::sin(phase) * magnitude;
        }
    }

    synthesisFFT->inverse();

    // After inverse, the time signal is read from the transform's input buffer.
    const auto* signal = synthesisFFT->input();
    auto* accumulator = overlapAddBuffers[(size_t) channel].data();

    for (int i = 0; i < fftSize; ++i)
        accumulator[i] += signal[i] * synthesisGains[(size_t) i];
}

template <typename T>
void STFTProcessor<T>::emitHop()
{
    for (int i = 0; i < hopSize; ++i)
    {
        for (int c = 0; c < synthesisChannels; ++c)
            sampleScratch[(size_t) c] = overlapAddBuffers[(size_t) c][(size_t) i];

        outputBuffer->write(sampleScratch.data());
    }
}

// Only float is instantiated here.
template class STFTProcessor<float>;
