// The stats of a run kept as it goes.
#include "app/run_history.h"

#include <algorithm>

#include "sim/world.h"

namespace {

// Keeps samples 0, 2, 4 ... of the full buffer. The births and deaths of a
// sample dropped go to the one after it, or, for the last, to those pending.
void thin(run_history& h) {
    std::vector<run_stats_sample>& s = h.samples;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (i % 2 == 0) {
            s[kept++] = s[i];
            continue;
        }
        const bool last = i + 1 == s.size();
        std::uint32_t& births = last ? h.pending.births : s[i + 1].births;
        std::uint32_t& deaths = last ? h.pending.deaths : s[i + 1].deaths;
        births += s[i].births;
        deaths += s[i].deaths;
    }
    s.resize(kept);
    h.every *= 2;
    ++h.thinned;
}

} // namespace

void run_history_start(run_history& h, const world& w, std::uint64_t every, std::size_t capacity) {
    h.every = std::max<std::uint64_t>(every, 1);
    h.capacity = std::max<std::size_t>(capacity, 2) & ~static_cast<std::size_t>(1);
    h.cycles = 0;
    h.thinned = 0;
    h.pending = {};
    h.mark = run_vital_mark_of(w);
    h.samples.clear();
    h.samples.reserve(h.capacity);
    h.samples.push_back(run_stats_take(w, 0, h.pending));
}

void run_history_before(run_history& h, const world& w) {
    h.mark = run_vital_mark_of(w);
}

void run_history_after(run_history& h, const world& w) {
    run_vitals_count(w, h.mark, h.pending);
    ++h.cycles;
    if (h.cycles % h.every != 0) return;
    // Full: the samples so far lie at multiples of `every` and their count is
    // even, so this cycle is due at the doubled step too.
    if (h.samples.size() == h.capacity) thin(h);
    h.samples.push_back(run_stats_take(w, h.cycles, h.pending));
    h.pending = {};
}

std::uint8_t run_history_batch(run_history& h, world& w) {
    run_history_before(h, w);
    const std::uint8_t flags = sim_batch(w);
    run_history_after(h, w);
    return flags;
}

std::string run_history_table(const run_history& h) {
    std::string table = run_stats_header;
    for (const run_stats_sample& s : h.samples) table += run_stats_text(s);
    return table;
}
