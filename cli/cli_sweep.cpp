// quenvale-cli sweep PLAN.toml -o DIR: every run of a plan, made by the
// study engine; the tool reads the options, draws the bar and says what
// became of the runs.
#include <cstdio>
#include <string>

#include "cli/cli.h"
#include "cli/cli_sweep.h"
#include "file/file_read.h"
#include "study/plan.h"
#include "study/sweep.h"

namespace {

const char usage[] = "quenvale-cli sweep";

// One line per run: the first columns of runs.csv.
int list_runs(const sweep_plan& plan) {
    std::string text;
    for (std::uint64_t i = 0; i < plan.runs; ++i) {
        text += plan_run_fields(plan_run_at(plan, i)) + "\n";
        if (text.size() > (1u << 16)) {
            std::fwrite(text.data(), 1, text.size(), stdout);
            text.clear();
        }
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        cli_complain("standard output", "the list could not be written");
        return cli_exit_refused;
    }
    return cli_exit_ok;
}

// What the sweep shows as it goes: each run that fails, and one progress bar
// on a terminal only, of the runs done and failed out of all and the time
// left at the rate of the cycles so far.
struct sweep_shown {
    std::string dir;
    cli_progress bar = cli_progress_start(0);
};

void run_ended(void* context, const sweep_record& record) {
    if (record.done) return;
    sweep_shown& shown = *static_cast<sweep_shown*>(context);
    // The failure's line goes below the bar, which starts again on a line of
    // its own.
    if (shown.bar.shown) std::fputc('\n', stderr);
    shown.bar.shown = false;
    shown.bar.width = 0;
    std::fprintf(stderr, "%s: %s: failed with exit status %d\n", cli_name,
                 sweep_run_folder(shown.dir, record.run).c_str(), record.exit);
    std::fputs(record.error.c_str(), stderr);
}

bool sweep_tick(void* context, const sweep_tally& tally, bool last) {
    cli_progress& bar = static_cast<sweep_shown*>(context)->bar;
    if (cli_progress_due(bar, last)) {
        const double seconds = cli_progress_seconds(bar);
        const double left = tally.cycles_made > 0 && seconds > 0
                                ? static_cast<double>(tally.cycles_left) * seconds /
                                      static_cast<double>(tally.cycles_made)
                                : -1;
        const std::string text = std::to_string(tally.done) + "/" + std::to_string(tally.runs) +
                                 " runs done, " + std::to_string(tally.failed) + " failed, ";
        cli_progress_line(bar, tally.done + tally.failed, tally.runs, text, left, last);
    }
    return cli_interrupted() == 0;
}

} // namespace

int cli_sweep(const cli_sweep_options& options) {
    cli_interrupt_catch();
    sweep_plan plan;
    std::string error;
    const plan_outcome read = plan_read(options.plan, plan, error);
    // A plan or one of its scripts that is a FIFO with no writer yet waits
    // until a signal stops the wait.
    if (read != plan_outcome::read && cli_interrupted() != 0) cli_read_stopped(options.plan);
    switch (read) {
    case plan_outcome::read:
        break;
    case plan_outcome::unreadable:
        cli_complain_line(error);
        return cli_exit_usage;
    case plan_outcome::faulty:
        std::fprintf(stderr, "%s\n", error.c_str());
        return cli_exit_usage;
    }
    if (options.list) return list_runs(plan);
    if (options.dir.empty()) {
        cli_usage_error(usage, "-o DIR is required: the folder the runs go to");
        return cli_exit_usage;
    }
    if (options.dir == file_standard_stream) {
        cli_usage_error(usage, "-o -: a sweep writes a folder of runs, not standard output");
        return cli_exit_usage;
    }
    if (const std::string only = sweep_only_refusal(plan, options.only); !only.empty()) {
        cli_usage_error(usage, "--only " + only);
        return cli_exit_usage;
    }
    sweep_shown shown{sweep_dir(options.dir)};
    sweep_settings settings;
    settings.jobs = options.jobs;
    settings.only = options.only;
    const sweep_outcome made =
        sweep_make(plan, options.dir, settings, sweep_watch{&shown, run_ended, sweep_tick});
    for (const std::string& line : made.damaged) cli_complain_line(line);
    for (const std::string& note : made.notes) cli_complain_line(note);
    if (made.refused) return made.status;
    if (const int signal = cli_interrupted(); signal != 0) {
        std::fprintf(stderr,
                     "%s: %s: stopped; %llu of %llu runs are done, and the same sweep makes the "
                     "rest\n",
                     cli_name, cli_signal_name(signal),
                     static_cast<unsigned long long>(made.tally.done),
                     static_cast<unsigned long long>(made.tally.runs));
        return 128 + signal;
    }
    if (!made.failures.empty()) {
        std::fprintf(stderr, "%s: %s: %zu of %llu runs failed: %s\n", cli_name, shown.dir.c_str(),
                     made.failures.size(), static_cast<unsigned long long>(made.tally.runs),
                     sweep_run_list(made.failures).c_str());
    }
    return made.status;
}
