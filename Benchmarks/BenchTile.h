// The 128 x 128 tile of the renderer's benchmarks and what they draw on it: colour shades and
// run-length layers of each byte count, so that every program draws the same pixels.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace qor::bench {

constexpr int kTile = 128;
constexpr int kTilePixels = kTile * kTile;

// Three planes of 256 shades (red, green, blue) for the colour references of the drawing calls.
inline const uint8_t* tileShades()
{
    static const auto planes = [] {
        std::vector<uint8_t> out(768);
        for (int i = 0; i < 768; ++i)
            out[size_t(i)] = static_cast<uint8_t>((i * 7) & 0xFF);
        return out;
    }();
    return planes.data();
}

// A 128 x 128 layer of depth bytes per pixel, each row 4 runs (opaque, translucent, transparent,
// opaque) of 32 pixels; the data bytes vary with the row and the place in the run.
inline std::vector<uint8_t> tileLayer(int depth)
{
    std::vector<uint8_t> data(2 + 4 * kTile, 0);
    for (int r = 0; r < kTile; ++r) {
        const uint32_t at = static_cast<uint32_t>(data.size());
        std::memcpy(data.data() + 2 + 4 * r, &at, 4);
        const int kinds[] = {2, 1, 0, 2};
        for (int kind : kinds) {
            const uint32_t header = 32u << 3 | kind;
            data.push_back(static_cast<uint8_t>(header | 4));
            data.push_back(static_cast<uint8_t>(header >> 8));
            const int bytes = kind == 0 ? 0 : (kind == 1 ? depth : depth - 1);
            for (int i = 0; i < 32 * bytes; ++i)
                data.push_back(static_cast<uint8_t>(i * 13 + r));
        }
    }
    return data;
}

} // namespace qor::bench
