// The record command: a run drawn at cycle 0 and every K cycles after, in one
// pass, each picture exactly as render draws that cycle, written as an
// animated GIF.
#include "cli/cli_record.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <string>
#include <vector>

#include "app/record.h"
#include "cli/cli.h"
#include "cli/cli_diagnose.h"
#include "cli/cli_options.h"
#include "file/file_read.h"
#include "file/file_replace.h"
#include "media/gif_record.h"
#include "media/gif_write.h"
#include "script/script_compile.h"
#include "sim/arena.h"
#include "sim/brain.h"
#include "sim/world.h"

namespace {

// After each cycle of a recording's run: the bar, and a signal stops it.
bool cycle_done(void* context, std::uint64_t cycle) {
    // The context is the progress bar cli_record hands to gif_record together with this function.
    cli_progress_update(*static_cast<cli_progress*>(context), cycle);
    return cli_interrupted() == 0;
}

// Why the GIF was not written, said once.
void gif_failed(const file_output& out, gif_status status, const std::string& path) {
    // A failure of the output file is told first, since it holds the cause; the encoder's status
    // is told only when the file itself reports none.
    if (!out.result.ok()) {
        cli_write_failed(path, out.result);
    } else {
        cli_complain(path == file_standard_stream ? "standard output" : path,
                     std::string("cannot write: ") + gif_status_text(status));
    }
}

} // namespace

// The options are bound to the fields of `options` by reference and filled when the command line
// is parsed, so `options` must outlive the parse. Options not given keep the defaults of the
// struct.
CLI::App* cli_record_add(CLI::App& app, cli_record_options& options) {
    CLI::App* command = app.add_subcommand(
        "record", "Read a simulation file and run it once, drawing one view or all four at cycle "
                  "0 and every K cycles, each as render draws that cycle, as an animated GIF.");
    command->add_option("IN", options.in, "Simulation file to read (\"-\": standard input)")
        ->option_text("IN.qvs")
        ->required();
    cli_add_view_option(*command, options.view,
                        "The view to draw, or all four as the desktop places their windows", true);
    // The upper limit keeps the number within the 32-bit field it is converted to. 0 is allowed
    // and leaves only the picture of cycle 0.
    command
        ->add_option("--cycles", options.cycles,
                     "Number of cycles (simulated minutes) to run, 0 to 4294967295")
        ->option_text("N")
        ->transform(cli_decimal(0, cli_uint32_most))
        ->required();
    // At least 1, as a step of 0 would never reach a next picture. With --cycles 10 and --every 4
    // the pictures are those of cycles 0, 4 and 8.
    command
        ->add_option("--every", options.every,
                     "Cycles from one picture to the next, 1 or more; cycle N is the last "
                     "picture when K divides N")
        ->option_text("K")
        ->transform(cli_decimal(1, cli_uint32_most))
        ->required();
    // cli_decimal takes no sign, so -1 cannot be typed and is left to mean that the option was not
    // given. Whether the being exists is known only once the world is loaded and run.
    command
        ->add_option("--selected", options.selected,
                     "Select being K (from 0) for every picture; else the run's selection")
        ->option_text("K")
        ->transform(cli_decimal(0, cli_uint32_most));
    command
        ->add_option("--scale", options.scale,
                     "Enlarge every pixel to S × S, 1 to " + std::to_string(gif_scale_most) +
                         " (default 1)")
        ->option_text("S")
        ->transform(cli_decimal(1, gif_scale_most));
    // The range is checked before the step: 5 is refused as smaller than 10, and 15 as not a
    // multiple of 10, with the reason given here added to the message.
    command
        ->add_option("--delay", options.delay,
                     "Milliseconds each picture is shown, a multiple of 10 from 10 to 655350 "
                     "(default 100)")
        ->option_text("MS")
        ->transform(cli_decimal(10, 655350, 10,
                                ": a GIF counts its delays in hundredths of a "
                                "second"));
    command->add_option("--script", options.script, "Behaviour script for every awake being")
        ->option_text("FILE");
    command->add_option("-o,--output", options.out, "GIF image to write (\"-\": standard output)")
        ->option_text("OUT.gif")
        ->required();
    return command;
}

// Returns the exit status of the command. The paths are checked before the world is loaded, and
// the output is opened only after the world and the script have loaded, so a fault in either input
// ends the command before any output is begun.
int cli_record(const cli_record_options& options) {
    cli_interrupt_catch();
    std::vector<file_target> targets;
    // Both inputs are passed even when no script was given; an empty path takes no part in the
    // clashes.
    if (const int checked =
            cli_paths_check("record", {{"IN", options.in}, {"--script", options.script}},
                            {{"-o", options.out}}, targets);
        checked != cli_exit_ok) {
        return checked;
    }
    world w;
    if (!cli_load_world(w, options.in, arena_sizes[0])) return cli_exit_refused;
    watched_script script;
    if (!options.script.empty() && !cli_script_load(w, options.script, script)) {
        // The world is closed by hand here, as give_up needs the output, which does not exist yet.
        sim_close(w);
        return cli_exit_refused;
    }

    // The bit is tested rather than the whole value compared, so that a view made of several bits
    // counts when the brain is among them.
    cli_brains_seen(w, (cli_view_bits(options.view) & view_brain) != 0,
                    static_cast<unsigned>(brain_cores()));

    file_output out;
    // The way out for each failure from here until the output is committed: it drops the output,
    // closes the world and passes the status through. It holds `out` and `w` by reference, so it
    // acts on them as they are when it is called.
    const auto give_up = [&](int status) {
        file_output_abandon(out);
        sim_close(w);
        return status;
    };
    if (!file_output_open(out, options.out).ok()) {
        cli_write_failed(options.out, out.result);
        return give_up(cli_exit_refused);
    }
    gif_settings settings;
    settings.scale = static_cast<std::int32_t>(options.scale);
    // From milliseconds to hundredths of a second: the default 100 becomes 10. The option takes
    // only multiples of 10, so nothing is lost, and its largest, 655350, becomes 65535, the most
    // std::uint16_t holds.
    settings.delay = static_cast<std::uint16_t>(options.delay / 10);
    record_options plan;
    plan.views = cli_view_bits(options.view);
    plan.cycles = options.cycles;
    plan.every = options.every;
    // -1 passes through unchanged and keeps the selection of the run.
    plan.selected = options.selected;
    cli_progress progress = cli_progress_start(options.cycles);
    const gif_recording done =
        gif_record(w, plan, settings, out, cycle_done, &progress, nullptr, &script);
    // Ended at the cycle the run reached, which is short of options.cycles when it stopped early,
    // and before any of the messages below.
    cli_progress_finish(progress, done.run.cycle);

    // Asked before done.written, so that a being that is not there is told as a usage error and
    // not as a failure to write. The count and the cycle are those of the run when it was found
    // missing.
    if (done.run.outcome == record_outcome::no_such_being) {
        cli_complain("--selected", "there is no being " + std::to_string(options.selected) +
                                       " among the " + std::to_string(done.run.beings) +
                                       " at cycle " + std::to_string(done.run.cycle) +
                                       ", numbered from 0; no GIF is written");
        return give_up(cli_exit_usage);
    }
    if (!done.written) {
        gif_failed(out, done.gif, options.out);
        return give_up(cli_exit_refused);
    }
    // Until this succeeds the GIF is not in place. A run stopped by a signal comes this way too,
    // so its pictures so far are kept.
    if (!cli_outputs_commit({&out})) return give_up(cli_exit_refused);

    // A failed run of the script dropped it, as the cycle does; the run went
    // on natively, and where it failed is told as run tells it.
    const bool dropped = cli_script_report(w, script);
    // Closed only after the report on the script, which still takes the world.
    sim_close(w);
    // A signal outranks a dropped script in the exit status: SIGINT, number 2, gives 130 even when
    // the script's failure has been told.
    if (const int signal = cli_interrupted(); signal != 0) {
        std::fprintf(
            stderr,
            "%s: %s: stopped at cycle %llu of %llu; the GIF of the %llu %s so far is written\n",
            cli_name, cli_signal_name(signal), static_cast<unsigned long long>(done.run.cycle),
            static_cast<unsigned long long>(options.cycles),
            static_cast<unsigned long long>(done.run.frames),
            done.run.frames == 1 ? "picture" : "pictures");
        return 128 + signal;
    }
    return dropped ? cli_exit_script_dropped : cli_exit_ok;
}
