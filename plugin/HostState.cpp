/*
 * Turns a host state block into ID and value texts, and those texts into a state tree to install.
 * decode checks the eight-byte header, passes the text to the strict state reader and keeps only
 * printable ASCII attributes. restoredState then builds one PARAM child for each present
 * parameter, using a restored value where it parses (clamped to the parameter's range) and the
 * present value otherwise.
 */
#include "plugin/HostState.h"

#include "plugin/StateXmlReader.h"

#include <cmath>
#include <cstring>
#include <map>

namespace HostState
{
namespace
{
// A version stamp longer than this becomes the empty string.
constexpr size_t maximumVersionLength = 32;

// Gives nothing for a missing attribute, one longer than maximumLength, or any byte outside 0x20
// to 0x7e. Whether char is signed or not, bytes above 0x7e fail one of the two tests.
std::optional<juce::String> printableAscii(const std::string* text, size_t maximumLength)
{
    if (text == nullptr || text->size() > maximumLength)
        return std::nullopt;
    for (const char c : *text)
        if (c < 0x20 || c > 0x7e)
            return std::nullopt;
    return juce::String(text->c_str());
}

} // namespace

std::optional<float> finiteNumber(const juce::String& text)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return std::nullopt;
    // readDoubleValue moves cursor past what it parsed; any leftover character, as in "1.5x",
    // refuses the text, and so does a non-finite value.
    auto cursor = trimmed.getCharPointer();
    const double value = juce::CharacterFunctions::readDoubleValue(cursor);
    if (! cursor.isEmpty() || ! std::isfinite(value))
        return std::nullopt;
    return static_cast<float>(value);
}

std::optional<Contents> decode(const void* data, int sizeInBytes)
{
    // A block of eight bytes or fewer has no room for text after the four-byte magic and the
    // four-byte length.
    if (data == nullptr || sizeInBytes <= 8)
        return std::nullopt;

    const auto* bytes = static_cast<const char*>(data);
    if (juce::ByteOrder::littleEndianInt(bytes) != magic)
        return std::nullopt;
    // The length is read unsigned and then taken as signed, so values of 2^31 and above turn
    // negative and are refused, as zero is.
    const auto declaredLength = static_cast<juce::int32>(juce::ByteOrder::littleEndianInt(bytes + 4));
    if (declaredLength <= 0)
        return std::nullopt;

    const auto* text = bytes + 8;
    // Example: a 100-byte block that declares 500 gives 92 bytes of text; one that declares 20
    // gives 20.
    const auto length = static_cast<size_t>(std::min(sizeInBytes - 8, static_cast<int>(declaredLength)));
    const auto* zero = static_cast<const char*>(std::memchr(text, 0, length));
    const auto xml = readStateXml({ text, zero != nullptr ? static_cast<size_t>(zero - text) : length });
    if (! xml)
        return std::nullopt;

    Contents contents;
    contents.tag = xml->root.tag;
    contents.version = printableAscii(xml->root.attribute(versionAttribute), maximumVersionLength).value_or("");
    for (const auto& child : xml->children)
    {
        if (child.tag != "PARAM")
            continue;
        // A PARAM that lacks either attribute, or has one refused, is dropped; duplicate IDs are
        // all kept, in order.
        const auto id = printableAscii(child.attribute("id"), maximumStateTextBytes);
        const auto value = printableAscii(child.attribute("value"), maximumStateTextBytes);
        if (id && value)
            contents.values.emplace_back(*id, *value);
    }
    return contents;
}

juce::ValueTree restoredState(const Contents& contents, juce::AudioProcessorValueTreeState& tree)
{
    // For each ID the map keeps the last value that is valid, so a valid later duplicate overrides
    // an earlier one. Unknown IDs and texts that do not parse are skipped.
    std::map<juce::String, float> restored;
    for (const auto& [id, text] : contents.values)
    {
        auto* parameter = tree.getParameter(id);
        const auto value = finiteNumber(text);
        if (parameter != nullptr && value)
            restored[id] = parameter->getNormalisableRange().getRange().clipValue(*value);
    }

    // The children in the order of the present state, which is the order
    // the framework saves them in.
    juce::ValueTree state(tree.state.getType());
    for (const auto& present : tree.state)
    {
        const auto id = present.getProperty("id").toString();
        const auto* value = tree.getRawParameterValue(id);
        // Children that are not PARAM, or whose id names no parameter, are left out.
        if (! present.hasType("PARAM") || value == nullptr)
            continue;
        const auto found = restored.find(id);
        juce::ValueTree child("PARAM");
        child.setProperty("id", id, nullptr);
        // An ID the contents do not restore keeps the parameter's current raw value, so no present
        // parameter is dropped.
        child.setProperty("value", found != restored.end() ? found->second : value->load(), nullptr);
        state.appendChild(child, nullptr);
    }
    return state;
}
} // namespace HostState
