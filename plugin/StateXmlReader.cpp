/*
 * Parses the plug-in's saved state text into a root element and its attribute-only children,
 * refusing anything outside that flat form. readStateXml first rejects text over the size limit,
 * then runs one Reader pass. Reader::document drives the pass: declaration, root start tag, each
 * child's start tag and, when it opens with ">", its end tag, then the root's end tag. Every
 * helper advances one shared position and returns false on any mismatch, and each false ends the
 * whole parse with no result. Attribute values are decoded while they are read, so the caller gets
 * plain text.
 */
#include "plugin/StateXmlReader.h"

#include <algorithm>
#include <cstdint>

namespace HostState
{
const std::string* StateXmlElement::attribute(std::string_view name) const
{
    // A linear search that returns the first match. Names are unique, because startTag refuses a
    // repeated one.
    for (const auto& [attributeName, value] : attributes)
        if (attributeName == name)
            return &value;
    return nullptr;
}

namespace
{
// Only the four XML white-space characters count; a form feed or vertical tab is text and so is
// refused.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool isNameStart(char c)
{
    // Names are ASCII only: any byte of a multi-byte UTF-8 character ends or refuses a name.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':';
}

bool isNameChar(char c)
{
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

void appendUtf8(std::string& out, std::uint32_t codePoint)
{
    // Example: 0xE9 takes the two-byte branch, giving 0xC3 (0xC0 | 3) and then 0xA9 (0x80 | 0x29).
    if (codePoint < 0x80)
    {
        out += static_cast<char>(codePoint);
    }
    else if (codePoint < 0x800)
    {
        out += static_cast<char>(0xc0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3f));
    }
    else if (codePoint < 0x10000)
    {
        out += static_cast<char>(0xe0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (codePoint & 0x3f));
    }
    else
    {
        out += static_cast<char>(0xf0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (codePoint & 0x3f));
    }
}

// A cursor over the text; every read checks the end, and every loop
// advances, so a pass is linear in the text's length.
class Reader
{
public:
    explicit Reader(std::string_view textToRead) : text(textToRead) {}

    std::optional<StateXml> document()
    {
        // A leading UTF-8 byte order mark is dropped when present.
        skip("\xef\xbb\xbf");
        skipSpace();
        // A declaration is read only when the text starts with it; without one, parsing goes
        // straight to the root.
        if (skip("<?xml") && ! declarationRest())
            return std::nullopt;
        skipSpace();

        StateXml xml;
        bool rootHasContent = false;
        if (! startTag(xml.root, rootHasContent))
            return std::nullopt;
        // A root closed with "/>" has no children, so the loop never runs.
        while (rootHasContent)
        {
            skipSpace();
            if (skip("</"))
            {
                if (! endTagRest(xml.root.tag))
                    return std::nullopt;
                break;
            }
            StateXmlElement child;
            bool childHasContent = false;
            if (! startTag(child, childHasContent))
                return std::nullopt;
            // After a child's ">", only white space may come before its end tag, so a child with
            // children or text is refused.
            if (childHasContent)
            {
                skipSpace();
                if (! skip("</") || ! endTagRest(child.tag))
                    return std::nullopt;
            }
            xml.children.push_back(std::move(child));
        }
        skipSpace();
        // Anything other than white space after the root's end tag refuses the text.
        if (position != text.size())
            return std::nullopt;
        return xml;
    }

private:
    bool atEnd() const { return position >= text.size(); }
    char peek() const { return atEnd() ? '\0' : text[position]; }

    bool skip(std::string_view literal)
    {
        // Near the end, the slice is shorter than the literal and the comparison fails, so no read
        // passes the text.
        if (text.substr(position, literal.size()) != literal)
            return false;
        position += literal.size();
        return true;
    }

    void skipSpace()
    {
        while (! atEnd() && isSpace(text[position]))
            ++position;
    }

    // After "<?xml": white space, then pseudo-attributes up to "?>".
    bool declarationRest()
    {
        // The space keeps "<?xml" from matching the start of a longer target such as
        // "<?xml-stylesheet".
        if (! isSpace(peek()))
            return false;
        const auto end = text.find("?>", position);
        if (end == std::string_view::npos)
            return false;
        const auto body = text.substr(position, end - position);
        // The body is skipped unparsed; only markup characters inside it are refused.
        if (body.find_first_of("<>&") != std::string_view::npos)
            return false;
        position = end + 2;
        return true;
    }

    bool name(std::string& out)
    {
        if (! isNameStart(peek()))
            return false;
        const auto start = position;
        while (! atEnd() && isNameChar(text[position]))
            ++position;
        out.assign(text.substr(start, position - start));
        return true;
    }

    // "<tag attributes" then "/>" (no content) or ">" (content follows).
    bool startTag(StateXmlElement& element, bool& hasContent)
    {
        if (! skip("<") || ! name(element.tag))
            return false;
        for (;;)
        {
            // Records whether white space came before this token: an attribute must be set off
            // from the tag or the previous value, so <a b="1"c="2"> is refused.
            const bool spaced = isSpace(peek());
            skipSpace();
            if (skip("/>"))
            {
                hasContent = false;
                return true;
            }
            if (skip(">"))
            {
                hasContent = true;
                return true;
            }
            std::string attributeName, value;
            if (! spaced || ! name(attributeName))
                return false;
            skipSpace();
            if (! skip("="))
                return false;
            skipSpace();
            // A repeated name is refused, and so is a new attribute once the element already holds
            // the maximum (a ninth when the maximum is 8).
            if (! quotedValue(value) || element.attribute(attributeName) != nullptr
                || element.attributes.size() == maximumStateAttributes)
                return false;
            element.attributes.emplace_back(std::move(attributeName), std::move(value));
        }
    }

    // After "</": the tag, optional white space, ">".
    bool endTagRest(const std::string& tag)
    {
        std::string closing;
        // The end tag must repeat the start tag's name exactly, so <a></b> is refused.
        if (! name(closing) || closing != tag)
            return false;
        skipSpace();
        return skip(">");
    }

    bool quotedValue(std::string& value)
    {
        const char quote = peek();
        if (quote != '"' && quote != '\'')
            return false;
        ++position;
        // The other quote character is kept as text: 'say "hi"' yields say "hi".
        while (! atEnd() && text[position] != quote)
        {
            const char c = text[position];
            if (c == '<')
                return false;
            if (c == '&')
            {
                if (! reference(value))
                    return false;
                // reference has already moved past the whole entity, so the loop must not advance
                // again.
                continue;
            }
            value += c;
            ++position;
        }
        if (atEnd())
            return false;
        ++position;
        return true;
    }

    // "&name;" of the five predefined entities, "&#digits;" or "&#xhex;".
    bool reference(std::string& value)
    {
        static constexpr std::pair<std::string_view, char> predefined[] = {
            { "&amp;", '&' }, { "&lt;", '<' }, { "&gt;", '>' }, { "&quot;", '"' }, { "&apos;", '\'' },
        };
        for (const auto& [entity, character] : predefined)
            if (skip(entity))
            {
                value += character;
                return true;
            }
        if (! skip("&#"))
            return false;
        // Only a lowercase "x" marks hexadecimal; "&#X41;" fails on the "X".
        const bool hex = skip("x");
        std::uint32_t codePoint = 0;
        int digits = 0;
        for (; ! atEnd() && text[position] != ';'; ++position, ++digits)
        {
            const char c = text[position];
            int digit = -1;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (hex && c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            // Refusing a ninth digit keeps the value within 32 bits, since 8 hex digits at most
            // reach 0xFFFFFFFF. Example: "&#x41;" gives 0x41, that is "A".
            if (digit < 0 || digits >= 8)
                return false;
            codePoint = codePoint * (hex ? 16u : 10u) + static_cast<std::uint32_t>(digit);
        }
        // Zero, values above the Unicode range and the surrogate range 0xD800 to 0xDFFF are
        // refused, as is a reference with no ";".
        if (atEnd() || digits == 0 || codePoint == 0 || codePoint > 0x10ffff
            || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;
        ++position;
        appendUtf8(value, codePoint);
        return true;
    }

    std::string_view text;
    size_t position = 0;
};
} // namespace

std::optional<StateXml> readStateXml(std::string_view text)
{
    // The length limit is checked before any parsing, so an oversized text costs no pass.
    if (text.size() > maximumStateTextBytes)
        return std::nullopt;
    return Reader(text).document();
}
} // namespace HostState
