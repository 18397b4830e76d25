/*
 * Decodes base64 text into floats. A fast loop handles sixteen characters (three values) per pass.
 * A lookup table maps each character to its six-bit value, or to -1 for a character outside the
 * alphabet. A bit-accumulator loop then takes the remaining characters, or the group that held a
 * bad character. It stops at that character, so values end there.
 */
#include "neural/Base64.h"

#include <array>
#include <bit>
#include <cstdint>

namespace
{
constexpr std::array<int8_t, 256> makeAlphabetTable()
{
    std::array<int8_t, 256> table {};
    // -1 marks characters outside the alphabet.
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
    const uint32_t word
        = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    return std::bit_cast<float>(word);
}
} // namespace

void base64_to_floats(std::string_view text, std::vector<float>& values)
{
    // Each character carries six bits and each value 32. Example: 160 characters reserve 160 * 6 /
    // 8 / 4 = 30 values.
    values.reserve(values.size() + text.size() * 6 / 8 / 4);

    // Sixteen characters carry 96 bits: three whole values. A group with a
    // character outside the alphabet ends this loop; the rest goes a
    // character at a time.
    size_t next = 0;
    for (; next + 16 <= text.size(); next += 16)
    {
        int8_t sextets[16];
        int8_t any = 0;
        for (int j = 0; j < 16; ++j)
        {
            sextets[j] = sextet(text[next + static_cast<size_t>(j)]);
            // Valid sextets lie in 0 to 63, so the OR is negative exactly when some character
            // mapped to -1.
            any = static_cast<int8_t>(any | sextets[j]);
        }
        if (any < 0)
            break;

        uint8_t bytes[12];
        for (int q = 0; q < 4; ++q)
        {
            // Four sextets give 24 bits, which are split into three bytes.
            const uint32_t bits
                = static_cast<uint32_t>(sextets[4 * q]) << 18 | static_cast<uint32_t>(sextets[4 * q + 1]) << 12
                  | static_cast<uint32_t>(sextets[4 * q + 2]) << 6 | static_cast<uint32_t>(sextets[4 * q + 3]);
            bytes[3 * q] = static_cast<uint8_t>(bits >> 16);
            bytes[3 * q + 1] = static_cast<uint8_t>(bits >> 8);
            bytes[3 * q + 2] = static_cast<uint8_t>(bits);
        }
        for (int v = 0; v < 3; ++v)
            values.push_back(valueOf(bytes + 4 * v));
    }

    uint32_t accumulator = 0;
    int bits = 0;
    uint8_t bytes[4];
    int bytesInValue = 0;
    // next still points at the start of a rejected group, so its valid leading characters are
    // decoded here. bytesInValue starts at 0 because each fast group ends on a value boundary.
    for (; next < text.size() && sextet(text[next]) >= 0; ++next)
    {
        accumulator = (accumulator << 6) | static_cast<uint32_t>(sextet(text[next]));
        bits += 6;
        if (bits < 8)
            continue;

        bits -= 8;
        // The shift brings the oldest eight unused bits to the bottom, and the cast keeps only
        // those.
        bytes[bytesInValue] = static_cast<uint8_t>(accumulator >> bits);
        // A value left with fewer than four bytes at the end is never appended.
        if (++bytesInValue == 4)
        {
            values.push_back(valueOf(bytes));
            bytesInValue = 0;
        }
    }
}
