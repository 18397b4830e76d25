#pragma once

#include "auto_eq/AutoEQUIContext.h"
#include "auto_eq/FilterBand.h"
#include "engine/ParameterIDs.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <vector>

// The filter section of the spectral correction: a fixed 50 Hz low cut, a low
// shelf, a peak and a high shelf, run in that order on every channel, then a
// make-up gain with a 0.2 s linear ramp.
//
// Threads. The band values, the filters and the make-up stage belong to the
// audio side: construction and prepareToPlay set them up, afterwards only the
// audio thread changes them (setBand, setMakeupDecibels, installPostedValues).
// The parameter listener runs on whichever thread changes a parameter; it
// never touches them but posts each accepted value into an atomic slot, which
// installPostedValues picks up at the start of the next block. Coefficients
// are computed into fixed arrays, so nothing on the audio side allocates.
// Every installed band is published to the editor through the context's
// double buffer.
//
// The three band-gain parameters carry the linear gain factors the static
// write-back stores, or decibels from a fresh instance (default 0) or an
// older project; construction, the listener and the write-back's round trip
// read them alike (bandGainFromStoredValue). A band holds the factor it
// plays, within the equaliser's range.
class ParametricEQ : public juce::AudioProcessorValueTreeState::Listener
{
public:
    static constexpr int numBands = 4;
    static constexpr float makeupRampSeconds = 0.2f;

    static constexpr std::array<const char*, 11> listenedParameters {
        ParameterIDs::eqBand1Gain,    ParameterIDs::eqBand2Gain,    ParameterIDs::eqBand3Gain,
        ParameterIDs::eqBand1Freq,    ParameterIDs::eqBand2Freq,    ParameterIDs::eqBand3Freq,
        ParameterIDs::eqBand1Quality, ParameterIDs::eqBand2Quality, ParameterIDs::eqBand3Quality,
        ParameterIDs::eqMakeup,       ParameterIDs::eqStatic
    };

    explicit ParametricEQ(AutoEQUIContext& contextToUse);
    ~ParametricEQ() override;

    ParametricEQ(const ParametricEQ&) = delete;
    ParametricEQ& operator=(const ParametricEQ&) = delete;

    // Takes values posted so far, recomputes every band for the rate and
    // clears the filters; the make-up gain jumps to its target.
    void prepareToPlay(double newSampleRate, int maximumBlockSize, int numChannels);

    // Audio side. Installs the values the listener posted since the last
    // call, and publishes bands the editor was still reading last time.
    void installPostedValues() noexcept;
    // Sets band 1, 2 or 3 (the gain limited to the equaliser's range) and
    // recomputes it.
    void setBand(int index, float frequency, float gain, float quality) noexcept;
    // New make-up target; a target different from the present one starts a
    // ramp from the present gain.
    void setMakeupDecibels(float decibels) noexcept;
    // Designs the band's coefficients at the present rate, installs them in
    // its filter (whose state is kept) and publishes them.
    void recalculateCoefficientsForBand(int index) noexcept;
    // Runs the four filters and the make-up gain over the block in place.
    void process(const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

    // Pushes the present value of every listened parameter through the
    // listener; called while a restore is running, because the tree does not
    // notify values equal to the present ones.
    void reloadParameters();

    void parameterChanged(const juce::String& parameterID, float newValue) override;

    // Audio side's view; read it on the audio thread or while none runs.
    const FilterBand& getBand(int index) const noexcept { return bands[static_cast<size_t>(index)]; }
    const BandCoefficients& getCoefficients(int index) const noexcept
    {
        return filters[static_cast<size_t>(index)].coefficients;
    }
    const juce::dsp::Gain<float>& getMakeupGain() const noexcept { return makeupGain; }
    float getSampleRate() const noexcept { return sampleRate; }
    bool isStaticMode() const noexcept { return staticMode.load(); }

private:
    // Band fields the listener can post, in the order of the posted slots.
    enum Field
    {
        frequencyField,
        qualityField,
        gainField,
        numFields
    };

    struct Posted
    {
        std::atomic<float> value { 0.0f };
        std::atomic<bool> pending { false };
    };

    struct Filter
    {
        BandCoefficients coefficients { 1.0, 0.0, 0.0, 0.0, 0.0 };
        // Per channel, the two state values of the transposed direct form II.
        std::vector<std::array<double, 2>> state;
    };

    // Values of the applied bands and make-up that the listener reads for
    // the static-mode write-back.
    struct Applied
    {
        std::array<std::array<std::atomic<float>, numFields>, numBands> bands {};
        std::atomic<float> makeupFactor { 1.0f };
    };

    // Posts an accepted edit of a band or the make-up for the audio side.
    void accept(const juce::String& parameterID, float value) noexcept;
    static void post(Posted& slot, float value) noexcept;
    void publish(int index) noexcept;
    void writeAppliedValuesIntoParameters();
    static void filterBlock(Filter& filter, const juce::dsp::AudioBlock<float>& block) noexcept;

    std::vector<FilterBand> bands;
    AutoEQUIContext& uiContext;
    std::array<Filter, numBands> filters;
    juce::dsp::Gain<float> makeupGain;
    float sampleRate = 48000.0f;
    std::atomic<float>* staticValue = nullptr;
    std::atomic<bool> staticMode { false };

    std::array<std::array<Posted, numFields>, numBands> postedBands;
    Posted postedMakeup;
    Applied applied;
    std::array<bool, numBands> unpublished {};
};
