// The biology operator: one map cell scored by a pattern of land measures.
#pragma once

#include <cstdint>

#include "sim/records.h"

inline constexpr int biology_patterns = 13;

// Scores cell (x, y) (taken modulo 256) of `heights` by pattern 0..12 at the
// land's time and weather. The score has no fixed range.
std::int32_t land_operator(const land& l, const std::uint8_t* heights, std::int32_t x,
                           std::int32_t y, int pattern);
