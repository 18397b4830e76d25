#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace HostState
{
// One element of the state's text: its tag and its attributes with their
// values decoded, in the order written.
struct StateXmlElement
{
    std::string tag;
    std::vector<std::pair<std::string, std::string>> attributes;

    // The value of the named attribute, null when the element has none.
    const std::string* attribute(std::string_view name) const;
};

// The state's text as the plug-in writes it: an optional declaration, then
// one root element whose children have attributes only.
struct StateXml
{
    StateXmlElement root;
    std::vector<StateXmlElement> children;
};

// Longest text the reader takes: far above any real state (about 1.6 KB).
constexpr size_t maximumStateTextBytes = 64 * 1024;
// Most attributes of one element (the plug-in writes at most two).
constexpr size_t maximumStateAttributes = 8;

// A strict reader of that flat form, in one pass over the text, without the
// framework's general XML parser. It refuses (returns nothing for) text
// longer than the maximum, processing instructions other than a leading
// declaration, document types, comments, character data sections, text
// other than white space, entity references other than the five predefined
// ones and character references, children with children, malformed names
// and attributes, repeated attributes, elements with more than the maximum
// of attributes and anything after the root element.
std::optional<StateXml> readStateXml(std::string_view text);
} // namespace HostState
