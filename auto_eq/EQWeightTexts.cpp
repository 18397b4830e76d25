#include "auto_eq/EQWeightTexts.h"

#include "noise_reduction/Base64.h"

namespace
{
constexpr size_t gruTexts = 32;
constexpr size_t estimatorTexts = 6;

std::span<const std::string_view> embeddedTexts()
{
    const auto texts = eqWeightTexts();
    if (texts.size() != gruTexts + estimatorTexts)
        throw std::invalid_argument("the compiled-in spectral-correction model holds " + std::to_string(texts.size())
                                    + " weight texts, expected " + std::to_string(gruTexts + estimatorTexts));
    return texts;
}
} // namespace

std::span<const std::string_view> eqGruWeightTexts()
{
    return embeddedTexts().first(gruTexts);
}

std::span<const std::string_view> eqParEstimatorWeightTexts()
{
    return embeddedTexts().subspan(gruTexts);
}

EQWeightTextReader::EQWeightTextReader(std::span<const std::string_view> weightTexts, size_t expectedTexts)
    : texts(weightTexts)
{
    if (texts.size() != expectedTexts)
        throw std::invalid_argument("expected " + std::to_string(expectedTexts) + " weight texts, got "
                                    + std::to_string(texts.size()));
}

std::span<const float> EQWeightTextReader::next(size_t expectedValues)
{
    if (nextText >= texts.size())
        throw std::invalid_argument("more tensors than weight texts");

    decoded.clear();
    base64_to_floats(texts[nextText], decoded);
    if (decoded.size() != expectedValues)
        throw std::invalid_argument("weight text " + std::to_string(nextText + 1) + " decodes to "
                                    + std::to_string(decoded.size()) + " values, expected "
                                    + std::to_string(expectedValues));
    ++nextText;
    return decoded;
}
