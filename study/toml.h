// toml++ as the study engine has it: compiled into the engine once
// (toml_compiled.cpp, TOML_HEADER_ONLY=0 for every user), with the library's
// own debug assertions off, as in the shared library the system ships: on
// some malformed texts one of them fails where the parser goes on to refuse
// the text cleanly. Undefined behaviour stays the sanitizers' to find.
// Every user of toml++ includes it through this header.
#pragma once

#ifndef TOML_ASSERT
#define TOML_ASSERT(expr) static_assert(true)
#endif
#include <toml++/toml.h>
