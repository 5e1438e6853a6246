// quenvale-cli: makes, runs and saves simulations without the desktop.
//
//   quenvale-cli new [--seed N] [--random R] [--arena BYTES] -o OUT.qvs
//   quenvale-cli run IN.qvs --cycles N [--arena BYTES] [--script FILE]
//                [--stats FILE.csv] [--every K] [--beings FILE.csv] [--beings-every K]
//                [--pedigree FILE.csv] [--pedigree-from OLD.csv] [--events FILE.csv]
//                [--genes FILE.csv] [--brains-out FILE] [--checkpoint K] [--threads N]
//                [--random R] [--set NAME=VALUE]... [--measure NAME=EXPR]...
//                [--stop-when EXPR] [--breeding] -o OUT.qvs
//   quenvale-cli render IN.qvs --view meters|brain|terrain|map [--cycles N]
//                [--selected K] [--about] [--script FILE] -o OUT.png
//   quenvale-cli record IN.qvs --view meters|brain|terrain|map|all --cycles N
//                --every K [--selected K] [--scale S] [--delay MS] [--script FILE]
//                -o OUT.gif
//   quenvale-cli compile FILE
//   quenvale-cli check SCRIPT [--world IN.qvs] [--cycles N]
//   quenvale-cli sweep PLAN.toml -o DIR [--jobs N] [--list] [--only I]
//   quenvale-cli merge DIR [--table stats|pedigree|events|genes] -o ALL.csv
//   quenvale-cli --help | --version
#include <CLI/CLI.hpp>

#include <csignal>
#include <cstdio>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "cli/cli.h"
#include "cli/cli_options.h"
#include "cli/cli_record.h"
#include "cli/cli_sweep.h"
#include "core/version.h"
#include "sim/arena.h"
#include "sim/brain.h"

namespace {

// Adds --arena to a command that takes it and binds it to the caller's variable, which must
// outlive the parse. The transform is applied before the check, so the check compares the text
// that cli_decimal leaves, not the text as typed.
void add_arena_option(CLI::App& command, std::size_t& arena) {
    std::vector<std::string> sizes;
    // The accepted sizes come from arena_sizes, as decimal text because the parser's validators
    // work on strings. The sizes and slot counts in the help text below are written out by hand,
    // so a change to arena_sizes has to be repeated there.
    for (const std::size_t size : arena_sizes) sizes.push_back(std::to_string(size));
    command
        .add_option("--arena", arena,
                    "Run in an arena of BYTES, as if the platform granted no more: 6291456 (92 "
                    "slots, the default), 4718592 (68) or 3538944 (50)")
        ->option_text("BYTES")
        ->transform(cli_decimal(0, cli_uint32_most))
        ->check(cli_one_of(sizes, "an arena size"));
}

// The names of an option for a message: every spelling, or a positional
// argument's own name.
std::string option_names(const CLI::Option& option) {
    // The second argument asks for every spelling joined by commas, so the output option reads
    // "-o,--output" here, where a plain get_name() gives "--output" alone.
    const std::string names = option.get_name(false, true);
    return names.empty() ? option.get_name(true) : names;
}

// A parse error told in the tool's own words, without the parser's.
std::string usage_message(const CLI::ParseError& e, const CLI::App& app, const CLI::App* command,
                          int argc, char** argv) {
    std::vector<std::string> commands;
    for (const CLI::App* c : app.get_subcommands({})) commands.push_back("'" + c->get_name() + "'");
    if (command == nullptr) {
        const std::string known = "it is " + names_listed(commands);
        if (argc < 2) return "a command is required: " + known;
        const std::string first = argv[1];
        if (first[0] == '-') {
            return "unknown option '" + first + "': a command comes first; " + known;
        }
        return "unknown command '" + first + "': " + known;
    }
    if (dynamic_cast<const CLI::ExtrasError*>(&e) != nullptr) {
        const std::vector<std::string> extras = command->remaining();
        if (!extras.empty()) {
            const std::string& first = extras.front();
            if (first.size() > 1 && first[0] == '-') return "unknown option '" + first + "'";
            return "unexpected argument '" + first + "'";
        }
    }
    // The parser names the option at the start of these messages.
    std::string what = e.what();
    const CLI::Option* named = nullptr;
    for (const CLI::Option* option : command->get_options()) {
        const std::string name = option->get_name();
        if (name.empty()) continue;
        if (what.rfind(name + ":", 0) == 0 ||
            what.rfind("Could not convert: " + name + " ", 0) == 0) {
            named = option;
        }
    }
    if (named != nullptr && dynamic_cast<const CLI::ConversionError*>(&e) != nullptr) {
        if (named->get_items_expected_max() == 0) return option_names(*named) + " takes no value";
        return option_names(*named) + " cannot take the value given";
    }
    if (named != nullptr && dynamic_cast<const CLI::ArgumentMismatch*>(&e) != nullptr) {
        if (named->count() > 1) return option_names(*named) + " is given more than once";
        const std::string& value = named->get_option_text();
        return option_names(*named) + " needs a value" + (value.empty() ? "" : ", " + value);
    }
    return what;
}

int cli_main(int argc, char** argv) {
    CLI::App app{"Makes, runs and saves Quenvale simulations without the desktop.", cli_name};
    app.set_version_flag("--version", std::string(cli_name) + " " + release_version);
    app.require_subcommand(1);
    app.footer("Exit status: 0 on success, 1 when a file is refused or cannot be read or "
               "written (and when check finds a fault, and for sweep and merge when a run "
               "failed or is not done), 2 for a usage error, 3 when a run of the behaviour "
               "script failed and the beings went on natively, 129 when SIGHUP (its terminal "
               "closed) stopped the command, 130 when SIGINT (Control-C) stopped it, 143 when "
               "SIGTERM stopped it.\n\nA stopped run writes what it had reached. Every output "
               "is written beside its file and put in its place whole.\n");

    cli_new_options make;
    CLI::App* new_command = app.add_subcommand(
        "new", "Write the world of a first start, grown from the seed, as a simulation file.");
    new_command
        ->add_option("--seed", make.seed,
                     "The number the world is grown from, 0 to 4294967295 (default 0): the same "
                     "number grows the same island and founders on every machine")
        ->option_text("N")
        ->transform(cli_decimal(0, cli_uint32_most));
    new_command
        ->add_option("--random", make.random,
                     "Set the generator from R, 0 to 4294967295, once the island is grown from "
                     "the seed and before the founders are placed: worlds of one seed and "
                     "different R share their land and differ in their founders and chance")
        ->option_text("R")
        ->transform(cli_decimal(0, cli_uint32_most));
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
        ->transform(cli_decimal(0, cli_uint32_most))
        ->required();
    add_arena_option(*run_command, run.arena);
    run_command
        ->add_option("--script", run.script,
                     "Behaviour script for every awake being (\"-\": standard input)")
        ->option_text("FILE");
    CLI::Option* stats = run_command
                             ->add_option("--stats", run.stats,
                                          "Write a CSV file: a header, then a row at cycle 0, "
                                          "every K cycles and at the end (\"-\": standard "
                                          "output)")
                             ->option_text("FILE.csv");
    CLI::Option* every =
        run_command
            ->add_option(
                "--every", run.every,
                "Cycles between rows of --stats, --beings and --genes, 1 or more (default 60)")
            ->option_text("K")
            ->transform(cli_decimal(1, cli_uint32_most));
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
        ->transform(cli_decimal(1, cli_uint32_most))
        ->needs(beings);
    CLI::Option* pedigree =
        run_command
            ->add_option("--pedigree", run.pedigree,
                         "Write the pedigree: a row for every being that lived in the run, in "
                         "number order, with its parents, generation and genes, as the phylogeny "
                         "table of the field (and at every checkpoint)")
            ->option_text("FILE.csv");
    CLI::Option* pedigree_from =
        run_command
            ->add_option("--pedigree-from", run.pedigree_from,
                         "Go on from an earlier pedigree of IN (a run's or a checkpoint's): its "
                         "living beings are IN's, in order, and the numbers go on from it")
            ->option_text("OLD.csv");
    CLI::Option* events =
        run_command
            ->add_option("--events", run.events,
                         "Write a CSV file: a header, then a row for every birth and death as "
                         "it happens")
            ->option_text("FILE.csv");
    CLI::Option* genes =
        run_command
            ->add_option("--genes", run.genes,
                         "Write a CSV file: a header, then how many beings carry each value of "
                         "each gene at cycle 0, every K cycles and at the end")
            ->option_text("FILE.csv");
    run_command
        ->add_option("--brains-out", run.brains_out,
                     "After the run, write the 65536-byte brain of every being, in order "
                     "(\"-\": standard output)")
        ->option_text("FILE");
    run_command
        ->add_option(
            "--checkpoint", run.checkpoint,
            "Every K cycles, put the world reached in place of OUT (and the rows so far in "
            "place of --stats and --beings), so that a run stopped by force can resume")
        ->option_text("K")
        ->transform(cli_decimal(1, cli_uint32_most));
    run_command->add_flag(
        "--resume", run.resume,
        "IN is a checkpoint: put back what IN.resume beside it keeps (the weather as it was, the "
        "brains when the run sweeps them), so that the run goes on exactly as the whole run did");
    run_command
        ->add_option("-o,--output", run.out, "Simulation file to write (\"-\": standard output)")
        ->option_text("OUT.qvs")
        ->required();
    run_command
        ->add_option("--random", run.random,
                     "Set the generator of the world read from R, 0 to 4294967295, as if its "
                     "file held it (the weather a load computes follows it), before it runs")
        ->option_text("R")
        ->transform(cli_decimal(0, cli_uint32_most));
    std::vector<std::string> sets;
    CLI::Option* set_option =
        run_command
            ->add_option("--set", sets,
                         "Start the script's variable NAME at VALUE (a whole number, "
                         "-2147483648 to 2147483647) instead of 0 in every run of it; "
                         "repeatable")
            ->option_text("NAME=VALUE")
            ->allow_extra_args(false);
    std::vector<std::string> measures;
    run_command
        ->add_option("--measure", measures,
                     "Add a column NAME to every stats row: EXPR is AGG(FIELD) or AGG(FIELD "
                     "where COND) over the beings, AGG count, sum, mean, min or max; repeatable")
        ->option_text("NAME=EXPR")
        ->allow_extra_args(false);
    std::string stop_when;
    run_command
        ->add_option("--stop-when", stop_when,
                     "End the run at the first stats row where EXPR holds, a comparison of "
                     "stats columns and measures with whole numbers joined by and and or")
        ->option_text("EXPR");
    CLI::Option* breeding =
        run_command->add_flag("--breeding", run.breeding,
                              "Let the script's awake females give birth by the rule of native "
                              "behaviour, which a script otherwise replaces");
    run.threads = static_cast<unsigned>(brain_cores());
    run_command
        ->add_option("--threads", run.threads,
                     "Threads that sweep the brains, 1 or more (default: one for every core)")
        ->option_text("N")
        ->transform(cli_decimal(1, cli_uint32_most));

    cli_render_options render;
    CLI::App* render_command = app.add_subcommand(
        "render", "Read a simulation file, run it, and draw one view as a frame does, as a PNG.");
    render_command->add_option("IN", render.in, "Simulation file to read (\"-\": standard input)")
        ->option_text("IN.qvs")
        ->required();
    std::string view;
    cli_add_view_option(*render_command, view, "The view to draw", true);
    render_command
        ->add_option("--cycles", render.cycles,
                     "Number of cycles to run first (default 0); the Brain view shows the "
                     "cells that changed in the last one")
        ->option_text("N")
        ->transform(cli_decimal(0, cli_uint32_most));
    render_command
        ->add_option(
            "--selected", render.selected,
            "Select being K (from 0, among those alive after the cycles) before drawing; else "
            "the run's selection")
        ->option_text("K")
        ->transform(cli_decimal(0, cli_uint32_most));
    render_command->add_flag("--about", render.about,
                             "Draw the About screen into the Brain window first");
    render_command
        ->add_option("--script", render.script,
                     "Behaviour script for every awake being during the cycles")
        ->option_text("FILE");
    render_command
        ->add_option("-o,--output", render.out, "PNG image to write (\"-\": standard output)")
        ->option_text("OUT.png")
        ->required();

    cli_record_options record;
    CLI::App* record_command = cli_record_add(app, record);

    std::string script;
    CLI::App* compile_command = app.add_subcommand(
        "compile", "Compile a behaviour script and print its byte-code image as decimal bytes.");
    compile_command
        ->add_option("FILE", script, "Behaviour script to compile (\"-\": standard input)")
        ->required();

    cli_check_options check;
    CLI::App* check_command = app.add_subcommand(
        "check", "Compile a behaviour script and run it as the simulation would, printing "
                 "SCRIPT:LINE:COLUMN for every message; exit status 1 when it failed.");
    check_command
        ->add_option("SCRIPT", check.script, "Behaviour script to check (\"-\": standard input)")
        ->required();
    check_command
        ->add_option("--world", check.world,
                     "Simulation file to run it in (default: a new world in the morning; \"-\": "
                     "standard input)")
        ->option_text("IN.qvs");
    check_command
        ->add_option("--cycles", check.cycles, "Number of cycles to run it for (default 1440)")
        ->option_text("N")
        ->transform(cli_decimal(0, cli_uint32_most));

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
        ->transform(cli_decimal(1, 4096));
    sweep_command->add_flag("--list", sweep.list,
                            "Print a line for every run, its number and parameters, and nothing "
                            "else");
    sweep_command
        ->add_option("--only", sweep.only,
                     "Make run I alone (from 0), as a task of a job array does")
        ->option_text("I")
        ->transform(cli_decimal(0, cli_uint32_most));

    cli_merge_options merge;
    CLI::App* merge_command = app.add_subcommand(
        "merge", "Gather the stats rows (or another table's) of every run of a sweep into one "
                 "table, each row led by its run's parameters.");
    merge_command->add_option("DIR", merge.dir, "The folder a sweep wrote")
        ->option_text("DIR")
        ->required();
    merge_command
        ->add_option("-o,--output", merge.out, "CSV table to write (\"-\": standard output)")
        ->option_text("ALL.csv")
        ->required();
    merge_command
        ->add_option("--table", merge.table,
                     "The table of each run to gather: stats (the default), or pedigree, events "
                     "or genes, of a plan that asks for them")
        ->option_text("stats|pedigree|events|genes")
        ->check(cli_one_of({"stats", "pedigree", "events", "genes"}, "a table"));

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) return app.exit(e); // --help, --version
        const CLI::App* command = nullptr;
        for (const CLI::App* c : app.get_subcommands({})) {
            if (c->parsed()) command = c;
        }
        const std::string usage =
            std::string(cli_name) + (command != nullptr ? " " + command->get_name() : "");
        cli_usage_error(usage, usage_message(e, app, command, argc, argv));
        return cli_exit_usage;
    }

    // An empty value would pass for an option not given ("-o ''" for no
    // output at all); none of the tool's values may be empty.
    for (const CLI::App* c : app.get_subcommands()) {
        for (const CLI::Option* o : c->get_options()) {
            for (const std::string& value : o->results()) {
                if (!value.empty()) continue;
                cli_usage_error(std::string(cli_name) + " " + c->get_name(),
                                o->get_name() + " is empty: give it a value");
                return cli_exit_usage;
            }
        }
    }

    if (run_command->parsed() && every->count() != 0 && stats->count() == 0 &&
        beings->count() == 0 && genes->count() == 0 && measures.empty() && stop_when.empty()) {
        cli_usage_error(std::string(cli_name) + " run",
                        "--every requires --stats, --beings or --genes");
        return cli_exit_usage;
    }
    if (run_command->parsed() && pedigree_from->count() != 0 && pedigree->count() == 0 &&
        events->count() == 0) {
        cli_usage_error(std::string(cli_name) + " run",
                        "--pedigree-from requires --pedigree or --events");
        return cli_exit_usage;
    }
    if (run_command->parsed()) {
        const std::string usage = std::string(cli_name) + " run";
        if (run.script.empty() && (set_option->count() != 0 || breeding->count() != 0)) {
            cli_usage_error(usage, std::string(set_option->count() != 0 ? "--set" : "--breeding") +
                                       " requires --script: native behaviour has no "
                                       "variables and breeds already");
            return cli_exit_usage;
        }
        for (const std::string& text : sets) {
            run_param param;
            if (const std::string why = cli_param_read(text, param); !why.empty()) {
                cli_usage_error(usage, "--set " + why);
                return cli_exit_usage;
            }
            for (const run_param& before : run.params) {
                if (before.name != param.name) continue;
                cli_usage_error(usage, "--set '" + text + "': " + param.name + " is set already");
                return cli_exit_usage;
            }
            run.params.push_back(param);
        }
        for (const std::string& text : measures) {
            run_measure measure;
            if (const std::string why = cli_measure_read(text, measure); !why.empty()) {
                cli_usage_error(usage, "--measure " + why);
                return cli_exit_usage;
            }
            for (const run_measure& before : run.measures) {
                if (before.name != measure.name) continue;
                cli_usage_error(usage, "--measure '" + text + "': " + measure.name +
                                           " is measured already");
                return cli_exit_usage;
            }
            run.measures.push_back(measure);
        }
        run_expr_error error;
        if (!stop_when.empty() && !run_condition_read(stop_when, run_stop_names(run.measures),
                                                      run_stop_names_kind, run.stop, error)) {
            cli_usage_error(usage, "--stop-when '" + stop_when + "': column " +
                                       std::to_string(error.column) + ": " + error.what);
            return cli_exit_usage;
        }
    }

    // Past a file-size limit a write fails and says so, rather than the
    // signal ending the program halfway through a file.
    std::signal(SIGXFSZ, SIG_IGN);
    if (new_command->parsed()) return cli_new(make);
    if (render_command->parsed()) {
        render.view = cli_view_bits(view);
        return cli_render(render);
    }
    if (record_command->parsed()) return cli_record(record);
    if (compile_command->parsed()) return cli_compile(script);
    if (check_command->parsed()) return cli_check(check);
    if (sweep_command->parsed()) return cli_sweep(sweep);
    if (merge_command->parsed()) return cli_merge(merge);
    return cli_run(run);
}

} // namespace

// A failure no command foresaw (memory refused, a library's exception) is
// told as a refusal rather than ending the program with an abort.
int main(int argc, char** argv) {
    try {
        return cli_main(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", cli_name, e.what());
        return cli_exit_refused;
    }
}
