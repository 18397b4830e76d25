/*
 * Checks base64_to_floats, which decodes text into 32-bit floats and appends them to a caller's
 * vector. A table of cases fixes where decoding stops, what happens to leftover bytes and bits,
 * and that existing values stay in front. A round trip through nr_test::encodeBase64 compares raw
 * bit patterns, so signed zeros, infinities, subnormals and NaN payloads must come back bit for
 * bit. A repeated decode shows that the output is appended to, never replaced.
 */
#include "neural/Base64.h"

#include "test_nr_support.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace
{
std::vector<std::uint32_t> bitsOf(const std::vector<float>& values)
{
    std::vector<std::uint32_t> bits;
    for (float v : values)
        bits.push_back(std::bit_cast<std::uint32_t>(v));
    return bits;
}

// One table row: the vector's content before the call, the content expected after it, and a label
// printed when the row fails.
struct DecodeCase
{
    const char* what;
    std::string text;
    std::vector<float> before;
    std::vector<float> after;
};

TEST(NrBase64, DecodesAndAppendsAsSpecified)
{
    const std::vector<DecodeCase> cases {
        { "empty text leaves the vector as it was", "", { 7.0f }, { 7.0f } },
        { "bytes 00 00 80 3F are 1.0", "AACAPw==", {}, { 1.0f } },
        { "padding is optional", "AACAPw", {}, { 1.0f } },
        { "decoding stops at the first '='", "AACAPw==AACAPw==", {}, { 1.0f } },
        { "decoding stops at a line break", "AACAPw\nAACAPw==", {}, { 1.0f } },
        { "decoding stops at a URL-safe character", "AACAPwAAgD-A", {}, { 1.0f } },
        { "values are appended after existing ones", "AACAPwAAAEA=", { 7.0f }, { 7.0f, 1.0f, 2.0f } },
        { "non-zero leftover bits are ignored", "AACAPx==", {}, { 1.0f } },
        { "bytes after the last whole value are dropped", "AACAPwAAAA==", {}, { 1.0f } },
        { "fewer than four bytes give nothing", "AACA", { 3.0f }, { 3.0f } },
    };

    for (const auto& c : cases)
    {
        // Each case starts from its own copy of before, so no case sees values appended by
        // another.
        auto values = c.before;
        base64_to_floats(c.text, values);
        EXPECT_EQ(values, c.after) << c.what;
    }
}

// The values include the two zeros, a subnormal, the largest float, an infinity and two raw bit
// patterns, none of which may change on the way through.
TEST(NrBase64, RoundTripsEveryBitPattern)
{
    const std::vector<float> values { 0.0f,
                                      -0.0f,
                                      1.5f,
                                      -3.25e-7f,
                                      std::numeric_limits<float>::denorm_min(),
                                      std::numeric_limits<float>::max(),
                                      -std::numeric_limits<float>::infinity(),
                                      std::bit_cast<float>(0x7fc01234u),
                                      std::bit_cast<float>(0xdeadbeefu) };
    // Every length gives a different final group: no padding, "=", "==".
    for (size_t n = 1; n <= values.size(); ++n)
    {
        // A prefix of n floats is 4n bytes, and 4n mod 3 cycles through 1, 2, 0: one float leaves
        // one byte over ("=="), two leave two ("="), three fill whole groups.
        const std::vector<float> expected(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(n));
        std::vector<float> decoded;
        base64_to_floats(nr_test::encodeBase64(expected), decoded);
        EXPECT_EQ(bitsOf(decoded), bitsOf(expected)) << n << " values";
    }
}

TEST(NrBase64, DecodingTwiceAppendsTwice)
{
    const std::string text = nr_test::encodeBase64(std::vector<float> { 1.0f, -2.0f });
    std::vector<float> values;
    base64_to_floats(text, values);
    // The second call on a non-empty vector must add the same two values after the first pair, not
    // overwrite them.
    base64_to_floats(text, values);
    EXPECT_EQ(values, (std::vector<float> { 1.0f, -2.0f, 1.0f, -2.0f }));
}
} // namespace
