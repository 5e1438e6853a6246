// A short run of the world without any display: prints the clock, the weather
// and the population every simulated hour for two days.
//
//   quenvale-demo [SEED]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/version.h"
#include "sim/being.h"
#include "sim/world.h"

namespace {

// Grows a world from a seed, steps it through 48 simulated hours and prints one table row for each
// hour. main looks for the help and version options first, then checks the number of arguments,
// then parses the seed with read_seed or, with none given, takes the milliseconds elapsed since it
// started. Bad command lines go through usage_error and end with status 2; a world that gets no
// memory, or help or version text that cannot be flushed, ends with status 1. The hourly loop
// reads the world's totals between batches of steps.
const char help_text[] =
    "Runs a Quenvale world for two days without a display, printing the clock, the weather "
    "and the population every simulated hour.\n"
    "Usage: quenvale-demo [OPTIONS] [SEED]\n"
    "\n"
    "Positionals:\n"
    "  SEED N                      Clock reading the world is grown from, 0 to 4294967295 "
    "(default: the clock)\n"
    "\n"
    "Options:\n"
    "  -h,--help                   Print this help message and exit\n"
    "  --version                   Display program version information and exit\n";

// A seed is plain decimal digits, at most 4294967295.
bool read_seed(const char* text, std::uint32_t& seed) {
    // The empty string needs its own test, since strspn and strlen would both give 0 and agree.
    // Signs and spaces fail the digit test, so "+5" is refused.
    if (*text == 0 || std::strspn(text, "0123456789") != std::strlen(text)) return false;
    std::uint64_t value = 0;
    for (const char* c = text; *c != 0; ++c) {
        value = value * 10 + static_cast<std::uint64_t>(*c - '0');
        // Tested after each digit, so value stays far below the 64-bit limit however long the text
        // is: 4294967296 stands at 429496729 after nine digits, and the tenth takes it one past
        // the limit.
        if (value > 4294967295u) return false;
    }
    seed = static_cast<std::uint32_t>(value);
    return true;
}

int usage_error(const char* what, const char* word) {
    std::fprintf(stderr, "quenvale-demo: %s '%s' (see 'quenvale-demo --help')\n", what, word);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    const auto started = std::chrono::steady_clock::now();
    // The whole line is scanned before anything is judged, so "5 6 --help" prints the help instead
    // of complaining of two seeds.
    for (int k = 1; k < argc; ++k) {
        if (std::strcmp(argv[k], "-h") == 0 || std::strcmp(argv[k], "--help") == 0) {
            std::fputs(help_text, stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        if (std::strcmp(argv[k], "--version") == 0) {
            std::printf("quenvale-demo %s\n", release_version);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
    }
    if (argc > 2) return usage_error("one seed at most, not also", argv[2]);
    std::uint32_t seed = 0;
    if (argc > 1) {
        // A negative number ends here too: "-5" is reported as an unknown option.
        if (argv[1][0] == '-') return usage_error("unknown option", argv[1]);
        if (!read_seed(argv[1], seed)) {
            return usage_error("the seed is a whole number from 0 to 4294967295, not", argv[1]);
        }
    } else {
        // Like the desktop program: the clock reading since the run began.
        seed = static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::steady_clock::now() - started)
                                              .count());
    }
    world w;
    if (sim_init(w, sim_kind_first, seed) == nullptr) {
        std::fprintf(stderr, "quenvale-demo: %s\n", sim_no_memory_message);
        return 1;
    }
    const group& g = w.g;
    std::printf("Quenvale headless demonstration, seed %u: %u slots, %u founders\n", seed,
                g.max_beings, g.number_beings);
    std::printf("%-5s %-6s %-14s %7s %7s %12s\n", "day", "time", "weather", "apes", "females",
                "mean energy");
    const int hours = 48;
    // Both ends are included, giving 49 rows: hour 0 before any step, hour 48 after 2880 calls of
    // sim_batch.
    for (int hour = 0; hour <= hours; ++hour) {
        const land& l = *g.land;
        std::uint32_t females = 0;
        std::uint64_t energy = 0;
        for (std::uint32_t i = 0; i < g.number_beings; ++i) {
            females += g.beings[i].id_number & 1;
            energy += g.beings[i].energy;
        }
        std::printf(
            "%-5u %02u:%02u  %-14s %7u %7u %12llu\n", l.date, l.time / 60, l.time % 60,
            land_weather_words(l.weather), g.number_beings, females,
            static_cast<unsigned long long>(g.number_beings ? energy / g.number_beings : 0));
        std::fflush(stdout);
        if (hour == hours) break;
        for (int minute = 0; minute < 60; ++minute) sim_batch(w);
    }
    return 0;
}
