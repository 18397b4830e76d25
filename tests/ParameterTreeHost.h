/*
 * A minimal audio processor that does nothing and exists only to own the plug-in's parameter tree,
 * built from Parameters::createLayout, so that one module can be tested without the full plug-in.
 * Tests change parameters through set, using the units of the plug-in's parameters.
 */
#pragma once

#include "plugin/Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

// The smallest host of the plug-in's parameter tree, for testing a module on
// its own.
class ParameterTreeHost : public juce::AudioProcessor
{
public:
    // The tree is built with no undo manager.
    ParameterTreeHost() : tree(*this, nullptr, "Orvalis2", Parameters::createLayout()) {}

    using juce::AudioProcessor::processBlock;

    const juce::String getName() const override { return "ParameterTreeHost"; }
    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int) override {}

    void set(const char* id, float value)
    {
        auto* parameter = tree.getParameter(id);
        // The value is given in the parameter's own range and converted to 0..1 before it is set,
        // so listeners are notified as when a host changes it. The ID must name a parameter of the
        // layout, because the pointer is used without a check.
        parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
    }

    juce::AudioProcessorValueTreeState tree;
};
