/*
 * Checks what the processor tells a host and how its parts are tied together. It covers which bus
 * layouts it accepts and its fixed answers about name, MIDI, tail and programs. It checks that
 * every UI context points at its parameter tree, and that processBlockBypassed delays audio by the
 * reported latency. It also checks that instances share one look and feel, and that deleting the
 * processor deletes an open editor. Each test builds its own processor.
 */
#include "plugin/PluginProcessor.h"
#include "ui/kit/QuarvelLookandFeel.h"

#include <gtest/gtest.h>

using Layout = juce::AudioProcessor::BusesLayout;

TEST(Processor, BusLayouts)
{
    Orvalis2AudioProcessor processor;
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();
    const auto surround = juce::AudioChannelSet::create5point1();
    const auto disabled = juce::AudioChannelSet::disabled();
    // Only equal mono or equal stereo layouts pass. A 5.1 pair, a change of channel count, or a
    // disabled bus is refused.
    const struct
    {
        juce::AudioChannelSet input, output;
        bool accepted;
    } cases[] = {
        { mono, mono, true },          { stereo, stereo, true },      { mono, stereo, false },
        { stereo, mono, false },       { surround, surround, false }, { stereo, disabled, false },
        { disabled, disabled, false },
    };
    for (const auto& c : cases)
    {
        // Each candidate layout has one input and one output bus, matching the processor's single
        // bus per direction.
        Layout layout;
        layout.inputBuses.add(c.input);
        layout.outputBuses.add(c.output);
        EXPECT_EQ(processor.checkBusesLayoutSupported(layout), c.accepted)
            << c.input.getDescription() << " -> " << c.output.getDescription();
    }

    // Checking the layouts leaves the buses as they were: one stereo bus each way, named Input and
    // Output.
    ASSERT_EQ(processor.getBusCount(true), 1);
    ASSERT_EQ(processor.getBusCount(false), 1);
    EXPECT_EQ(processor.getBus(true, 0)->getName(), "Input");
    EXPECT_EQ(processor.getBus(false, 0)->getName(), "Output");
    EXPECT_EQ(processor.getMainBusNumInputChannels(), 2);
    EXPECT_EQ(processor.getMainBusNumOutputChannels(), 2);
}

TEST(Processor, HostFacingAnswers)
{
    Orvalis2AudioProcessor processor;
    EXPECT_EQ(processor.getName(), "Orvalis2");
    EXPECT_EQ(processor.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE(processor.acceptsMidi());
    EXPECT_FALSE(processor.producesMidi());
    EXPECT_FALSE(processor.isMidiEffect());
    EXPECT_TRUE(processor.hasEditor());
    // The host's bypass control and the tree's "bypass" parameter must be one object, so either
    // route bypasses the same way.
    EXPECT_EQ(processor.getBypassParameter(), processor.getParameterTree().getParameter("bypass"));

    EXPECT_EQ(processor.getNumPrograms(), 1);
    // Program 3 does not exist, so the only program, 0, stays current. Program names are "Default"
    // for any index, even -1 and 99, and renaming has no effect.
    processor.setCurrentProgram(3);
    EXPECT_EQ(processor.getCurrentProgram(), 0);
    for (int index : { -1, 0, 1, 99 })
        EXPECT_EQ(processor.getProgramName(index), "Default");
    processor.changeProgramName(0, "Other");
    EXPECT_EQ(processor.getProgramName(0), "Default");
}

TEST(Processor, EveryUIRecordReachesTheParameterTree)
{
    Orvalis2AudioProcessor processor;
    auto& context = processor.getUIContext();
    auto* tree = &processor.getParameterTree();
    // Each context holds a pointer to the processor's own tree, so UI controls read and write the
    // state the audio uses.
    EXPECT_EQ(context.valueTreeState, tree);
    EXPECT_EQ(context.autoEQContext.valueTreeState, tree);
    EXPECT_EQ(context.noiseReductionContext.valueTreeState, tree);
    EXPECT_EQ(context.compressorContext.valueTreeState, tree);
    EXPECT_EQ(context.limiterContext.valueTreeState, tree);
}

// A host that bypasses through processBlockBypassed hears the input delayed
// by the reported latency, as with the bypass parameter, from the first block.
TEST(Processor, BypassedProcessingDelaysTheBufferByTheLatency)
{
    Orvalis2AudioProcessor processor;
    processor.prepareToPlay(48000.0, 512);
    const int latency = processor.getLatencySamples();
    // The latency is read after prepareToPlay and must be positive, so the comparison below sees a
    // real shift.
    ASSERT_GT(latency, 0);
    const int length = latency + 1000;
    juce::AudioBuffer<float> buffer(2, length);
    for (int i = 0; i < length; ++i)
    {
        buffer.setSample(0, i, static_cast<float>(i % 100) * 0.01f);
        buffer.setSample(1, i, -static_cast<float>(i % 100) * 0.01f);
    }
    juce::AudioBuffer<float> original(buffer);
    juce::MidiBuffer midi;
    for (int start = 0; start < length; start += 100)
    {
        // Each block wraps 100 samples of the buffer's own memory from start, so processing writes
        // back in place. The last block takes what remains, e.g. 50 samples if the latency were
        // 450.
        juce::AudioBuffer<float> block(buffer.getArrayOfWritePointers(), 2, start, std::min(100, length - start));
        processor.processBlockBypassed(block, midi);
    }
    // Exact equality: the first latency samples must be silent, and every later sample must be the
    // input from latency samples earlier.
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < length; ++i)
            ASSERT_EQ(buffer.getSample(channel, i), i < latency ? 0.0f : original.getSample(channel, i - latency))
                << channel << " " << i;
}

TEST(Processor, InstancesShareOneLookAndFeel)
{
    auto first = std::make_unique<Orvalis2AudioProcessor>();
    // probe holds the shared look and feel across both processors' lifetimes, so each later
    // pointer must find that same object rather than a new one.
    juce::SharedResourcePointer<QuarvelLookandFeel> probe;
    auto* shared = &probe.get();
    {
        Orvalis2AudioProcessor second;
        juce::SharedResourcePointer<QuarvelLookandFeel> again;
        EXPECT_EQ(&again.get(), shared);
    }
    first.reset();
    juce::SharedResourcePointer<QuarvelLookandFeel> after;
    EXPECT_EQ(&after.get(), shared);
}

TEST(Processor, EditorIsDeletedWithTheProcessor)
{
    auto processor = std::make_unique<Orvalis2AudioProcessor>();
    auto* editor = processor->createEditorIfNeeded();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->getWidth(), 1028);
    EXPECT_EQ(editor->getHeight(), 400);
    EXPECT_EQ(processor->getActiveEditor(), editor);
    processor.reset(); // must delete the still-active editor without leaking or crashing
    // Puts back the framework's own default look and feel, so this test leaves no process-wide
    // setting behind.
    juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
}
