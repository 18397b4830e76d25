#pragma once

#include <memory>
#include <vector>

#include <juce_dsp/juce_dsp.h>

#include "engine/stft/CircularSampleFramesBuffer.h"
#include "engine/stft/CircularSpectralTimestepsBuffer.h"
#include "engine/stft/RealFFT.h"
#include "engine/stft/STFTAnalyzer.h"

// Short-time Fourier analysis, a spectral modification hook and windowed
// overlap-add resynthesis, run in place over blocks of multichannel audio.
//
// Each analysis frame is stored in the time-step ring in the form the subclass
// chose. In polar form a subclass changes the sound by rewriting magnitudes
// (and phases) there in modifySpectrum; with complex bins, by scaling bins
// (SpectralTimestep::scale), which spares the phases' computation and the
// conversion back. Row rowIndex (timestepDelay) is then resynthesised. With the
// spectrum left unchanged the output is the input delayed by
// fftSize * overlap + fftSize * (1 - overlap) + timestepDelay * hopSize samples
// (exactly fftSize at overlap 0.5 with no time-step delay) with unity gain.
//
// prepare allocates; processSamples, the frame callback and the base
// modifySpectrum do not.
template <typename T>
class STFTProcessor
{
public:
    // numTimesteps rows in the ring; resynthesis lies timestepDelay frames
    // behind the newest (0 <= timestepDelay < numTimesteps). form is polar or
    // withComplex.
    explicit STFTProcessor(int numTimestepsToKeep = 1, int timestepDelayToUse = 0,
                           SpectrumForm form = SpectrumForm::polar);
    virtual ~STFTProcessor() = default;

    // fftSize a power of two; blockSize the longest call processSamples will
    // get. Rebuilds both rings and the transform, clears the overlap-add
    // accumulators and primes analysis and output, so every later call returns
    // as many samples as it is given.
    virtual void prepare(int newFftSize, float newOverlap, int newNumChannels, int blockSize);

    // Replaces numSamples samples of channelData[c], c < numChannels, by the
    // output. numSamples is at most max (blockSize, fftSize) of the last prepare.
    void processSamples(T* const* channelData, int numSamples);

    // A frame filled by the last sample of a call waits for the next call's
    // first sample. This analyses, modifies and resynthesises it now instead:
    // the output is the same, the work moves into the call just made. The
    // output ring holds the extra hop (it has room for the overlap on top of
    // a call).
    void completePendingFrame();

protected:
    // Called once per analysis frame, inside processSamples, after row
    // timesteps->writeIndex received the newest frame and before resynthesis.
    // May rewrite the magnitudes and phases (or complex bins) of any row,
    // keeping their lengths.
    virtual void modifySpectrum() {}

    std::unique_ptr<CircularSpectralTimestepsBuffer<T>> timesteps;
    const int numTimesteps;
    const int timestepDelay;
    const SpectrumForm spectrumForm;
    int numChannels = -1;
    STFTAnalyzer<T> analyzer;
    T synthesisNormaliser = T(1);
    // Synthesis window over the normaliser and the transform size.
    std::vector<T> synthesisGains;
    std::vector<std::vector<T>> overlapAddBuffers;
    int synthesisChannels = -1;
    int fftSize = 0;
    float overlap = 0.0f;
    int hopSize = 0;
    int overlapSize = 0;
    std::vector<T> sampleScratch;
    std::vector<T> synthesisWindow;
    std::unique_ptr<RealFFT> synthesisFFT;
    std::unique_ptr<CircularSampleFramesBuffer> outputBuffer;

private:
    void processFrame(const typename STFTAnalyzer<T>::Spectra& spectra);
    void overlapAddChannel(const SpectralTimestep<T>& step, int channel);
    void emitHop();

    JUCE_DECLARE_NON_COPYABLE(STFTProcessor)
};
