#pragma once

#include <algorithm>

namespace Neural
{
// Calls visit(r, c) for every r < rows and c < columns, in tiles of 16 x 16.
// Copying a matrix into the transposed layout this way touches a few cache
// lines on both sides at a time, where a plain double loop strides one side
// across the whole matrix.
template <typename Visit>
void forEachElementByTiles(int rows, int columns, Visit&& visit)
{
    constexpr int tile = 16;
    for (int r0 = 0; r0 < rows; r0 += tile)
        for (int c0 = 0; c0 < columns; c0 += tile)
            for (int r = r0; r < std::min(rows, r0 + tile); ++r)
                for (int c = c0; c < std::min(columns, c0 + tile); ++c)
                    visit(r, c);
}
} // namespace Neural
