// Map arithmetic shared by every layer: the island is a torus of 256 × 256
// cells and locations are in 1/64 of a cell.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr std::size_t map_side = 256;
inline constexpr std::size_t map_cells = map_side * map_side;

inline constexpr std::int32_t location_max = 16383;

// Index of map cell (x, y), both wrapped modulo 256 (negative values too).
inline std::uint32_t map_index(std::int32_t x, std::int32_t y) {
    return (static_cast<std::uint32_t>(y) & 255u) * 256u + (static_cast<std::uint32_t>(x) & 255u);
}

inline int map_height(const std::uint8_t* heights, std::int32_t x, std::int32_t y) {
    return heights[map_index(x, y)];
}

// The map cell of a location; >> 6 is arithmetic, so -1 is cell -1.
inline std::int32_t location_cell(std::int32_t location) {
    return location >> 6;
}

// A coordinate that left the map comes back at the opposite edge; it is not
// reduced modulo 16384.
inline std::uint16_t location_wrap(std::int32_t v) {
    if (v > location_max) return 0;
    if (v < 0) return static_cast<std::uint16_t>(location_max);
    return static_cast<std::uint16_t>(v);
}
