#pragma once

#include <string_view>
#include <vector>

// Decodes a weight text: standard base64(A-Z, a-z, 0-9, '+', '/') of consecutive
// little-endian IEEE-754 single-precision values.
//
// Decoding runs from the start of the text and stops at the first character outside
// the alphabet(the '=' padding, a line break, the end of the text); what was read
// before it counts. The values are appended to `values`, which is not cleared.
// Bytes after the last complete group of four are dropped. Throws only on memory
// exhaustion.
void base64_to_floats(std::string_view text, std::vector<float>& values);
