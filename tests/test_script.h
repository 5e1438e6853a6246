// Behaviour scripts for tests: texts that several tests run, and loading one
// into a world as Open Script does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "script/script_compile.h"
#include "sim/world.h"

// A pause handler that returns at once: no test run sleeps.
inline void test_no_pause(int) {}

// Reads the land, writes into the brain and steers, so that a world that
// runs it differs from a native one in everything a script can touch.
inline constexpr char test_steering_script[] =
    "function(being){"
    "brain_x=3;brain_y=4;brain_z=5;brain_value=200;"
    "test_x=location_x;test_y=location_y;biology_operator=6;"
    "food=biology_output;if(food<128){facing=facing+7;}"
    "speed=speed+1;}";

// Compiles, and fails in its first run on the statement after its function
// (column 35).
inline constexpr char test_failing_script[] = "function(being){facing=facing+1;} time=3;";

// Loads `text` into `w` as the file-open flow does; the loader strips its
// bytes in place, so it gets a copy. 0 or -1.
inline int test_script_load(world& w, const std::string& text) {
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    return file_load_script(w, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}
