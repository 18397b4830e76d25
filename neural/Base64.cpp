#include "neural/Base64.h"

#include <array>
#include <bit>
#include <cstdint>

namespace
{
constexpr std::array<int8_t, 256> makeAlphabetTable()
{
    std::array<int8_t, 256> table {};
    table.fill(-1);
    constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (size_t i = 0; i < alphabet.size(); ++i)
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<int8_t>(i);
    return table;
}

constexpr auto alphabetTable = makeAlphabetTable();

int8_t sextet(char c)
{
    return alphabetTable[static_cast<unsigned char>(c)];
}

// The little-endian float in four bytes.
float valueOf(const uint8_t* bytes)
{
    const uint32_t word = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    return std::bit_cast<float>(word);
}

size_t decodableLength(std::string_view text)
{
    size_t length = 0;
    while (length < text.size() && sextet(text[length]) >= 0)
        ++length;
    return length;
}
} // namespace

void base64_to_floats(std::string_view text, std::vector<float>& values)
{
    const size_t characters = decodableLength(text);
    const size_t valueCount = characters * 6 / 8 / 4;
    const size_t first = values.size();
    values.resize(first + valueCount);
    float* out = values.data() + first;

    // Sixteen characters carry 96 bits: three whole values.
    const size_t groups = valueCount / 3;
    for (size_t g = 0; g < groups; ++g)
    {
        const char* in = text.data() + 16 * g;
        uint8_t bytes[12];
        for (int q = 0; q < 4; ++q)
        {
            const uint32_t bits = static_cast<uint32_t>(sextet(in[4 * q])) << 18 | static_cast<uint32_t>(sextet(in[4 * q + 1])) << 12
                                | static_cast<uint32_t>(sextet(in[4 * q + 2])) << 6 | static_cast<uint32_t>(sextet(in[4 * q + 3]));
            bytes[3 * q] = static_cast<uint8_t>(bits >> 16);
            bytes[3 * q + 1] = static_cast<uint8_t>(bits >> 8);
            bytes[3 * q + 2] = static_cast<uint8_t>(bits);
        }
        for (int v = 0; v < 3; ++v)
            *out++ = valueOf(bytes + 4 * v);
    }

    // The last values, a character at a time.
    uint32_t accumulator = 0;
    int bits = 0;
    uint8_t bytes[4];
    int bytesInValue = 0;
    for (size_t i = 16 * groups; i < characters && out != values.data() + first + valueCount; ++i)
    {
        accumulator = (accumulator << 6) | static_cast<uint32_t>(sextet(text[i]));
        bits += 6;
        if (bits < 8)
            continue;

        bits -= 8;
        bytes[bytesInValue] = static_cast<uint8_t>(accumulator >> bits);
        if (++bytesInValue == 4)
        {
            *out++ = valueOf(bytes);
            bytesInValue = 0;
        }
    }
}
