// Host state is outside input: a host may hand over any bytes. A restore
// must end promptly, leave every parameter in its range, save no junk back
// and leave the processor producing finite audio.

#include "plugin/HostState.h"
#include "plugin/PluginProcessor.h"
#include "plugin/StateXmlReader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>

namespace
{
// Reads the named file from the directory given by ORVALIS2_FIXTURE_DIR into a new block. The
// load's result is not checked, so a test that needs content checks the size itself, as the
// hostile-blob test does.
juce::MemoryBlock fixture(const char* name)
{
    juce::MemoryBlock block;
    juce::File(ORVALIS2_FIXTURE_DIR).getChildFile(name).loadFileAsData(block);
    return block;
}

// Returns the state a host would receive, so two saves can be compared byte for byte.
juce::MemoryBlock save(Orvalis2AudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation(block);
    return block;
}

// The state saved by version 2.0.5, every parameter away from its default,
// with the plug-in and its four modules switched on, so that the audio
// after a restore runs through the whole chain.
juce::MemoryBlock validState()
{
    Orvalis2AudioProcessor processor;
    const auto saved = fixture("host_state_2.0.5.bin");
    processor.setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    for (const auto* id :
         { "bypass", "noise_reduction_enabled", "compression_enabled", "eq_enabled", "limiter_enabled" })
    {
        auto* parameter = processor.getParameterTree().getParameter(id);
        // The value is normalised: 0 switches bypass off and 1 switches each module on.
        parameter->setValueNotifyingHost(juce::String(id) == "bypass" ? 0.0f : 1.0f);
    }
    // The save happens after the switches change, so the mutator starts from a state that already
    // has them on.
    return save(processor);
}

// Pieces that reach the parser's corners.
const std::string_view tokens[] = {
    "<",
    ">",
    "/>",
    "</",
    "&",
    "&amp;",
    "&#",
    "&#x110000;",
    "&#65;",
    "&bogus;",
    "<?x?>",
    "<?"
    "?>",
    "<!DOCTYPE a [<!ENTITY e 'x'>]>",
    "<!--",
    "-->",
    "<![CDATA[",
    "]]>",
    "\"",
    "'",
    "=",
    " ",
    "\t",
    std::string_view("\0", 1),
    "<PARAM>",
    "<PARAM id=\"noise_reduction\" value=\"1e39\"/>",
    "<PARAM id=\"bogus\" value=\"1\"/>",
    "<PARAM id=\"bypass\" value=\"nan\"/>",
    "<a><b><c>",
    "</a>",
    "value=\"-inf\"",
    "id=\"loudness_gain\"",
    "\xff\xfe",
    "\xc3\x28",
};

// Values for the parameters, in and out of range and not numbers at all.
const std::string_view values[] = {
    "0",   "1",    "-1",  "0.5",  "12",    "49.99", "50.0001", "-80", "8000", "1e38",  "-1e38", "1e-45", "3.4028236e38",
    "nan", "-nan", "inf", "-inf", "1e999", "0x10",  " 7 ",     "",    "1,5",  "12abc", "+3",    ".5",    "-0",
};

// Produces damaged copies of one valid state. Its generator has a fixed seed, so every run yields
// the same sequence and a failing mutation number can be reproduced.
class Mutator
{
public:
    // Only a reference is kept, so the block passed in must outlive the mutator.
    explicit Mutator(const juce::MemoryBlock& validToUse) : valid(validToUse) {}

    juce::MemoryBlock next()
    {
        // Each call starts again from the valid bytes and applies 1 to 3 mutations, so damage
        // never builds up across calls.
        std::string bytes(static_cast<const char*>(valid.getData()), valid.getSize());
        const int count = 1 + static_cast<int>(random() % 3);
        for (int i = 0; i < count; ++i)
            mutate(bytes);
        return { bytes.data(), bytes.size() };
    }

private:
    // Returns a position from 0 to size inclusive, so an insert can also land after the last byte.
    size_t anywhere(const std::string& bytes) { return bytes.empty() ? 0 : random() % (bytes.size() + 1); }

    void mutate(std::string& bytes)
    {
        // Nine equally likely outcomes: cases 7 and 8 both replace a value, so that happens about
        // two times in nine, and the default takes 6.
        switch (random() % 9)
        {
            case 7:
            case 8: // a value replaced
            {
                // The search starts at a random position, so whichever value follows it is hit.
                // Offset 7 is the length of value=". For example, a match at 10 with its closing
                // quote at 20 replaces the 3 bytes from 17. If there is no match or no closing
                // quote, nothing changes.
                const auto start = bytes.find("value=\"", anywhere(bytes));
                const auto end = start == std::string::npos ? start : bytes.find('"', start + 7);
                if (end != std::string::npos)
                    bytes.replace(start + 7, end - start - 7, std::string(values[random() % std::size(values)]));
                break;
            }
            case 0: // one byte changed
                if (! bytes.empty())
                    bytes[random() % bytes.size()] = static_cast<char>(random() % 256);
                break;
            case 1: // a token inserted
            {
                bytes.insert(anywhere(bytes), std::string(tokens[random() % std::size(tokens)]));
                break;
            }
            case 2: // a stretch removed
            {
                // erase clamps the count to what remains, so between 0 and 63 bytes go, and a
                // start at the end removes nothing.
                const auto start = anywhere(bytes);
                bytes.erase(start, random() % 64);
                break;
            }
            case 3: // a stretch repeated
            {
                const auto start = anywhere(bytes);
                // A piece of up to 255 bytes is inserted 0 to 7 times at its own start, so the
                // copies sit back to back.
                const auto piece = bytes.substr(start, random() % 256);
                for (auto times = random() % 8; times > 0; --times)
                    bytes.insert(start, piece);
                break;
            }
            case 4: // cut short
                // A cut at the full size leaves the bytes unchanged.
                bytes.resize(anywhere(bytes));
                break;
            case 5: // another length field
                if (bytes.size() >= 8)
                {
                    // Bytes 4 to 7 are overwritten lowest byte first with one of seven words.
                    // Among them are values on either side of the sign bit, all ones, and size
                    // minus 9, the span of text the test itself reads from offset 8.
                    const juce::uint32 lengths[] = { 0,
                                                     1,
                                                     0x7fffffff,
                                                     0x80000000,
                                                     0xffffffff,
                                                     static_cast<juce::uint32>(bytes.size() - 9),
                                                     static_cast<juce::uint32>(random()) };
                    const auto length = lengths[random() % std::size(lengths)];
                    for (int i = 0; i < 4; ++i)
                        bytes[4 + static_cast<size_t>(i)] = static_cast<char>((length >> (8 * i)) & 0xff);
                }
                break;
            default: // elements nested deeper
            {
                // Inserts up to 1999 unclosed PARAM tags at one spot, far deeper than any valid
                // state nests.
                const auto depth = random() % 2000;
                std::string nest;
                for (size_t i = 0; i < depth; ++i)
                    nest += "<PARAM>";
                bytes.insert(anywhere(bytes), nest);
                break;
            }
        }
    }

    const juce::MemoryBlock& valid;
    std::mt19937 random { 20261217 };
};

// One processor, prepared at 48 kHz with 64-sample blocks, serves every restore in a test. Each
// check therefore also sees whatever an earlier bad input left behind.
class HostStateFuzz : public testing::Test
{
protected:
    void SetUp() override
    {
        processor.prepareToPlay(48000.0, blockSize);
        noise.setSize(2, blockSize);
    }

    // Restores the block; fails when it takes unreasonably long (a hang
    // shows as a test that never ends, this bound names the input).
    void restore(const juce::MemoryBlock& block, const juce::String& what)
    {
        const auto started = std::chrono::steady_clock::now();
        // Only the restore itself is timed, not the checks after it.
        processor.setStateInformation(block.getData(), static_cast<int>(block.getSize()));
        const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        EXPECT_LT(seconds, 2.0) << what << " took " << seconds << " s";
    }

    void expectSoundState(const juce::String& what)
    {
        // Each parameter's raw, unnormalised value is checked against its own range, and NaN fails
        // the finite test. The ASSERT ends this helper at the first bad parameter.
        for (auto* parameter : processor.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(parameter);
            const auto id = ranged->getParameterID();
            const float value = processor.getParameterTree().getRawParameterValue(id)->load();
            const auto& range = ranged->getNormalisableRange();
            ASSERT_TRUE(std::isfinite(value) && value >= range.start && value <= range.end)
                << what << ": " << id << " = " << value;
        }

        // What is saved again is the plug-in's own state and nothing else.
        const auto saved = save(processor);
        // The text is read from byte 8 up to one byte short of the end, so a saved block carries 8
        // bytes before the text and 1 after it.
        const auto xml = HostState::readStateXml(
            std::string_view(static_cast<const char*>(saved.getData()) + 8, saved.getSize() - 9));
        ASSERT_TRUE(xml) << what;
        // One child per parameter: any element kept from the restored input would raise the count.
        ASSERT_EQ(xml->children.size(), static_cast<size_t>(processor.getParameters().size())) << what;
        // The size cap also catches kept junk, such as thousands of nested tags.
        EXPECT_LE(saved.getSize(), 4096u) << what;

        // Noise between -0.5 and 0.5 on both channels. The seeded juce::Random continues across
        // calls, so the whole test is repeatable.
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
                noise.setSample(channel, i, 0.5f * (random.nextFloat() * 2.0f - 1.0f));
        processor.processBlock(noise, midi);
        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < blockSize; ++i)
                ASSERT_TRUE(std::isfinite(noise.getSample(channel, i))) << what << ": sample " << i;
    }

    static constexpr int blockSize = 64;
    Orvalis2AudioProcessor processor;
    juce::AudioBuffer<float> noise;
    juce::MidiBuffer midi;
    juce::Random random { 7 };
};
} // namespace

TEST_F(HostStateFuzz, CommittedHostileBlobsAreRefused)
{
    // The default state; a refused blob must leave the saved bytes identical to it.
    const auto before = save(processor);
    for (const auto* name : { "host_state_hang.bin", "host_state_deep.bin" })
    {
        const auto blob = fixture(name);
        // A missing fixture loads empty and would pass trivially, so the size is checked first.
        ASSERT_GT(blob.getSize(), 8u) << name;
        restore(blob, name);
        EXPECT_EQ(save(processor), before) << name << " changed the state";
        expectSoundState(name);
    }
}

TEST_F(HostStateFuzz, MutationsOfAValidStateRestoreSafely)
{
    const auto valid = validState();
    Mutator mutator(valid);
    constexpr int mutations = 3000;
    int accepted = 0;
    for (int i = 0; i < mutations; ++i)
    {
        const auto block = mutator.next();
        // decode only counts how many blocks the reader accepts; restore runs on every block
        // either way.
        if (HostState::decode(block.getData(), static_cast<int>(block.getSize())))
            ++accepted;
        restore(block, "mutation " + juce::String(i));
        expectSoundState("mutation " + juce::String(i));
        // An ASSERT inside a helper returns only from that helper, so the loop stops here at the
        // first fatal failure.
        if (HasFatalFailure())
            return;
    }
    // Enough of them pass the reader to exercise the restore itself.
    EXPECT_GT(accepted, mutations / 10);
    // The plain valid state still loads after all that.
    restore(valid, "the valid state");
    // After 3000 restores into the same processor, the valid state must still round-trip exactly,
    // so no earlier input left a lasting change.
    EXPECT_EQ(save(processor), valid);
}
