/*
 * Splits the single compiled-in list of weight texts: the recurrent network takes the first 32 and
 * the estimator the last 6. The total is checked on every call.
 */
#include "auto_eq/EQWeightTexts.h"

#include <cstddef>
#include <stdexcept>
#include <string>

namespace
{
constexpr size_t gruTexts = 32;
constexpr size_t estimatorTexts = 6;

std::span<const std::string_view> embeddedTexts()
{
    const auto texts = eqWeightTexts();
    // Any count other than 38 throws before either share is cut out, so first and subspan never go
    // past the list's end.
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
