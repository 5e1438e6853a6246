// quenvale-cli: makes, runs and saves simulations without the desktop.
//
//   quenvale-cli new [--seed N] [--arena BYTES] -o OUT.qvs
//   quenvale-cli run IN.qvs --cycles N [--arena BYTES] [--script FILE]
//                [--stats FILE.csv] [--every K] [--beings FILE.csv] [--beings-every K]
//                [--brains-out FILE] [--checkpoint K] -o OUT.qvs
//   quenvale-cli render IN.qvs --view meters|brain|terrain|map [--cycles N]
//                [--selected K] [--about] -o OUT.png
//   quenvale-cli compile FILE
//   quenvale-cli check SCRIPT [--world IN.qvs] [--cycles N]
//   quenvale-cli sweep PLAN.toml -o DIR [--jobs N] [--list] [--only I]
//   quenvale-cli merge DIR -o ALL.csv
//   quenvale-cli --help | --version
#include <CLI/CLI.hpp>

#include <csignal>
#include <map>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cli/cli_sweep.h"
#include "sim/arena.h"

namespace {

// Numbers are plain decimal digits, no sign and no octal or hexadecimal
// forms, at most `largest`.
CLI::Validator decimal(std::uint64_t largest) {
    return CLI::Validator(
        [largest](std::string& text) -> std::string {
            if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
                return "'" + text + "' is not a whole number of decimal digits";
            }
            const std::size_t first = text.find_first_not_of('0');
            const std::string digits = first == std::string::npos ? "0" : text.substr(first);
            const std::string most = std::to_string(largest);
            if (digits.size() > most.size() || (digits.size() == most.size() && digits > most)) {
                return "'" + text + "' is larger than " + most;
            }
            return {};
        },
        "DIGITS");
}

constexpr std::uint64_t uint32_max = 4294967295u;

void add_arena_option(CLI::App& command, std::size_t& arena) {
    const std::vector<std::size_t> sizes(std::begin(arena_sizes), std::end(arena_sizes));
    command
        .add_option("--arena", arena,
                    "Run in an arena of BYTES, as if the platform granted no more: 6291456 (92 "
                    "slots, the default), 4718592 (68) or 3538944 (50)")
        ->option_text("BYTES")
        ->check(decimal(uint32_max))
        ->check(CLI::IsMember(sizes));
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"Makes, runs and saves Quenvale simulations without the desktop.", cli_name};
    app.set_version_flag("--version", std::string(cli_name) + " " + QV_VERSION);
    app.require_subcommand(1);
    app.footer("Exit status: 0 on success, 1 when a file is refused or cannot be read or "
               "written (and when check finds a fault), 2 for a usage error, 3 when a run of "
               "the behaviour script failed and the beings went on natively, 130 or 143 when "
               "SIGINT or SIGTERM stopped a run (which writes what it had reached); sweep and "
               "merge exit 1 "
               "when a run failed or is not done. Every "
               "output is written beside its file and put in its place whole.\n");

    cli_new_options make;
    CLI::App* new_command = app.add_subcommand(
        "new", "Write the world of a first start, grown from the seed, as a simulation file.");
    new_command
        ->add_option("--seed", make.seed,
                     "Clock reading the world is grown from, 0 to 4294967295 (default 0)")
        ->option_text("N")
        ->check(decimal(uint32_max));
    add_arena_option(*new_command, make.arena);
    new_command
        ->add_option("-o,--output", make.out, "Simulation file to write (\"-\": standard output)")
        ->option_text("OUT.qvs")
        ->required();

    cli_run_options run;
    CLI::App* run_command = app.add_subcommand(
        "run", "Read a simulation file, run it for a number of cycles and write the result.");
    run_command->add_option("IN", run.in, "Simulation file to read (\"-\": standard input)")
        ->option_text("IN.qvs")
        ->required();
    run_command
        ->add_option("--cycles", run.cycles,
                     "Number of cycles (simulated minutes) to run, 0 to 4294967295")
        ->option_text("N")
        ->check(decimal(uint32_max))
        ->required();
    add_arena_option(*run_command, run.arena);
    run_command->add_option("--script", run.script, "Behaviour script for every awake being")
        ->option_text("FILE");
    CLI::Option* stats = run_command
                             ->add_option("--stats", run.stats,
                                          "Write a CSV file: a header, then a row at cycle 0, "
                                          "every K cycles and at the end")
                             ->option_text("FILE.csv");
    CLI::Option* every =
        run_command
            ->add_option("--every", run.every,
                         "Cycles between rows of --stats and --beings, 1 or more (default 60)")
            ->option_text("K")
            ->check(decimal(uint32_max))
            ->check(CLI::Range(1u, 4294967295u));
    CLI::Option* beings =
        run_command
            ->add_option("--beings", run.beings,
                         "Write a CSV file of the beings: a header, then a row for every being at "
                         "cycle 0, every K cycles and at the end")
            ->option_text("FILE.csv");
    run_command
        ->add_option("--beings-every", run.beings_every,
                     "Cycles between the beings' rows of --beings, 1 or more (default: --every)")
        ->option_text("K")
        ->check(decimal(uint32_max))
        ->check(CLI::Range(1u, 4294967295u))
        ->needs(beings);
    run_command
        ->add_option("--brains-out", run.brains_out,
                     "After the run, write the 65536-byte brain of every being, in order")
        ->option_text("FILE");
    run_command
        ->add_option(
            "--checkpoint", run.checkpoint,
            "Every K cycles, put the world reached in place of OUT (and the rows so far in "
            "place of --stats and --beings), so that a run stopped by force can resume")
        ->option_text("K")
        ->check(decimal(uint32_max))
        ->check(CLI::Range(1u, 4294967295u));
    run_command
        ->add_option("-o,--output", run.out, "Simulation file to write (\"-\": standard output)")
        ->option_text("OUT.qvs")
        ->required();

    cli_render_options render;
    CLI::App* render_command = app.add_subcommand(
        "render", "Read a simulation file, run it, and draw one view as a frame does, as a PNG.");
    render_command->add_option("IN", render.in, "Simulation file to read (\"-\": standard input)")
        ->option_text("IN.qvs")
        ->required();
    const std::map<std::string, cli_view> views{{"meters", cli_view::meters},
                                                {"brain", cli_view::brain},
                                                {"terrain", cli_view::terrain},
                                                {"map", cli_view::map}};
    std::string view;
    render_command->add_option("--view", view, "The view to draw")
        ->option_text("meters|brain|terrain|map")
        ->check(CLI::Validator(
            [&views](std::string& text) -> std::string {
                if (views.count(text) != 0) return {};
                return "'" + text + "' is not a view: it is meters, brain, terrain or map";
            },
            "VIEW"))
        ->required();
    render_command
        ->add_option("--cycles", render.cycles,
                     "Number of cycles to run first (default 0); the Brain view shows the "
                     "cells that changed in the last one")
        ->option_text("N")
        ->check(decimal(uint32_max));
    render_command
        ->add_option("--selected", render.selected,
                     "Select being K (from 0) before drawing; else the run's selection")
        ->option_text("K")
        ->check(decimal(uint32_max));
    render_command->add_flag("--about", render.about,
                             "Draw the About screen into the Brain window first");
    render_command
        ->add_option("-o,--output", render.out, "PNG image to write (\"-\": standard output)")
        ->option_text("OUT.png")
        ->required();

    std::string script;
    CLI::App* compile_command = app.add_subcommand(
        "compile", "Compile a behaviour script and print its byte-code image as decimal bytes.");
    compile_command->add_option("FILE", script, "Behaviour script to compile")->required();

    cli_check_options check;
    CLI::App* check_command = app.add_subcommand(
        "check", "Compile a behaviour script and run it as the simulation would, printing "
                 "SCRIPT:LINE:COLUMN for every message; exit status 1 when it failed.");
    check_command->add_option("SCRIPT", check.script, "Behaviour script to check")->required();
    check_command
        ->add_option("--world", check.world,
                     "Simulation file to run it in (default: a new world in the morning)")
        ->option_text("IN.qvs");
    check_command
        ->add_option("--cycles", check.cycles, "Number of cycles to run it for (default 1440)")
        ->option_text("N")
        ->check(decimal(uint32_max));

    cli_sweep_options sweep;
    CLI::App* sweep_command = app.add_subcommand(
        "sweep", "Make every run of a plan, each a new world run for the plan's cycles, as many "
                 "at a time as there are cores; a sweep of the same plan into the same folder "
                 "makes only the runs not yet done.");
    sweep_command->add_option("PLAN", sweep.plan, "The plan: a TOML file of cycles and axes")
        ->option_text("PLAN.toml")
        ->required();
    sweep_command
        ->add_option(
            "-o,--output", sweep.dir,
            "Folder of the runs, made if need be: a folder per run, plan.toml and runs.csv")
        ->option_text("DIR");
    sweep_command
        ->add_option("--jobs", sweep.jobs, "Runs made at a time, 1 or more (default: one a core)")
        ->option_text("N")
        ->check(decimal(4096))
        ->check(CLI::Range(1u, 4096u));
    sweep_command->add_flag("--list", sweep.list,
                            "Print a line for every run, its number and parameters, and nothing "
                            "else");
    sweep_command
        ->add_option("--only", sweep.only,
                     "Make run I alone (from 0), as a task of a job array does")
        ->option_text("I")
        ->check(decimal(uint32_max));

    cli_merge_options merge;
    CLI::App* merge_command = app.add_subcommand(
        "merge", "Gather the stats rows of every run of a sweep into one table, each row led by "
                 "its run's parameters.");
    merge_command->add_option("DIR", merge.dir, "The folder a sweep wrote")
        ->option_text("DIR")
        ->required();
    merge_command
        ->add_option("-o,--output", merge.out, "CSV table to write (\"-\": standard output)")
        ->option_text("ALL.csv")
        ->required();

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) return app.exit(e); // --help, --version
        std::string command = cli_name;
        if (new_command->parsed()) command += " new";
        if (run_command->parsed()) command += " run";
        if (render_command->parsed()) command += " render";
        if (compile_command->parsed()) command += " compile";
        if (check_command->parsed()) command += " check";
        if (sweep_command->parsed()) command += " sweep";
        if (merge_command->parsed()) command += " merge";
        std::string what = e.what();
        if (command == cli_name && argc > 1 && argv[1][0] != '-') {
            what = std::string("unknown command '") + argv[1] +
                   "': it is 'new', 'run', 'render', 'compile', 'check', 'sweep' or 'merge'";
        }
        std::fprintf(stderr, "%s: %s (see '%s --help')\n", cli_name, what.c_str(), command.c_str());
        return cli_exit_usage;
    }

    if (run_command->parsed() && every->count() != 0 && stats->count() == 0 &&
        beings->count() == 0) {
        cli_usage_error(std::string(cli_name) + " run", "--every requires --stats or --beings");
        return cli_exit_usage;
    }

    // Past a file-size limit a write fails and says so, rather than the
    // signal ending the program halfway through a file.
    std::signal(SIGXFSZ, SIG_IGN);
    if (new_command->parsed()) return cli_new(make);
    if (render_command->parsed()) {
        render.view = views.at(view);
        return cli_render(render);
    }
    if (compile_command->parsed()) return cli_compile(script);
    if (check_command->parsed()) return cli_check(check);
    if (sweep_command->parsed()) return cli_sweep(sweep);
    if (merge_command->parsed()) return cli_merge(merge);
    return cli_run(run);
}
