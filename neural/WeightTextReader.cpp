/*
 * Takes the encoded weight texts in order. The constructor checks the text count, and each call to
 * next checks the decoded length, so any mismatch throws std::invalid_argument naming the text.
 */
#include "neural/WeightTextReader.h"

#include "neural/Base64.h"

#include <stdexcept>
#include <string>

namespace Neural
{
WeightTextReader::WeightTextReader(std::span<const std::string_view> weightTexts, size_t expectedTexts)
    : texts(weightTexts)
{
    if (texts.size() != expectedTexts)
        throw std::invalid_argument("expected " + std::to_string(expectedTexts) + " weight texts, got "
                                    + std::to_string(texts.size()));
}

std::span<const float> WeightTextReader::next(size_t expectedValues)
{
    if (nextText >= texts.size())
        throw std::invalid_argument("more tensors than weight texts");

    // One buffer is reused, so this overwrites the values behind the span returned by the previous
    // call.
    decoded.clear();
    base64_to_floats(texts[nextText], decoded);
    if (decoded.size() != expectedValues)
        throw std::invalid_argument("weight text " + std::to_string(nextText) + " decodes to "
                                    + std::to_string(decoded.size()) + " values, expected "
                                    + std::to_string(expectedValues));
    // The index advances only after the size check, so an error names the failing text's own
    // index.
    ++nextText;
    return decoded;
}
} // namespace Neural
