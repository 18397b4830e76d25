#include "plugin/PluginProcessor.h"
#include "test_example_audio.h"
#include "test_processor_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>

namespace
{
juce::MemoryBlock save(Orvalis2AudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    return block;
}

void restore(Orvalis2AudioProcessor& processor, const juce::MemoryBlock& block)
{
    processor.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
}

using processor_support::set;

float valueOf(Orvalis2AudioProcessor& processor, const char* id)
{
    return processor.getParameterTree().getRawParameterValue(id)->load();
}

juce::MemoryBlock blockFromText(const juce::String& xml)
{
    juce::MemoryBlock block;
    const auto utf8 = xml.toUTF8();
    const auto length = static_cast<juce::uint32>(utf8.sizeInBytes() - 1);
    juce::MemoryOutputStream out(block, false);
    out.writeInt(0x21324356);
    out.writeInt(static_cast<int>(length));
    out.write(utf8.getAddress(), length);
    out.writeByte(0);
    return block;
}

juce::String stateText(const juce::MemoryBlock& block)
{
    return juce::String::fromUTF8(static_cast<const char*>(block.getData()) + 8, static_cast<int>(block.getSize()) - 9);
}

// A restored state sounds like a fresh instance with the same state: a second
// instance that was used first (static modes, bands moved, estimates frozen,
// audio through every module) and is then given the first one's state puts
// out the same samples on the example recording.
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

// The first seconds of the example on both channels, after the given stretch
// of digital silence, through the processor in blocks; returns the left
// channel.
std::vector<float> play(Orvalis2AudioProcessor& processor, double seconds, double silenceSeconds = 0.0)
{
    static const auto example = example_audio::read();
    const int silence = static_cast<int>(silenceSeconds * sampleRate);
    const int length = std::min(example.samples.getNumSamples(), static_cast<int>(seconds * sampleRate));
    juce::AudioBuffer<float> buffer(2, silence + length);
    buffer.clear();
    for (int channel = 0; channel < 2; ++channel)
        buffer.copyFrom(channel, silence, example.samples, 0, 0, length);
    juce::MidiBuffer midi;
    const int total = buffer.getNumSamples();
    for (int start = 0; start < total; start += blockSize)
    {
        juce::AudioBuffer<float> block(buffer.getArrayOfWritePointers(), 2, start, std::min(blockSize, total - start));
        processor.processBlock(block, midi);
    }
    return { buffer.getReadPointer(0), buffer.getReadPointer(0) + total };
}

void prepare(Orvalis2AudioProcessor& processor)
{
    processor.prepareToPlay(sampleRate, blockSize);
}

// An instance that has been in use: static modes with hand-set values, the
// loudness boost frozen after a stretch in automatic mode, audio through
// every module, ending in speech.
void useHard(Orvalis2AudioProcessor& processor)
{
    prepare(processor);
    set(processor, "loudness_static", 0.0f);
    play(processor, 3.0);
    set(processor, "loudness_static", 1.0f);
    set(processor, "eq_static", 1.0f);
    set(processor, "eq_band1_gain", 0.3f);
    set(processor, "eq_band2_gain", 1.7f);
    set(processor, "eq_band3_gain", 0.5f);
    set(processor, "eq_band2_freq", 2500.0f);
    set(processor, "eq_makeup", 4.0f);
    set(processor, "compressor_static", 1.0f);
    set(processor, "compressor_threshold", -40.0f);
    set(processor, "compressor_ratio", 4.0f);
    play(processor, 3.0);
    ASSERT_GT(processor.getUIContext().speechProbability.load(), 0.9f);
}

// What the restored instance and the reference play: a tenth of a second of
// digital silence, which the stages' silence counts see, then speech.
std::vector<float> playAfterRestore(Orvalis2AudioProcessor& processor)
{
    return play(processor, 8.0, 0.1);
}

double rmsDb(const std::vector<float>& samples, size_t from)
{
    double sum = 0.0;
    for (size_t i = from; i < samples.size(); ++i)
        sum += static_cast<double>(samples[i]) * samples[i];
    return 10.0 * std::log10(sum / static_cast<double>(samples.size() - from));
}

void expectSameOutput(const std::vector<float>& fresh, const std::vector<float>& restored)
{
    ASSERT_EQ(fresh.size(), restored.size());
    size_t firstDifference = fresh.size();
    float largest = 0.0f;
    for (size_t i = 0; i < fresh.size(); ++i)
        if (fresh[i] != restored[i])
        {
            firstDifference = std::min(firstDifference, i);
            largest = std::max(largest, std::abs(fresh[i] - restored[i]));
        }
    EXPECT_EQ(firstDifference, fresh.size())
        << "first difference at sample " << firstDifference << ", largest " << largest
        << ", level difference after 2 s " << rmsDb(restored, 96000) - rmsDb(fresh, 96000) << " dB";
}
} // namespace

TEST(HostState, BlockLayoutAndVersionStamp)
{
    Orvalis2AudioProcessor processor;
    EXPECT_TRUE(processor.getCurrentVersion().isEmpty());
    const auto block = save(processor);
    EXPECT_EQ(processor.getCurrentVersion(), "2.0.5");

    const auto* bytes = static_cast<const juce::uint8*>(block.getData());
    ASSERT_GT(block.getSize(), 9u);
    EXPECT_EQ((std::vector<int> { bytes[0], bytes[1], bytes[2], bytes[3] }),
              (std::vector<int> { 0x56, 0x43, 0x32, 0x21 }));
    EXPECT_EQ(juce::ByteOrder::littleEndianInt(bytes + 4), block.getSize() - 9);
    EXPECT_EQ(bytes[block.getSize() - 1], 0);

    const auto text = stateText(block);
    EXPECT_FALSE(text.containsAnyOf("\r\n"));
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Orvalis2"));
    auto xml = juce::parseXML(text);
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getStringAttribute("current_version"), "2.0.5");
    EXPECT_EQ(xml->getNumChildElements(), 26);
    EXPECT_EQ(xml->getChildElement(0)->getTagName(), "PARAM");
}

TEST(HostState, RoundTripRestoresEveryValue)
{
    Orvalis2AudioProcessor source;
    const std::pair<const char*, float> edits[] = {
        { "bypass", 1 },
        { "noise_reduction", 31 },
        { "eq_band2_freq", 1234 },
        { "compressor_threshold", -42.5f },
        { "compressor_static", 1 },
        { "loudness_gain", 7.5f },
        { "loudness_static", 0 },
        { "eq_band2_quality", 5.25f },
    };
    for (const auto& [id, value] : edits)
        set(source, id, value);
    const auto block = save(source);

    Orvalis2AudioProcessor target;
    restore(target, block);
    for (auto* parameter : source.getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*>(parameter)->getParameterID();
        EXPECT_FLOAT_EQ(valueOf(target, id.toRawUTF8()), valueOf(source, id.toRawUTF8())) << id;
    }
    EXPECT_EQ(target.getCurrentVersion(), "2.0.5");
}

TEST(HostState, AcceptedVariants)
{
    Orvalis2AudioProcessor processor;
    const struct
    {
        const char* xml;
        float expectedNoiseReduction;
        const char* expectedVersion;
    } cases[] = {
        // Tag compared ignoring case; missing parameters keep their values.
        { R"(<ORVALIS2 current_version="1.9.0"><PARAM id="noise_reduction" value="20"/></ORVALIS2>)", 20, "1.9.0" },
        // No stamp, or an empty one, keeps the present version.
        { R"(<Orvalis2><PARAM id="noise_reduction" value="21"/></Orvalis2>)", 21, "1.9.0" },
        { R"(<Orvalis2 current_version=""><PARAM id="noise_reduction" value="22"/></Orvalis2>)", 22, "1.9.0" },
        // Another tag changes no parameter, but its stamp is taken.
        { R"(<Other current_version="3.0.0"><PARAM id="noise_reduction" value="40"/></Other>)", 22, "3.0.0" },
        // Values that are not finite numbers are ignored one by one.
        { R"(<Orvalis2><PARAM id="noise_reduction" value="nan"/></Orvalis2>)", 22, "3.0.0" },
        { R"(<Orvalis2><PARAM id="noise_reduction" value="inf"/></Orvalis2>)", 22, "3.0.0" },
        { R"(<Orvalis2><PARAM id="noise_reduction" value="1e999"/></Orvalis2>)", 22, "3.0.0" },
        { R"(<Orvalis2><PARAM id="noise_reduction" value="loud"/></Orvalis2>)", 22, "3.0.0" },
        // Out-of-range values are clamped by the parameter.
        { R"(<Orvalis2><PARAM id="noise_reduction" value="500"/></Orvalis2>)", 50, "3.0.0" },
        // White space, either quote, references and an end tag of its own.
        { "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Orvalis2 >\n  <PARAM value='23' id=\"noise&#95;reduction\" >"
          "</PARAM>\n</Orvalis2 >",
          23, "3.0.0" },
        // An entry without a value is dropped; of repeated entries the last counts.
        { R"(<Orvalis2><PARAM id="noise_reduction"/></Orvalis2>)", 23, "3.0.0" },
        { R"(<Orvalis2><PARAM id="noise_reduction" value="24"/><PARAM id="noise_reduction" value="25"/></Orvalis2>)",
          25, "3.0.0" },
        // A version stamp longer than a version, or not printable, counts as none.
        { R"(<Orvalis2 current_version="1.2.3.4.5.6.7.8.9.10.11.12.13.14.15"><PARAM id="noise_reduction" value="26"/></Orvalis2>)",
          26, "3.0.0" },
        { "<Orvalis2 current_version=\"2&#10;0\"><PARAM id=\"noise_reduction\" value=\"27\"/></Orvalis2>", 27,
          "3.0.0" },
    };
    for (const auto& c : cases)
    {
        restore(processor, blockFromText(c.xml));
        EXPECT_FLOAT_EQ(valueOf(processor, "noise_reduction"), c.expectedNoiseReduction) << c.xml;
        EXPECT_EQ(processor.getCurrentVersion(), c.expectedVersion) << c.xml;
    }
    // The saved tree keeps its own type whatever case the restored tag had.
    EXPECT_TRUE(stateText(save(processor)).contains("<Orvalis2 "));
}

TEST(HostState, MalformedBlocksChangeNothing)
{
    Orvalis2AudioProcessor reference;
    set(reference, "noise_reduction", 33);
    const auto valid = save(reference);
    const auto* validBytes = static_cast<const char*>(valid.getData());

    auto withLength = [&](juce::int32 length) {
        juce::MemoryBlock block(valid);
        juce::ByteOrder::littleEndianInt(block.getData());
        auto* lengthField = static_cast<char*>(block.getData()) + 4;
        for (int i = 0; i < 4; ++i)
            lengthField[i] = static_cast<char>((static_cast<juce::uint32>(length) >> (8 * i)) & 0xff);
        return block;
    };
    auto withMagic = [&](juce::uint8 first) {
        juce::MemoryBlock block(valid);
        static_cast<juce::uint8*>(block.getData())[0] = first;
        return block;
    };

    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "empty", juce::MemoryBlock() },
        { "8 bytes", juce::MemoryBlock(validBytes, 8) },
        { "truncated text", juce::MemoryBlock(validBytes, valid.getSize() / 2) },
        { "other magic", withMagic(0x57) },
        { "length 0", withLength(0) },
        { "negative length", withLength(-5) },
        { "not xml", blockFromText("this is not xml at all") },
        { "unclosed xml", blockFromText("<Orvalis2><PARAM id=\"noise_reduction\" value=\"33\">") },
        // What the framework's XML parser mishandles never reaches it.
        { "processing instruction",
          blockFromText(R"(<Orvalis2><?x?><PARAM id="noise_reduction" value="33"/></Orvalis2>)") },
        { "document type",
          blockFromText(
              R"(<!DOCTYPE Orvalis2 [<!ENTITY n "33">]><Orvalis2><PARAM id="noise_reduction" value="&n;"/></Orvalis2>)") },
        { "comment", blockFromText(R"(<Orvalis2><!-- --><PARAM id="noise_reduction" value="33"/></Orvalis2>)") },
        { "other entity", blockFromText(R"(<Orvalis2><PARAM id="noise_reduction" value="33&x;"/></Orvalis2>)") },
        { "nested deeper",
          blockFromText(R"(<Orvalis2><PARAM id="noise_reduction" value="33"><A/></PARAM></Orvalis2>)") },
        { "text", blockFromText(R"(<Orvalis2>33<PARAM id="noise_reduction" value="33"/></Orvalis2>)") },
        { "second root", blockFromText(R"(<Orvalis2><PARAM id="noise_reduction" value="33"/></Orvalis2><Orvalis2/>)") },
        { "other end tag", blockFromText(R"(<Orvalis2><PARAM id="noise_reduction" value="33"/></Orvalis3>)") },
        { "over 64 KiB", blockFromText("<Orvalis2>" + juce::String::repeatedString(" ", 70000)
                                       + R"(<PARAM id="noise_reduction" value="33"/></Orvalis2>)") },
    };

    for (const auto& [name, block] : cases)
    {
        Orvalis2AudioProcessor processor;
        set(processor, "noise_reduction", 5);
        restore(processor, block);
        EXPECT_FLOAT_EQ(valueOf(processor, "noise_reduction"), 5) << name;
        EXPECT_TRUE(processor.getCurrentVersion().isEmpty()) << name;
    }

    Orvalis2AudioProcessor processor;
    processor.setStateInformation(nullptr, 100);
    EXPECT_FLOAT_EQ(valueOf(processor, "noise_reduction"), 12);

    // A length field larger than the block is clipped to the bytes present.
    restore(processor, withLength(1 << 30));
    EXPECT_FLOAT_EQ(valueOf(processor, "noise_reduction"), 33);
}

TEST(HostState, JunkIsNotSavedBack)
{
    juce::String junk = R"(<Orvalis2 extra="1" current_version="2.0.5"><JUNK a="b"/>)";
    for (int i = 0; i < 200; ++i)
        junk << "<PARAM id=\"bogus" << i << "\" value=\"1\"/><PARAM id=\"noise_reduction\" value=\"" << i % 50
             << "\"/>";
    junk << "</Orvalis2>";

    Orvalis2AudioProcessor processor;
    restore(processor, blockFromText(junk));
    EXPECT_FLOAT_EQ(valueOf(processor, "noise_reduction"), 199 % 50);

    Orvalis2AudioProcessor clean;
    set(clean, "noise_reduction", 199 % 50);
    EXPECT_EQ(save(processor), save(clean)) << stateText(save(processor));
}

// A state saved by version 2.0.5 with every parameter away from its default.
TEST(HostState, StateOfTheFirstVersionLoadsExactly)
{
    juce::MemoryBlock saved;
    ASSERT_TRUE(juce::File(ORVALIS2_FIXTURE_DIR).getChildFile("host_state_2.0.5.bin").loadFileAsData(saved));
    Orvalis2AudioProcessor processor;
    restore(processor, saved);
    for (auto* parameter : processor.getParameters())
        EXPECT_NE(parameter->getValue(), parameter->getDefaultValue())
            << dynamic_cast<juce::RangedAudioParameter*>(parameter)->getParameterID();
    EXPECT_EQ(save(processor), saved);
}

TEST(HostState, ModulesTakeRestoredValuesEvenWhenUnchanged)
{
    // In automatic mode the equaliser ignores a hand edit, so the parameter
    // and the module disagree; a restore of that same value must still reach
    // the module, although the framework reports no change for it. The
    // equaliser installs accepted values at the start of the next block.
    const auto appliedBand1Gain = [](Orvalis2AudioProcessor& processor) {
        processor.prepareToPlay(48000.0, 64);
        juce::AudioBuffer<float> buffer(2, 64);
        buffer.clear();
        juce::MidiBuffer midi;
        processor.processBlock(buffer, midi);
        return processor.getAutoEQProcessor().getParametricEQ().getBand(1).gain;
    };

    Orvalis2AudioProcessor source;
    set(source, "eq_band1_gain", -6.0f);
    const auto block = save(source);

    Orvalis2AudioProcessor target;
    set(target, "eq_band1_gain", -6.0f);
    EXPECT_FLOAT_EQ(appliedBand1Gain(target), 1.0f);

    restore(target, block);
    // A stored -6 is decibels: the factor 0.5.
    EXPECT_FLOAT_EQ(appliedBand1Gain(target), juce::Decibels::decibelsToGain(-6.0f));
    EXPECT_FALSE(target.getUIContext().autoEQContext.isRestoringState.load());
}

TEST(RestoredState, ARestoreLeavesTheHostsSuspensionOfProcessingAsItWas)
{
    Orvalis2AudioProcessor source;
    const auto state = save(source);
    for (const bool suspended : { false, true })
    {
        Orvalis2AudioProcessor target;
        prepare(target);
        target.suspendProcessing(suspended);
        restore(target, state);
        EXPECT_EQ(target.isSuspended(), suspended);
    }
}

TEST(RestoredState, AUsedInstanceGivenAFreshInstancesStateSoundsLikeIt)
{
    const struct
    {
        const char* what;
        std::vector<std::pair<const char*, float>> settings;
    } cases[] = {
        { "all defaults", {} },
        { "static mode with hand-set bands",
          { { "eq_static", 1.0f },
            { "eq_band1_gain", 1.4f },
            { "eq_band2_gain", 0.6f },
            { "eq_band2_quality", 2.5f },
            { "eq_band3_freq", 4000.0f },
            { "eq_makeup", 2.0f } } },
        { "every estimator automatic", { { "loudness_static", 0.0f } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Orvalis2AudioProcessor fresh;
        for (const auto& [id, value] : c.settings)
            set(fresh, id, value);
        prepare(fresh);
        const auto state = save(fresh);

        Orvalis2AudioProcessor used;
        useHard(used);
        restore(used, state);

        expectSameOutput(playAfterRestore(fresh), playAfterRestore(used));
    }
}

TEST(RestoredState, AStateSavedAfterAFreezeSoundsTheSameInAFreshAndAUsedInstance)
{
    Orvalis2AudioProcessor source;
    prepare(source);
    set(source, "loudness_static", 0.0f);
    play(source, 10.0);
    for (const char* id : { "eq_static", "compressor_static", "loudness_static" })
        set(source, id, 1.0f);
    const auto state = save(source);

    Orvalis2AudioProcessor fresh;
    restore(fresh, state);
    prepare(fresh);

    Orvalis2AudioProcessor used;
    useHard(used);
    restore(used, state);

    expectSameOutput(playAfterRestore(fresh), playAfterRestore(used));
}

namespace
{
// What a format wrapper hears of the parameters through the processor: the
// last value told for each parameter index.
struct WrapperEar : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value) override
    {
        heard[index] = value;
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}

    std::map<int, float> heard;
};

std::unique_ptr<Orvalis2AudioProcessor> makeFor(juce::AudioProcessor::WrapperType type)
{
    juce::AudioProcessor::setTypeOfNextNewPlugin(type);
    auto processor = std::make_unique<Orvalis2AudioProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    return processor;
}

void pumpMessages()
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
}
} // namespace

// The LV2 wrapper passes on to the host only the values it is told of, and
// answers no host query: the LV2 build tells it every value once prepared and
// after every restore, so that hosts show the real values, not their zeros.
// Other formats are told only of changes (a told value counts as an edit).
TEST(HostState, TheLV2BuildTellsTheWrapperEveryValueWhenPreparedAndRestored)
{
    Orvalis2AudioProcessor source;
    set(source, "eq_band1_freq", 200.0f);
    const auto block = save(source);

    for (const auto type : { juce::AudioProcessor::wrapperType_LV2, juce::AudioProcessor::wrapperType_VST3 })
    {
        const bool tellsAll = type == juce::AudioProcessor::wrapperType_LV2;
        SCOPED_TRACE(juce::AudioProcessor::getWrapperTypeDescription(type));
        auto processor = makeFor(type);
        WrapperEar wrapper;
        processor->addListener(&wrapper);
        const auto& parameters = processor->getParameters();

        processor->prepareToPlay(48000.0, 512);
        pumpMessages();
        EXPECT_EQ(wrapper.heard.size(), tellsAll ? static_cast<size_t>(parameters.size()) : 0u);
        for (const auto& [index, value] : wrapper.heard)
            EXPECT_EQ(value, parameters[index]->getValue()) << parameters[index]->getName(64);

        wrapper.heard.clear();
        restore(*processor, block);
        pumpMessages();
        auto* frequency = processor->getParameterTree().getParameter("eq_band1_freq");
        EXPECT_FLOAT_EQ(wrapper.heard.at(frequency->getParameterIndex()), frequency->convertTo0to1(200.0f));
        if (tellsAll)
            EXPECT_EQ(wrapper.heard.size(), static_cast<size_t>(parameters.size()));
        processor->removeListener(&wrapper);
    }
}
