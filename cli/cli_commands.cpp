// The tool's commands: make a world, run a world.
#include <algorithm>
#include <string>

#include "cli/cli.h"
#include "core/error_list.h"
#include "file/sim_file.h"
#include "script/script_state.h"
#include "sim/brain.h"
#include "sim/land.h"
#include "sim/world.h"

void cli_print_error_list(const world& w) {
    for (int i = 0; i < error_lines(w.errors); ++i) {
        std::fprintf(stderr, "%s\n", error_line(w.errors, i));
    }
}

namespace {

// A first start in an arena of at most `arena` bytes.
bool world_start(world& w, std::size_t arena, std::uint32_t seed) {
    w.arena_limit = arena;
    if (sim_init(w, sim_kind_first, seed) == nullptr) {
        std::fprintf(stderr, "%s: %s\n", cli_name, sim_no_memory_message);
        return false;
    }
    return true;
}

// Writes the world's text to `path`; false, having said why, on failure.
bool world_save(world& w, const std::string& path, cli_output& out) {
    std::uint32_t size = 0;
    file_write_sim(w, nullptr, &size);
    std::vector<std::uint8_t> buffer(size);
    if (file_write_sim(w, buffer.data(), &size) != 0) {
        // Cannot happen with a buffer of the size asked for; refuse rather
        // than save a world cut short.
        cli_print_error_list(w);
        cli_complain(path, "the simulation did not fit its buffer");
        return false;
    }
    cli_output_write(out, buffer.data(), size);
    return cli_output_close(out);
}

// Births and deaths of one batch, from how the population changed and from
// the cycle's rate count, which grows by the population right after the
// dead are removed and before anyone is born.
struct vital_counts {
    std::uint32_t births = 0;
    std::uint32_t deaths = 0;
};

void batch_counted(world& w, vital_counts& counts) {
    const group& g = w.g;
    const std::uint32_t before = g.number_beings;
    const std::uint32_t counted = w.rate.count;
    sim_batch(w);
    const std::uint32_t survivors = w.rate.count - counted;
    counts.deaths += before - survivors;
    counts.births += g.number_beings - survivors;
}

void stats_header(cli_output& out) {
    static const char header[] =
        "cycle,time,date,weather,number_beings,females,births,deaths,mean_energy\n";
    cli_output_write(out, header, sizeof header - 1);
}

void stats_row(const world& w, cli_output& out, std::uint64_t cycle, vital_counts& counts) {
    const group& g = w.g;
    std::uint32_t females = 0;
    std::uint64_t energy = 0;
    for (std::uint32_t i = 0; i < g.number_beings; ++i) {
        females += g.beings[i].id_number & 1u;
        energy += g.beings[i].energy;
    }
    const std::uint64_t mean = g.number_beings == 0 ? 0 : energy / g.number_beings;
    const std::string row = std::to_string(cycle) + "," + std::to_string(g.land->time) + "," +
                            std::to_string(g.land->date) + "," + std::to_string(g.land->weather) +
                            "," + std::to_string(g.number_beings) + "," + std::to_string(females) +
                            "," + std::to_string(counts.births) + "," +
                            std::to_string(counts.deaths) + "," + std::to_string(mean) + "\n";
    cli_output_write(out, row.data(), row.size());
    counts = {};
}

} // namespace

bool cli_load_world(world& w, const std::string& path, std::size_t arena) {
    if (!world_start(w, arena, 0)) return false;
    std::vector<std::uint8_t> bytes;
    if (!cli_read_file(path, bytes)) {
        sim_close(w);
        return false;
    }
    bytes.push_back(0); // so that an empty file still has a buffer
    if (file_read_sim(w, bytes.data(), static_cast<std::uint32_t>(bytes.size() - 1)) != 0) {
        cli_print_error_list(w);
        cli_complain(path, "File processing failed");
        sim_close(w);
        return false;
    }
    sim_init(w, sim_kind_rebuild, 0);
    return true;
}

int cli_new(const cli_new_options& options) {
    world w;
    if (!world_start(w, options.arena, options.seed)) return cli_exit_refused;
    cli_output out;
    const bool saved = cli_output_open(out, options.out) && world_save(w, options.out, out);
    sim_close(w);
    return saved ? cli_exit_ok : cli_exit_refused;
}

int cli_run(const cli_run_options& options) {
    world w;
    if (!cli_load_world(w, options.in, options.arena)) return cli_exit_refused;
    if (!options.script.empty() && !cli_load_script(w, options.script)) {
        sim_close(w);
        return cli_exit_refused;
    }
    // Only --brains-out, or a script that names brain_value, sees the brains.
    w.brains.sweep = !options.brains_out.empty();
    brain_set_threads(w, static_cast<int>(std::min(options.threads, 64u)));

    // Every output is opened before the run, so that a bad path is told at
    // once rather than after a long run.
    cli_output stats, brains, out;
    bool opened = true;
    if (!options.stats.empty()) opened = opened && cli_output_open(stats, options.stats);
    if (!options.brains_out.empty()) {
        opened = opened && cli_output_open(brains, options.brains_out);
    }
    opened = opened && cli_output_open(out, options.out);
    if (!opened) {
        cli_output_close(stats);
        cli_output_close(brains);
        cli_output_close(out);
        sim_close(w);
        return cli_exit_refused;
    }

    vital_counts counts;
    const bool with_stats = stats.file != nullptr;
    if (with_stats) {
        stats_header(stats);
        stats_row(w, stats, 0, counts);
    }
    cli_progress progress = cli_progress_start(options.cycles);
    for (std::uint64_t cycle = 1; cycle <= options.cycles; ++cycle) {
        batch_counted(w, counts);
        if (with_stats && (cycle % options.every == 0 || cycle == options.cycles)) {
            stats_row(w, stats, cycle, counts);
        }
        cli_progress_update(progress, cycle);
    }
    cli_progress_finish(progress);

    bool written = cli_output_close(stats);
    if (brains.file != nullptr) {
        const group& g = w.g;
        for (std::uint32_t i = 0; i < g.number_beings; ++i) {
            cli_output_write(brains, being_brain(g, g.beings[i]), brain_size);
        }
        written = cli_output_close(brains) && written;
    }
    written = world_save(w, options.out, out) && written;
    // A failed run of the script dropped it, as the cycle does; the run went
    // on natively and its messages are in the error list.
    const bool dropped = !options.script.empty() && script_loaded(w) == nullptr;
    if (dropped) cli_print_error_list(w);
    sim_close(w);
    if (!written) return cli_exit_refused;
    return dropped ? cli_exit_script_dropped : cli_exit_ok;
}
