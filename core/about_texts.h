// The texts that name this release: every simulation file begins with them
// and the About screen shows them, at most 31 characters at its column 8 and
// 27 at its column 40.
#pragma once

#include "core/version.h"

inline constexpr char file_title_text[] = "the Quenvale Simulation ";
inline constexpr const auto& file_version_text = release_version_text;
inline constexpr char file_copyright_text[] = "Copyright 2026 ";
inline constexpr char file_author_text[] = "the Quenvale authors. ";
inline constexpr char file_rights_text[] = "All rights reserved.";
inline constexpr const char* file_header_texts[5] = {
    file_title_text, file_version_text, file_copyright_text, file_author_text, file_rights_text};

static_assert(sizeof file_title_text - 1 <= 31);
static_assert(sizeof file_version_text - 1 <= 27);
static_assert(sizeof file_copyright_text - 1 <= 31);
static_assert(sizeof file_author_text - 1 <= 27);
static_assert(sizeof file_rights_text - 1 <= 27);
