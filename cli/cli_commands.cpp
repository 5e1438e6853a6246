// The tool's commands: make a world, run a world.
#include <algorithm>
#include <cerrno>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "app/run_params.h"
#include "app/run_resume.h"
#include "app/run_session.h"
#include "app/sim_place.h"
#include "cli/cli.h"
#include "cli/cli_diagnose.h"
#include "core/error_list.h"
#include "file/file_read.h"
#include "file/file_replace.h"
#include "file/sim_file.h"
#include "file/text.h"
#include "script/script_compile.h"
#include "script/script_state.h"
#include "sim/arena.h"
#include "sim/brain.h"
#include "sim/land.h"
#include "sim/world.h"

// Makes a world or runs one for the tool, and holds the loading and brain settings that other
// commands can share. A command checks its paths, makes or loads its world, gathers each output in
// a file_output and puts them all in place together; a failure abandons them instead. In a run,
// each cycle is the batch, the script's turn, the rows due and then perhaps a checkpoint, the one
// step that replaces output files before the end. Signals are caught first of all and asked about
// only at chosen points, so a stopped run still saves the world it reached.
void cli_print_error_list(const world& w) {
    for (int i = 0; i < error_lines(w.errors); ++i) {
        std::fprintf(stderr, "%s\n", error_line(w.errors, i));
    }
}

namespace {

// A first start in an arena of at most `arena` bytes; with `random` (0 or
// more), its founders placed from a generator set from it.
bool world_start(world& w, std::size_t arena, std::uint32_t seed, std::int64_t random) {
    w.arena_limit = arena;
    std::uint8_t* started = random < 0 ? sim_init(w, sim_kind_first, seed)
                                       : sim_init_replicate(w, sim_kind_first, seed,
                                                            static_cast<std::uint32_t>(random));
    if (started == nullptr) {
        std::fprintf(stderr, "%s: %s\n", cli_name, sim_no_memory_message);
        return false;
    }
    return true;
}

// The world's text as a save writes it; false, having said why, when it
// did not fit its buffer (which cannot happen with a buffer of the size
// asked for: refuse rather than save a world cut short).
bool world_text(world& w, const std::string& path, std::vector<std::uint8_t>& text) {
    if (file_sim_text(w, text)) return true;
    cli_print_error_list(w);
    cli_complain(path, "the simulation did not fit its buffer");
    return false;
}

// Builds the whole text before the first byte goes out, so a text that fails leaves nothing of the
// world in `out`. It does not commit: the caller must commit or abandon `out` afterwards.
bool world_write(world& w, file_output& out) {
    std::vector<std::uint8_t> text;
    if (!world_text(w, out.target.path, text)) return false;
    if (!file_output_write(out, text.data(), text.size()).ok()) {
        return cli_write_failed(out.target.path, out.result);
    }
    return true;
}

// A row goes to its file in one write as soon as it is made, so the file
// only ever grows by whole lines.
bool row_write(file_output& out, const std::string& row) {
    // Silent on failure: the reason stays in out.result, for the caller to pass to
    // cli_write_failed.
    return file_output_write(out, row.data(), row.size()).ok();
}

// Too many beings for the arena: how many the file has against how many the
// arena holds, and whether a larger arena would take them.
void too_many_beings(const std::string& path, std::vector<std::uint8_t> bytes, std::size_t arena) {
    // Stripping works in place, which is why `bytes` is this function's own copy, and only the
    // first text.size bytes are searched afterwards.
    text_buffer text{static_cast<std::uint32_t>(bytes.size()), 0, bytes.data()};
    text_strip(text);
    const std::string stripped(reinterpret_cast<const char*>(bytes.data()), text.size);
    std::uint64_t beings = 0;
    // Beings are counted by their opening tag; each search resumes 4 characters past the last hit,
    // the length of `bng{`.
    for (std::size_t at = stripped.find("bng{"); at != std::string::npos;
         at = stripped.find("bng{", at + 4)) {
        ++beings;
    }
    // One slot is never counted for a being: a capacity of 92 is told as 92 slots holding at most
    // 91.
    const std::uint32_t held = arena_capacity(arena) - 1;
    std::string line = "the file has " + std::to_string(beings) + " beings; an arena of " +
                       std::to_string(arena) + " bytes (" + std::to_string(held + 1) +
                       " slots) holds at most " + std::to_string(held);
    bool larger_fits = false;
    // The largest arena stands first in the list, so the walk starts from the other end to offer a
    // small arena that is enough before a bigger one. The test reads k before lowering it, so the
    // unsigned index still visits 0 and the loop ends there.
    for (std::size_t k = std::size(arena_sizes); k-- > 0;) {
        const std::uint32_t larger = arena_capacity(arena_sizes[k]) - 1;
        if (arena_sizes[k] > arena && larger >= beings) {
            line +=
                "; --arena " + std::to_string(arena_sizes[k]) + " holds " + std::to_string(larger);
            larger_fits = true;
            break;
        }
    }
    if (!larger_fits) {
        line += "; no arena holds more than " + std::to_string(arena_capacity(arena_sizes[0]) - 1);
    }
    cli_complain(path, line);
}

} // namespace

void cli_brains_seen(world& w, bool seen, unsigned threads) {
    w.brains.sweep = seen;
    // Capping before the cast keeps a huge count, such as 4294967295, from becoming a negative
    // int. When the brains are not seen the thread count is left as it was.
    if (seen) brain_set_threads(w, static_cast<int>(std::min(threads, 64u)));
}

bool cli_load_world(world& w, const std::string& path, std::size_t arena,
                    std::vector<std::uint8_t>* read) {
    std::vector<std::uint8_t> bytes;
    if (!cli_read_file(path, cli_file_kind::simulation, bytes)) return false;
    std::vector<script_check_message> messages;
    switch (sim_open_placed(w, arena, bytes, messages)) {
    case sim_open_done:
        if (read != nullptr) *read = std::move(bytes);
        return true;
    case sim_open_no_memory:
        std::fprintf(stderr, "%s: %s\n", cli_name, sim_no_memory_message);
        return false;
    case sim_open_refused:
        break;
    }
    std::fputs(script_placed_lines(path, messages).c_str(), stderr);
    for (const script_check_message& m : messages) {
        if (m.text == "Too many apes for memory") {
            too_many_beings(path, bytes, arena);
            break;
        }
    }
    cli_complain(path, "File processing failed");
    return false;
}

int cli_new(const cli_new_options& options) {
    cli_interrupt_catch();
    std::vector<file_target> targets;
    if (const int checked = cli_paths_check("new", {}, {{"-o", options.out}}, targets);
        checked != cli_exit_ok) {
        return checked;
    }
    world w;
    if (!world_start(w, options.arena, options.seed, options.random)) return cli_exit_refused;
    file_output out;
    bool saved = file_output_open(out, options.out).ok()
                     ? world_write(w, out) && cli_outputs_commit({&out})
                     : cli_write_failed(options.out, out.result);
    file_output_abandon(out);
    sim_close(w);
    if (saved && cli_interrupted() != 0) return 128 + cli_interrupted();
    return saved ? cli_exit_ok : cli_exit_refused;
}

namespace {

// What a stopped run has written, for its last line: "the world reached, the
// stats and the being table so far are written".
std::string stopped_outputs(const cli_run_options& o) {
    std::vector<std::string> items{"the world reached"};
    if (!o.pedigree.empty()) items.emplace_back("the pedigree");
    const std::size_t tables = items.size();
    for (const auto& [path, name] : {std::pair{&o.stats, "the stats"},
                                     {&o.beings, "the being table"},
                                     {&o.events, "the events"},
                                     {&o.genes, "the gene table"}}) {
        if (!path->empty()) items.emplace_back(name);
    }
    if (items.size() > tables) items.back() += " so far";
    std::string text = items[0];
    for (std::size_t i = 1; i < items.size(); ++i) {
        text += (i + 1 == items.size() ? " and " : ", ") + items[i];
    }
    return text + (items.size() == 1 ? " is written" : " are written");
}

// What the tool's run keeps as it goes: the tables' files from their first
// row, the bar, the pedigree, and in place of -o, --pedigree and the tables
// at each checkpoint, the world reached so far and the rows so far.
struct run_files {
    const cli_run_options& options;
    file_output stats, beings, events, genes;
    cli_progress progress;
    // With checkpoints: the state beside the world file last put in place,
    // kept in the next resume file too, in case a kill comes between the
    // two replaces.
    run_resume_state kept;
    pedigree lineage;
    // --pedigree names a file that a checkpoint can replace, not a stream,
    // which gets the table once, at the end, as the streamed tables do.
    bool pedigree_replaced = false;
};

// A row that cannot be written ends the run at once, leaving every old file
// as it was.
bool lines_to(file_output& out, const std::string& path, const std::string& lines) {
    return row_write(out, lines) || cli_write_failed(path, out.result);
}

bool stats_lines(void* context, const std::string& lines) {
    run_files& f = *static_cast<run_files*>(context);
    return lines_to(f.stats, f.options.stats, lines);
}

bool beings_lines(void* context, const std::string& lines) {
    run_files& f = *static_cast<run_files*>(context);
    return lines_to(f.beings, f.options.beings, lines);
}

bool events_lines(void* context, const std::string& lines) {
    run_files& f = *static_cast<run_files*>(context);
    return lines_to(f.events, f.options.events, lines);
}

bool genes_lines(void* context, const std::string& lines) {
    run_files& f = *static_cast<run_files*>(context);
    return lines_to(f.genes, f.options.genes, lines);
}

// A checkpoint that cannot be written is told and the run goes on.
void checkpoint(void* context, world& w, std::uint64_t cycle) {
    run_files& f = *static_cast<run_files*>(context);
    const cli_run_options& options = f.options;
    const std::string at = "checkpoint at cycle " + std::to_string(cycle) + " not written: ";
    // The pedigree goes before the world: cut off between the two, the
    // checkpoint holds a pedigree that --pedigree-from refuses to match
    // with the world before it, never an older one that might pass.
    if (f.pedigree_replaced) {
        const std::string text = pedigree_text(f.lineage);
        const file_write_result put = file_replace(options.pedigree, text.data(), text.size());
        if (!put.ok()) cli_complain(options.pedigree, at + file_write_reason(put));
    }
    std::vector<std::uint8_t> text;
    if (world_text(w, options.out, text)) {
        // The resume file first: until the world is replaced, it still holds
        // the state of the world it replaces.
        const std::string side = run_resume_path(options.out);
        run_resume_state now = run_resume_take(w, text);
        const std::vector<std::uint8_t> state = run_resume_text({&now, &f.kept});
        file_write_result put = file_replace(side, state.data(), state.size());
        if (!put.ok()) {
            cli_complain(side, at + file_write_reason(put));
        } else if (put = file_replace(options.out, text.data(), text.size()); !put.ok()) {
            cli_complain(options.out, at + file_write_reason(put));
        } else {
            f.kept = std::move(now);
        }
    }
    for (const auto& [path, out] : {std::pair{&options.stats, &f.stats},
                                    {&options.beings, &f.beings},
                                    {&options.events, &f.events},
                                    {&options.genes, &f.genes}}) {
        if (path->empty()) continue;
        const file_write_result put = file_output_checkpoint(*out);
        if (!put.ok()) cli_complain(*path, at + file_write_reason(put));
    }
}

// Puts back what the resume file beside IN keeps of the run that wrote IN.
// Refused as a usage error when it is missing or not IN's.
int resume(world& w, const std::string& in, const std::vector<std::uint8_t>& in_text) {
    const std::string side = run_resume_path(in);
    const std::string usage = std::string(cli_name) + " run";
    if (in == file_standard_stream) {
        cli_usage_error(usage, "--resume: IN must be the checkpoint's file, with its " +
                                   run_resume_path("IN") + " beside it, not standard input");
        return cli_exit_usage;
    }
    std::vector<std::uint8_t> bytes;
    const file_read_result read = file_read(side, file_text_limit, bytes);
    if (read.outcome == file_read_cannot_open && read.error == ENOENT) {
        cli_usage_error(usage, "--resume: " + side +
                                   " is missing: only a world written by run --checkpoint can "
                                   "be resumed exactly");
        return cli_exit_usage;
    }
    if (read.outcome != file_read_done) {
        cli_complain(side, file_read_reason(read, "resume", file_text_limit));
        return cli_exit_refused;
    }
    const bool sweeps = w.brains.sweep || w.behaviour.touches_brains;
    const run_resume_outcome restored = run_resume_restore(w, in_text, bytes, sweeps);
    if (restored == run_resume_outcome::restored) return cli_exit_ok;
    cli_usage_error(usage, "--resume: " + side + " " + run_resume_reason(restored));
    return cli_exit_usage;
}

// A signal stops the run after the cycle it came in.
bool cycled(void* context, world&, std::uint64_t cycle) {
    cli_progress_update(static_cast<run_files*>(context)->progress, cycle);
    return cli_interrupted() == 0;
}

} // namespace

int cli_run(const cli_run_options& options) {
    cli_interrupt_catch();
    std::vector<file_target> targets;
    // With checkpoints, what the world file leaves out goes beside it.
    const std::string resume_out =
        options.checkpoint != 0 ? run_resume_path(options.out) : std::string();
    const int checked = cli_paths_check("run",
                                        {{"IN", options.in},
                                         {"--script", options.script},
                                         {"--pedigree-from", options.pedigree_from}},
                                        {{"--stats", options.stats},
                                         {"--brains-out", options.brains_out},
                                         {"--beings", options.beings},
                                         {"--pedigree", options.pedigree},
                                         {"--events", options.events},
                                         {"--genes", options.genes},
                                         {"--checkpoint", resume_out},
                                         {"-o", options.out}},
                                        targets, true);
    if (checked != cli_exit_ok) return checked;
    if (options.checkpoint != 0 && targets.back().stream) {
        cli_usage_error(std::string(cli_name) + " run",
                        "--checkpoint: -o must name a file that can be replaced, not " +
                            std::string(options.out == file_standard_stream
                                            ? "standard output"
                                            : "a device or a pipe"));
        return cli_exit_usage;
    }
    world w;
    std::vector<std::uint8_t> in_text;
    if (!cli_load_world(w, options.in, options.arena, &in_text)) return cli_exit_refused;
    watched_script script;
    if (!options.script.empty() && !cli_script_load(w, options.script, script)) {
        sim_close(w);
        return cli_exit_refused;
    }
    if (const std::string why = run_params_set(w, options.script, options.params); !why.empty()) {
        cli_usage_error(std::string(cli_name) + " run", "--set " + why);
        watched_script_stop(w, script);
        sim_close(w);
        return cli_exit_usage;
    }
    script_set_breeding(w, options.breeding);
    if (options.random >= 0) {
        land_set_random_as_read(*w.g.land, static_cast<std::uint32_t>(options.random));
    }
    // Only --brains-out, or a script that names brain_value, sees the brains.
    cli_brains_seen(w, !options.brains_out.empty(), options.threads);
    if (options.resume) {
        if (const int resumed = resume(w, options.in, in_text); resumed != cli_exit_ok) {
            sim_close(w);
            return resumed;
        }
    }

    // The state of the world read is kept only for checkpoints to carry: with
    // brains swept it is a copy of every brain.
    run_resume_state kept = resume_out.empty() ? run_resume_state{} : run_resume_take(w, in_text);
    run_files files{options, {}, {}, {}, {}, {}, std::move(kept), {}};
    file_output resume_file;
    // No two outputs name one file: the target of --pedigree's path is its own.
    for (const file_target& t : targets) {
        if (!options.pedigree.empty() && t.path == options.pedigree) {
            files.pedigree_replaced = !t.stream;
        }
    }
    file_output &stats = files.stats, &beings = files.beings;
    file_output brains, out, lineage;
    const auto give_up = [&] {
        cli_outputs_abandon(
            {&stats, &beings, &files.events, &files.genes, &brains, &lineage, &resume_file, &out});
        sim_close(w);
        return cli_exit_refused;
    };
    const bool with_stats = !options.stats.empty();
    const bool with_beings = !options.beings.empty();
    const bool with_lineage = !options.pedigree.empty() || !options.events.empty();
    if (with_lineage) {
        if (const int begun = cli_pedigree_begin(w, files.lineage, options); begun != cli_exit_ok) {
            sim_close(w);
            return begun;
        }
    }
    for (const auto& [path, table] : {std::pair{&options.stats, &stats},
                                      {&options.beings, &beings},
                                      {&options.events, &files.events},
                                      {&options.genes, &files.genes}}) {
        if (!path->empty() && !file_output_open(*table, *path).ok()) {
            cli_write_failed(*path, table->result);
            return give_up();
        }
    }
    run_options plan;
    plan.cycles = options.cycles;
    plan.stats_every = options.every;
    plan.beings_every = options.beings_every != 0 ? options.beings_every : options.every;
    plan.checkpoint_every = options.checkpoint;
    plan.measures = options.measures;
    plan.stop = options.stop;
    run_sink sink;
    sink.context = &files;
    sink.stats = with_stats ? stats_lines : nullptr;
    sink.beings = with_beings ? beings_lines : nullptr;
    sink.checkpoint = checkpoint;
    sink.cycled = cycled;
    sink.lineage = with_lineage ? &files.lineage : nullptr;
    sink.events = options.events.empty() ? nullptr : events_lines;
    sink.genes = options.genes.empty() ? nullptr : genes_lines;
    files.progress = cli_progress_start(options.cycles);
    const run_result ran = run_session(w, plan, sink, &script);
    // Nothing sweeps after the run: the crew's threads end while the
    // outputs are written.
    brain_threads_let_go(w);
    cli_progress_finish(files.progress, ran.cycle);
    if (ran.outcome == run_outcome::failed) return give_up();
    const std::uint64_t reached = ran.cycle;

    bool written = true;
    std::vector<file_output*> outputs;
    if (with_stats) outputs.push_back(&stats);
    if (with_beings) outputs.push_back(&beings);
    if (!options.events.empty()) outputs.push_back(&files.events);
    if (!options.genes.empty()) outputs.push_back(&files.genes);
    if (!options.pedigree.empty()) {
        const std::string text = pedigree_text(files.lineage);
        if (!file_output_open(lineage, options.pedigree).ok() ||
            !file_output_write(lineage, text.data(), text.size()).ok()) {
            written = cli_write_failed(options.pedigree, lineage.result);
        }
        outputs.push_back(&lineage);
    }
    if (!options.brains_out.empty()) {
        if (file_output_open(brains, options.brains_out).ok()) {
            const group& g = w.g;
            for (std::uint32_t i = 0; i < g.number_beings; ++i) {
                file_output_write(brains, being_brain(g, g.beings[i]), brain_size);
            }
        }
        if (!brains.result.ok()) written = cli_write_failed(options.brains_out, brains.result);
        outputs.push_back(&brains);
    }
    std::vector<std::uint8_t> text;
    if (!world_text(w, options.out, text)) {
        written = false;
    } else if (!file_output_open(out, options.out).ok() ||
               !file_output_write(out, text.data(), text.size()).ok()) {
        written = cli_write_failed(options.out, out.result);
    }
    if (!resume_out.empty()) {
        // Put in place before the world, as a checkpoint's is.
        const run_resume_state now = run_resume_take(w, text);
        const std::vector<std::uint8_t> state = run_resume_text({&now, &files.kept});
        if (!file_output_open(resume_file, resume_out).ok() ||
            !file_output_write(resume_file, state.data(), state.size()).ok()) {
            written = cli_write_failed(resume_out, resume_file.result);
        }
        outputs.push_back(&resume_file);
    }
    outputs.push_back(&out);
    // The world is closed (its crew's threads wound up) while the disk takes
    // the outputs, before waiting for them.
    for (file_output* o : outputs) file_output_send(*o);
    // A failed run of the script dropped it, as the cycle does; the run went
    // on natively, and the report places the script's messages.
    const bool dropped = cli_script_report(w, script);
    sim_close(w);
    if (written) {
        written = cli_outputs_commit(outputs);
    } else {
        cli_outputs_abandon(outputs);
    }
    if (!written) return cli_exit_refused;
    if (const int signal = cli_interrupted(); signal != 0) {
        std::fprintf(stderr, "%s: %s: stopped at cycle %llu of %llu; %s\n", cli_name,
                     cli_signal_name(signal), static_cast<unsigned long long>(reached),
                     static_cast<unsigned long long>(options.cycles),
                     stopped_outputs(options).c_str());
        return 128 + signal;
    }
    if (ran.outcome == run_outcome::held) {
        std::fprintf(stderr, "%s: stopped at cycle %llu of %llu, where %s holds\n", cli_name,
                     static_cast<unsigned long long>(reached),
                     static_cast<unsigned long long>(options.cycles), options.stop.text.c_str());
    }
    return dropped ? cli_exit_script_dropped : cli_exit_ok;
}
