// quenvale-cli sweep PLAN.toml -o DIR: every run of a plan, as many at a time
// as there are cores, each a world of its own on a thread of its own.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>

#include "cli/cli.h"
#include "cli/cli_sweep.h"
#include "file/file_read.h"
#include "file/file_replace.h"
#include "file/sim_file.h"
#include "sim/brain.h"

namespace {

namespace fs = std::filesystem;

const char usage[] = "quenvale-cli sweep";

// What DIR holds, looked at before anything is touched: 0 to go on, else the
// exit status, having said why.
int dir_check(const std::string& dir, const sweep_plan& plan, bool& plan_there) {
    plan_there = false;
    struct stat status {};
    if (stat(dir.c_str(), &status) != 0) {
        if (errno == ENOTDIR) {
            cli_complain(dir, "a file stands where a folder of it should be: -o names the "
                              "folder the runs go to");
            return cli_exit_usage;
        }
        if (errno != ENOENT) {
            cli_complain(dir, std::string("cannot look at the folder: ") + std::strerror(errno));
            return cli_exit_refused;
        }
        return cli_exit_ok;
    }
    if (!S_ISDIR(status.st_mode)) {
        cli_complain(dir, "is a file, not a folder: -o names the folder the runs go to");
        return cli_exit_usage;
    }
    // The runs' folders are looked for before the plan is read: a sweep
    // writes its plan before any run's folder, so one seen here means the
    // plan is there to read.
    bool runs_there = false;
    std::error_code listed;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir, listed)) {
        if (entry.path().filename().string().rfind("run-", 0) == 0) {
            runs_there = true;
            break;
        }
    }
    if (listed) {
        cli_complain(dir, "cannot list the folder: " + listed.message());
        return cli_exit_refused;
    }
    const std::string path = dir + "/" + sweep_plan_name;
    std::vector<std::uint8_t> stored;
    const file_read_result read = file_read(path, file_text_limit, stored);
    if (read.outcome == file_read_cannot_open && read.error == ENOENT) {
        if (runs_there) {
            cli_complain(dir, std::string("holds runs but no ") + sweep_plan_name +
                                  " to say of which plan: sweep into another folder");
            return cli_exit_usage;
        }
        return cli_exit_ok;
    }
    if (read.outcome != file_read_done) {
        cli_complain(path, std::string("cannot read: ") +
                               (read.error != 0 ? std::strerror(read.error) : "failed"));
        return cli_exit_refused;
    }
    if (std::string(stored.begin(), stored.end()) != plan.normalised) {
        cli_complain(dir, std::string("holds the runs of another plan (its ") + sweep_plan_name +
                              " differs from this one): sweep into another folder");
        return cli_exit_usage;
    }
    plan_there = true;
    if (access(dir.c_str(), W_OK | X_OK) != 0) {
        cli_complain(dir, std::string("cannot write: its folder takes no new file: ") +
                              std::strerror(errno));
        return cli_exit_refused;
    }
    return cli_exit_ok;
}

// What became of a run, as runs.csv says it: pending until it is known to be
// done or failed.
enum class run_state : std::uint8_t { pending, done, failed };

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

// runs.csv from the records in DIR: every run of the plan, done, failed or
// still to make. The runs this sweep did not look at itself are taken as
// their records say when their files are there with their sizes: reading
// every file of every run would cost each task of a job array the whole
// sweep's files. Several sweeps of one plan may end at once (a job array),
// each writing the table after its own record; the lock on DIR makes the
// last of them read every record.
bool runs_table(const std::string& dir, const sweep_plan& plan, std::vector<run_state>& states) {
    const int lock = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (lock >= 0) flock(lock, LOCK_EX); // a folder that takes no lock costs only that
    std::string text = std::string(plan_run_header) + ",status,exit,seconds\n";
    for (std::uint64_t i = 0; i < plan.runs; ++i) {
        sweep_record record;
        const bool read = sweep_record_read(dir, i, plan.sha256, record);
        if (states[i] == run_state::pending && read) {
            if (!record.done) {
                states[i] = run_state::failed;
            } else if (sweep_outputs_there(dir, record)) {
                states[i] = run_state::done;
            }
        }
        text += plan_run_fields(plan_run_at(plan, i));
        // The seconds a run took, as its record keeps them, are the one
        // column that differs between two sweeps of one plan.
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.3f", record.seconds);
        switch (states[i]) {
        case run_state::done:
            text += ",done," + std::to_string(record.exit) + "," + seconds + "\n";
            break;
        case run_state::failed:
            text += ",failed," + std::to_string(record.exit) + "," + seconds + "\n";
            break;
        case run_state::pending:
            text += ",pending,,\n";
            break;
        }
    }
    const std::string path = dir + "/" + sweep_runs_name;
    const file_write_result put = file_replace(path, text.data(), text.size());
    if (lock >= 0) close(lock); // and with it the lock
    if (!put.ok()) return cli_write_failed(path, put);
    return true;
}

// The sweep's one progress bar, on a terminal only: runs done and failed out
// of all, and the time left at the rate of the cycles so far.
void sweep_bar(cli_progress& bar, std::uint64_t done, std::uint64_t failed, std::uint64_t runs,
               std::uint64_t cycles_done, std::uint64_t cycles_left, bool last) {
    if (!cli_progress_due(bar, last)) return;
    const double seconds = cli_progress_seconds(bar);
    const double left =
        cycles_done > 0 && seconds > 0
            ? static_cast<double>(cycles_left) * seconds / static_cast<double>(cycles_done)
            : -1;
    const std::string text = std::to_string(done) + "/" + std::to_string(runs) + " runs done, " +
                             std::to_string(failed) + " failed, ";
    cli_progress_line(bar, done + failed, runs, text, left, last);
}

// Said on standard error, from the main thread, as each run fails.
void tell_failed(const std::string& dir, const sweep_record& record) {
    std::fprintf(stderr, "%s: %s: failed with exit status %d\n", cli_name,
                 sweep_run_folder(dir, record.run).c_str(), record.exit);
    std::fputs(record.error.c_str(), stderr);
}

} // namespace

int cli_sweep(const cli_sweep_options& options) {
    cli_interrupt_catch();
    sweep_plan plan;
    std::string error;
    if (!plan_read(options.plan, plan, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return cli_exit_usage;
    }
    if (options.list) return list_runs(plan);
    if (options.dir.empty()) {
        cli_usage_error(usage, "-o DIR is required: the folder the runs go to");
        return cli_exit_usage;
    }
    if (options.only >= 0 && static_cast<std::uint64_t>(options.only) >= plan.runs) {
        cli_usage_error(usage, "--only " + std::to_string(options.only) +
                                   ": the plan has runs 0 to " + std::to_string(plan.runs - 1));
        return cli_exit_usage;
    }
    const std::string dir = sweep_dir(options.dir);
    bool plan_there = false;
    if (const int checked = dir_check(dir, plan, plan_there); checked != cli_exit_ok) {
        return checked;
    }
    std::error_code made;
    fs::create_directory(dir, made);
    if (made) {
        cli_complain(dir, "cannot make the folder: " + made.message());
        return cli_exit_refused;
    }
    if (!plan_there) {
        const std::string path = dir + "/" + sweep_plan_name;
        const file_write_result put =
            file_replace(path, plan.normalised.data(), plan.normalised.size());
        if (!put.ok()) {
            cli_write_failed(path, put);
            return cli_exit_refused;
        }
    }

    // The runs asked for that are not done yet, in their order.
    std::vector<run_state> states(plan.runs, run_state::pending);
    std::vector<std::uint64_t> todo;
    const std::uint64_t from = options.only >= 0 ? static_cast<std::uint64_t>(options.only) : 0;
    const std::uint64_t to = options.only >= 0 ? from + 1 : plan.runs;
    std::uint64_t done_before = 0;
    for (std::uint64_t i = from; i < to; ++i) {
        sweep_record record;
        if (sweep_run_done(dir, plan, i, record)) {
            states[i] = run_state::done;
            ++done_before;
        } else {
            todo.push_back(i);
        }
    }

    std::mutex lock;
    std::condition_variable ended;
    std::deque<sweep_record> finished; // records not yet told, guarded by `lock`
    std::size_t running = 0;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    sweep_progress progress;
    const auto work = [&] {
        // The main loop below turns a signal into `stop`; when no worker could
        // be started this runs on the main thread instead, which then looks
        // for the signal itself between runs.
        for (std::size_t k = next.fetch_add(1);
             k < todo.size() && !stop.load() && cli_interrupted() == 0; k = next.fetch_add(1)) {
            sweep_record record;
            if (!sweep_run(plan, todo[k], dir, stop, progress, record)) break;
            const std::lock_guard<std::mutex> held(lock);
            finished.push_back(std::move(record));
            ended.notify_one();
        }
        const std::lock_guard<std::mutex> held(lock);
        --running;
        ended.notify_one();
    };

    const unsigned jobs = options.jobs != 0 ? options.jobs : static_cast<unsigned>(brain_cores());
    std::vector<std::thread> workers;
    const std::size_t wanted = std::min<std::size_t>(jobs, todo.size());
    for (std::size_t i = 0; i < wanted; ++i) {
        try {
            const std::lock_guard<std::mutex> held(lock);
            ++running;
            workers.emplace_back(work);
        } catch (const std::system_error&) {
            const std::lock_guard<std::mutex> held(lock);
            --running;
            break; // the system grants no more threads; those there do the work
        }
    }
    if (workers.empty() && !todo.empty()) {
        ++running;
        work();
    }

    cli_progress bar = cli_progress_start(0);
    const std::uint64_t cycles_all = static_cast<std::uint64_t>(todo.size()) * plan.cycles;
    std::uint64_t done = done_before, failed = 0;
    std::vector<std::uint64_t> failures;
    const auto told = [&](bool last) {
        std::unique_lock<std::mutex> held(lock);
        while (!finished.empty()) {
            const sweep_record record = std::move(finished.front());
            finished.pop_front();
            held.unlock();
            states[record.run] = record.done ? run_state::done : run_state::failed;
            if (record.done) {
                ++done;
            } else {
                ++failed;
                failures.push_back(record.run);
                // The failure's line goes below the bar, which starts again
                // on a line of its own.
                if (bar.shown) std::fputc('\n', stderr);
                bar.shown = false;
                bar.width = 0;
                tell_failed(dir, record);
            }
            held.lock();
        }
        held.unlock();
        // A run ended counts all its cycles; one under way, those it made.
        const std::uint64_t cycles_made = progress.cycles.load();
        sweep_bar(bar, done, failed, to - from, cycles_made,
                  cycles_all > cycles_made ? cycles_all - cycles_made : 0, last);
    };
    for (;;) {
        {
            std::unique_lock<std::mutex> held(lock);
            ended.wait_for(held, std::chrono::milliseconds(100),
                           [&] { return running == 0 || !finished.empty(); });
            if (running == 0 && finished.empty()) break;
        }
        if (cli_interrupted() != 0) stop = true;
        told(false);
    }
    for (std::thread& t : workers) t.join();
    told(true);

    const bool table = runs_table(dir, plan, states);
    if (const int signal = cli_interrupted(); signal != 0) {
        std::fprintf(stderr,
                     "%s: %s: stopped; %llu of %llu runs are done, and the same sweep makes the "
                     "rest\n",
                     cli_name, cli_signal_name(signal), static_cast<unsigned long long>(done),
                     static_cast<unsigned long long>(to - from));
        return 128 + signal;
    }
    if (!failures.empty()) {
        // The runs end in any order on several jobs; the list is by number.
        std::sort(failures.begin(), failures.end());
        std::fprintf(stderr, "%s: %s: %zu of %llu runs failed: %s\n", cli_name, dir.c_str(),
                     failures.size(), static_cast<unsigned long long>(to - from),
                     sweep_run_list(failures).c_str());
        return cli_exit_refused;
    }
    return table ? cli_exit_ok : cli_exit_refused;
}
