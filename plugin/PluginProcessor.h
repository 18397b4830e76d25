#pragma once

#include "auto_eq/AutoEQProcessor.h"
#include "engine/dynamics/CompressorProcessor.h"
#include "engine/loudness/LimiterProcessor.h"
#include "engine/loudness/LUFSProcessor.h"
#include "noise_reduction/NoiseReductionProcessor.h"
#include "plugin/LatencyBypass.h"
#include "plugin/ParameterValuePublisher.h"
#include "plugin/RestoreFade.h"
#include "ui/editor/UIContext.h"
#include "vad/VADProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// The editor's look-and-feel; the processor only holds the shared instance.
class QuarvelLookandFeel;

class Orvalis2AudioProcessor : public juce::AudioProcessor
{
public:
    // Chunks start every maxChunkLength samples of the stream, wherever the
    // host's blocks begin and end; a chunk that a block cuts, or that is
    // longer than the chunk buffer, is processed in parts.
    static constexpr int maxChunkLength = 64;

    Orvalis2AudioProcessor();
    ~Orvalis2AudioProcessor() override;

    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;

    const juce::String getName() const override;
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed(juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorParameter* getBypassParameter() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram(int index) override;
    const juce::String getProgramName(int index) override;
    void changeProgramName(int index, const juce::String& newName) override;
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    juce::AudioProcessorValueTreeState& getParameterTree() noexcept { return parameterTree; }
    UIContext& getUIContext() noexcept { return uiContext; }
    const juce::String& getCurrentVersion() const noexcept { return currentVersion; }
    int getChunkLength() const noexcept { return chunkBuffer.getNumSamples(); }
    const AutoEQProcessor& getAutoEQProcessor() const noexcept { return autoEQProcessor; }

private:
    // The steps taken once per chunk: before its first sample (the smoothed
    // speech probability, the meter's gate) and after its last (the
    // published loudness).
    void beginChunk();
    void processChunk(int numSamples);
    void finishChunk();
    void reloadModuleParameters();
    // After a restore: the modules forget their estimates and, once the
    // processor has been prepared, are prepared again, so that they hold what
    // a fresh instance with the restored parameters holds.
    void startLikeAFreshInstance();

    juce::AudioProcessorValueTreeState parameterTree;
    UIContext uiContext;
    AutoEQProcessor autoEQProcessor;
    CompressorProcessor compressorProcessor;
    LimiterProcessor limiterProcessor;
    NoiseReductionProcessor noiseReductionProcessor;
    VADProcessor vadProcessor;
    LUFSProcessor outputLUFSProcessor;
    juce::SharedResourcePointer<QuarvelLookandFeel> lookAndFeel;
    juce::AudioBuffer<float> chunkBuffer;
    juce::String currentVersion;
    LatencyBypass latencyBypass;
    RestoreFade restoreFade;
    // Set by processBlockBypassed for the block it processes.
    bool bypassedByHost = false;

    std::atomic<float>* bypassValue = nullptr;
    // Samples of the present chunk processed so far, and whether the output
    // meter measures it.
    int chunkPosition = 0;
    bool chunkMetered = false;
    // The last preparation's rate and block size; a rate of 0 before any.
    double preparedSampleRate = 0.0;
    int preparedBlockSize = 0;
    // Only where the format wrapper needs every value told (LV2).
    std::unique_ptr<ParameterValuePublisher> valuePublisher;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(Orvalis2AudioProcessor)
};
