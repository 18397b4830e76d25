#pragma once

#include "engine/dynamics/Compressor.h"
#include "engine/dynamics/CompressorUIContext.h"
#include "engine/dynamics/GainComputer.h"
#include "engine/fades/SwitchCrossfade.h"

#include <juce_dsp/juce_dsp.h>

#include <vector>

// Statistics of the detector levels pushed during speech: a ring of the last
// 2500 levels for their mean, and a histogram of 1 dB bins (bin b counts the
// levels nearest to -b dB) over a sliding window of the last 4095 pushes.
class LevelStatistics
{
public:
    static constexpr int historyLength = 2500;
    static constexpr int numBins = 80;
    static constexpr int binRingLength = 4096;
    // A bin holds speech only with more counts than this.
    static constexpr int topBinMinimumCount = 5;

    LevelStatistics();

    void push(float levelDb) noexcept;
    void clear() noexcept;

    // Bin with the most counts; the loudest of equal bins.
    int modeBin() const noexcept;
    // Loudest bin with more than topBinMinimumCount counts, or numBins if none.
    int topBin() const noexcept;
    // Mean of the stored levels; push at least one level first.
    float meanLevel() const noexcept;

private:
    std::vector<float> levelHistory;
    int levelWrite = 0;
    int levelCount = 0;
    std::vector<int> histogram;
    std::vector<int> binHistory;
    int binWrite = 0;
};

// Dynamics control: the compressor, whose threshold and ratio follow the
// speech level statistics in automatic mode.
class CompressorProcessor : public juce::dsp::ProcessorBase
{
public:
    explicit CompressorProcessor(CompressorUIContext& contextToUse);

    void prepare(const juce::dsp::ProcessSpec& spec) override;
    void process(const juce::dsp::ProcessContextReplacing<float>& processContext) override;
    void reset() override;

    // Forgets the audio so far, as a fresh instance: the level statistics,
    // the smoothed ratio, the detector and the compressor's gain reduction.
    // Threshold and ratio stay as the listener set them (a restore pushes the
    // parameters through it).
    void restart() noexcept;

    // Pushes the present value of every listened parameter through the
    // listener; called while a restore is running, because the tree does not
    // notify values equal to the present ones.
    void reloadParameters();

    const Compressor& getCompressor() const noexcept { return compressor; }

private:
    // Runs the estimator's detector from frame start up to the frame at which
    // the next push falls due; returns that frame, or the block's end.
    size_t detectUntilPushDue(const juce::dsp::AudioBlock<float>& block, size_t start) noexcept;
    void pushDetectorLevel() noexcept;
    // Neither bypassed nor disabled.
    bool isSwitchedOn() const noexcept;

    static constexpr float initialRatio = 1.0f;

    CompressorUIContext* context;
    Compressor compressor;
    SwitchCrossfade switchFade;
    LevelStatistics statistics;
    float smoothedRatio = initialRatio;
    std::atomic<float>* bypassValue = nullptr;
    std::atomic<float>* enabledValue = nullptr;
    std::atomic<float>* staticModeValue = nullptr;
    int pushCounter = 0;
    int pushInterval = 128;
    const float detectorTime = 30.0f;
    float detectorAlpha = 1.0f;
    float detectorLevel = GainComputer::silentLevelDb;
};
