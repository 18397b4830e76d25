/*
 * Reads a host state block, an 8-byte little-endian header of magic and text length followed by
 * UTF-8 XML. It also repairs parsed PARAM entries whose value attribute is not a finite number,
 * before a restore applies them.
 */
#include "engine/plugin/HostState.h"

#include <cmath>

std::unique_ptr<juce::XmlElement> HostState::decode(const void* data, int sizeInBytes)
{
    // Eight bytes or fewer leave no text after the header.
    if (data == nullptr || sizeInBytes <= 8)
        return nullptr;

    const auto* bytes = static_cast<const char*>(data);
    if (juce::ByteOrder::littleEndianInt(bytes) != magic)
        return nullptr;

    const auto declaredLength = static_cast<juce::int32>(juce::ByteOrder::littleEndianInt(bytes + 4));
    if (declaredLength <= 0)
        return nullptr;

    // A declared length of 500 in a 100-byte block reads only the 92 bytes after the header.
    const auto length = std::min(sizeInBytes - 8, static_cast<int>(declaredLength));
    return juce::parseXML(juce::String::fromUTF8(bytes + 8, length));
}

namespace
{
bool isFiniteNumber(const juce::String& text)
{
    const auto trimmed = text.trim();
    if (trimmed.isEmpty())
        return false;
    // Locale-independent, as the framework writes the values.
    auto cursor = trimmed.getCharPointer();
    // readDoubleValue advances the cursor past the number it reads, so any leftover characters, as
    // in "1.5x", make the text fail.
    const double value = juce::CharacterFunctions::readDoubleValue(cursor);
    return cursor.isEmpty() && std::isfinite(value);
}
} // namespace

void HostState::keepPresentValuesForInvalidEntries(juce::XmlElement& state, juce::AudioProcessorValueTreeState& tree)
{
    for (auto* child : state.getChildWithTagNameIterator("PARAM"))
    {
        if (! child->hasAttribute("value") || isFiniteNumber(child->getStringAttribute("value")))
            continue;
        // An id the tree does not know loses its value attribute instead.
        if (auto* value = tree.getRawParameterValue(child->getStringAttribute("id")))
            child->setAttribute("value", static_cast<double>(value->load()));
        else
            child->removeAttribute("value");
    }
}
