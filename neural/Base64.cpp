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
    values.reserve(values.size() + valueCount);

    uint32_t accumulator = 0;
    int bits = 0;
    uint32_t word = 0; // the bytes of the value being built, the first byte lowest
    int bytesInWord = 0;

    for (size_t i = 0; i < characters; ++i)
    {
        accumulator = (accumulator << 6) | static_cast<uint32_t>(sextet(text[i]));
        bits += 6;
        if (bits < 8)
            continue;

        bits -= 8;
        word |= ((accumulator >> bits) & 0xffu) << (8 * bytesInWord);
        if (++bytesInWord == 4)
        {
            values.push_back(std::bit_cast<float>(word));
            word = 0;
            bytesInWord = 0;
        }
    }
}
