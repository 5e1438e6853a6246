// The sweep's scheduler: its folder looked at, the runs still to make on a
// pool of threads, and the table of every run.
#include "study/sweep.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include "file/file_own.h"
#include "file/file_read.h"
#include "file/file_replace.h"
#include "file/sim_file.h"
#include "sim/brain.h"
#include "study/sweep_grow.h"
#include "study/sweep_run.h"

namespace {

namespace fs = std::filesystem;

// What DIR holds, looked at before anything is touched. A plan that extends
// the folder's (its axes gained values) finds it there too, with `grown`
// set and the runs' new numbers in `growth`.
study_refusal dir_check(const std::string& dir, const sweep_plan& plan, bool& plan_there,
                        bool& grown, sweep_growth& growth) {
    plan_there = false;
    grown = false;
    struct stat status {};
    if (stat(dir.c_str(), &status) != 0) {
        if (errno == ENOTDIR) {
            return study_refused(
                study_exit_usage, dir,
                "a file stands where a folder of it should be: -o names the folder "
                "the runs go to");
        }
        if (errno != ENOENT) {
            return study_refused(study_exit_refused, dir,
                                 std::string("cannot look at the folder: ") + std::strerror(errno));
        }
        return {};
    }
    if (!S_ISDIR(status.st_mode)) {
        return study_refused(study_exit_usage, dir,
                             "is a file, not a folder: -o names the folder the runs go to");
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
        return study_refused(study_exit_refused, dir,
                             "cannot list the folder: " + listed.message());
    }
    const std::string path = dir + "/" + sweep_plan_name;
    std::vector<std::uint8_t> stored;
    const file_read_result read = file_read_own(path, file_text_limit, stored);
    if (read.outcome == file_read_not_regular) {
        return study_refused(study_exit_usage, path,
                             "is " + file_own_stray(path) +
                                 ", not the plan a sweep keeps: sweep into another folder");
    }
    if (read.outcome == file_read_cannot_open && read.error == ENOENT) {
        if (runs_there) {
            return study_refused(study_exit_usage, dir,
                                 std::string("holds runs but no ") + sweep_plan_name +
                                     " to say of which plan: sweep into another folder");
        }
        return {};
    }
    if (read.outcome != file_read_done) {
        return study_refused(study_exit_refused, path,
                             std::string("cannot read: ") +
                                 (read.error != 0 ? std::strerror(read.error) : "failed"));
    }
    // Any difference but values added to the axes is refused, named.
    const std::string text(stored.begin(), stored.end());
    if (text != plan.normalised) {
        if (std::string why = sweep_grow_plan(text, plan, growth); !why.empty()) {
            return study_refused(study_exit_usage, dir,
                                 std::string("holds the runs of another plan (its ") +
                                     sweep_plan_name + " differs from this one: " + why +
                                     "): sweep into another folder");
        }
        grown = true;
    }
    plan_there = true;
    if (access(dir.c_str(), W_OK | X_OK) != 0) {
        return study_refused(study_exit_refused, dir,
                             std::string("cannot write: its folder takes no new file: ") +
                                 std::strerror(errno));
    }
    return {};
}

// What became of a run, as runs.csv says it: pending until it is known to be
// done or failed.
enum class run_state : std::uint8_t { pending, done, failed };

// runs.csv from the records in DIR: every run of the plan, done, failed or
// still to make. The runs this sweep did not look at itself are taken as
// their records say when their files are there with their sizes: reading
// every file of every run would cost each task of a job array the whole
// sweep's files. Several sweeps of one plan may end at once (a job array),
// each writing the table after its own record; the lock on DIR makes the
// last of them read every record. On failure, `note` says why.
bool runs_table(const std::string& dir, const sweep_plan& plan, std::vector<run_state>& states,
                const std::map<std::uint64_t, sweep_record>& made, std::string& text,
                std::string& note) {
    // The lock is on the plan, which no sweep of it replaces; the folder
    // itself holds the locks of the sweeps working in it.
    const int lock = file_open_own(dir + "/" + sweep_plan_name);
    if (lock >= 0) flock(lock, LOCK_EX); // a file that takes no lock costs only that
    // A task killed while it wrote the table left its temporary file; none
    // of a live task is there while the lock is held.
    file_own_temporaries_clear(dir, {sweep_runs_name});
    // A plan with a stop condition says at which cycle each run stopped.
    const bool stopping = !plan.stop.empty();
    text = plan_run_header_of(plan_run_at(plan, 0)) + ",status,exit" +
           (stopping ? ",stopped" : "") + ",seconds\n";
    for (std::uint64_t i = 0; i < plan.runs; ++i) {
        // A run this sweep made is told as it just went; the others as
        // their records say.
        sweep_record record;
        if (const auto ran = made.find(i); ran != made.end()) {
            record = ran->second;
        } else if (sweep_record_read(dir, plan, i, record) && states[i] == run_state::pending) {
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
        std::string stopped;
        if (stopping) stopped += ',';
        if (stopping && record.stopped >= 0) stopped += std::to_string(record.stopped);
        switch (states[i]) {
        case run_state::done:
            text += ",done," + std::to_string(record.exit) + stopped + "," + seconds + "\n";
            break;
        case run_state::failed:
            text += ",failed," + std::to_string(record.exit) + stopped + "," + seconds + "\n";
            break;
        case run_state::pending:
            text += std::string(",pending,") + (stopping ? "," : "") + ",\n";
            break;
        }
    }
    const std::string path = dir + "/" + sweep_runs_name;
    int cleared = 0;
    file_own_clear(path, false, cleared);
    const file_write_result put = file_replace(path, text.data(), text.size());
    if (lock >= 0) close(lock); // and with it the lock
    if (put.ok()) return true;
    note = path + ": " + file_write_reason(put);
    return false;
}

// The lock a sweep holds on its folder for as long as it works in it:
// shared by the sweeps of one plan (the tasks of a job array), and taken
// alone only to look at the folder's plan and to write it.
class dir_lock {
  public:
    explicit dir_lock(const std::string& dir)
        : fd_(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    ~dir_lock() {
        if (fd_ >= 0) close(fd_);
    }
    dir_lock(const dir_lock&) = delete;
    dir_lock& operator=(const dir_lock&) = delete;

    // Alone, when no other sweep works in the folder; false when one does
    // (or the folder takes no lock, which `usable` tells).
    bool alone() { return fd_ >= 0 && flock(fd_, LOCK_EX | LOCK_NB) == 0; }
    // Shared with the other sweeps of the plan, waiting for one that is
    // alone to be done.
    void shared() {
        if (fd_ >= 0) flock(fd_, LOCK_SH);
    }
    bool usable() const { return fd_ >= 0; }

  private:
    int fd_;
};

} // namespace

std::string sweep_only_refusal(const sweep_plan& plan, std::int64_t only) {
    if (only < 0 || static_cast<std::uint64_t>(only) < plan.runs) return "";
    return std::to_string(only) + ": the plan has runs 0 to " + std::to_string(plan.runs - 1);
}

sweep_outcome sweep_make(const sweep_plan& plan, const std::string& named,
                         const sweep_settings& settings, const sweep_watch& watch) {
    sweep_outcome outcome;
    const auto refuse = [&outcome](const study_refusal& why) {
        outcome.refused = true;
        outcome.status = why.status;
        outcome.notes.push_back(why.note);
        return outcome;
    };
    if (const std::string only = sweep_only_refusal(plan, settings.only); !only.empty()) {
        return refuse({study_exit_usage, "only " + only});
    }
    const std::string dir = sweep_dir(named);
    bool plan_there = false;
    bool grown = false;
    sweep_growth growth;
    if (const study_refusal checked = dir_check(dir, plan, plan_there, grown, growth);
        !checked.ok()) {
        return refuse(checked);
    }
    std::error_code made;
    fs::create_directory(dir, made);
    if (made) {
        return refuse(
            study_refused(study_exit_refused, dir, "cannot make the folder: " + made.message()));
    }
    // The folder is looked at again under the lock: another sweep may have
    // come between, and only one of them writes the plan. While one works
    // there, a sweep of another plan is refused; the same plan's go on.
    dir_lock dir_held(dir);
    const bool alone = dir_held.alone();
    if (!alone) dir_held.shared();
    // A renumbering cut short is finished first, by a sweep of its plan that
    // is alone in the folder.
    if (alone || !dir_held.usable()) {
        if (study_refusal resumed = sweep_grow_resume(dir, plan); !resumed.ok()) {
            return refuse(resumed);
        }
    } else if (sweep_grow_unfinished(dir)) {
        return refuse(study_refused(study_exit_usage, dir,
                                    "another sweep works in it, and its runs' renumbering is not "
                                    "finished: sweep again once that sweep is done"));
    }
    if (const study_refusal checked = dir_check(dir, plan, plan_there, grown, growth);
        !checked.ok()) {
        return refuse(checked);
    }
    // Renumbering moves the runs' folders: only a sweep alone in the folder
    // may do it.
    if (grown && (alone || !dir_held.usable())) {
        if (study_refusal renumbered = sweep_grow(dir, plan, growth); !renumbered.ok()) {
            return refuse(renumbered);
        }
    } else if (grown) {
        return refuse(
            study_refused(study_exit_usage, dir,
                          "another sweep works in it: its runs can be kept for this plan, "
                          "which extends theirs, once that sweep is done"));
    }
    if (!plan_there && (alone || !dir_held.usable())) {
        const std::string path = dir + "/" + sweep_plan_name;
        file_own_temporaries_clear(dir, {sweep_plan_name});
        const file_write_result put =
            file_replace(path, plan.normalised.data(), plan.normalised.size());
        if (!put.ok())
            return refuse(study_refused(study_exit_refused, path, file_write_reason(put)));
    } else if (!plan_there) {
        return refuse(study_refused(study_exit_usage, dir,
                                    "another sweep works in it and has written no plan yet: sweep "
                                    "into another folder"));
    }
    if (alone) dir_held.shared();

    // The runs asked for that are not done yet, in their order.
    std::vector<run_state> states(plan.runs, run_state::pending);
    std::vector<std::uint64_t> todo;
    const std::uint64_t from = settings.only >= 0 ? static_cast<std::uint64_t>(settings.only) : 0;
    const std::uint64_t to = settings.only >= 0 ? from + 1 : plan.runs;
    sweep_tally& tally = outcome.tally;
    tally.runs = to - from;
    for (std::uint64_t i = from; i < to; ++i) {
        sweep_record record;
        std::string why;
        if (sweep_run_done(dir, plan, i, record, &why)) {
            states[i] = run_state::done;
            ++tally.done;
        } else {
            if (!why.empty()) {
                outcome.damaged.push_back(sweep_run_folder(dir, i) + ": damaged: " + why +
                                          "; it is made again");
            }
            todo.push_back(i);
        }
    }

    std::map<std::uint64_t, sweep_record> made_now; // the runs made and told, by number
    std::mutex lock;
    std::condition_variable ended;
    std::deque<sweep_record> finished; // records not yet told, guarded by `lock`
    std::size_t running = 0;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    sweep_progress progress;
    const std::uint64_t cycles_all = static_cast<std::uint64_t>(todo.size()) * plan.cycles;
    // The runs ended since the last time, told on the calling thread; false
    // when the caller asks to stop.
    const auto tell = [&](bool last) {
        std::unique_lock<std::mutex> held(lock);
        while (!finished.empty()) {
            const sweep_record record = std::move(finished.front());
            finished.pop_front();
            held.unlock();
            states[record.run] = record.done ? run_state::done : run_state::failed;
            made_now[record.run] = record;
            if (record.done) {
                ++tally.done;
            } else {
                ++tally.failed;
                outcome.failures.push_back(record.run);
            }
            if (watch.ended != nullptr) watch.ended(watch.context, record);
            held.lock();
        }
        held.unlock();
        // A run ended counts all its cycles; one under way, those it made.
        tally.cycles_made = progress.cycles.load();
        tally.cycles_left = cycles_all > tally.cycles_made ? cycles_all - tally.cycles_made : 0;
        return watch.tick == nullptr || watch.tick(watch.context, tally, last);
    };
    // With no worker to be had, the runs are made on the calling thread,
    // which then tells them between runs.
    const auto work = [&](bool on_caller) {
        for (std::size_t k = next.fetch_add(1); k < todo.size() && !stop.load();
             k = next.fetch_add(1)) {
            sweep_record record;
            if (!sweep_run(plan, todo[k], dir, stop, progress, record)) break;
            {
                const std::lock_guard<std::mutex> held(lock);
                finished.push_back(std::move(record));
                ended.notify_one();
            }
            if (on_caller && !tell(false)) stop = true;
        }
        const std::lock_guard<std::mutex> held(lock);
        --running;
        ended.notify_one();
    };

    const unsigned jobs = settings.jobs != 0 ? settings.jobs : static_cast<unsigned>(brain_cores());
    std::vector<std::thread> workers;
    const std::size_t wanted = std::min<std::size_t>(jobs, todo.size());
    for (std::size_t i = 0; i < wanted; ++i) {
        try {
            const std::lock_guard<std::mutex> held(lock);
            ++running;
            workers.emplace_back(work, false);
        } catch (const std::system_error&) {
            const std::lock_guard<std::mutex> held(lock);
            --running;
            break; // the system grants no more threads; those there do the work
        }
    }
    if (workers.empty() && !todo.empty()) {
        ++running;
        work(true);
    }
    for (;;) {
        {
            std::unique_lock<std::mutex> held(lock);
            ended.wait_for(held, std::chrono::milliseconds(100),
                           [&] { return running == 0 || !finished.empty(); });
            if (running == 0 && finished.empty()) break;
        }
        if (!tell(false)) stop = true;
    }
    for (std::thread& t : workers) t.join();
    tell(true);
    // What stood in the runs' places, in the order of the runs.
    for (const auto& [run, record] : made_now) {
        outcome.damaged.insert(outcome.damaged.end(), record.cleared.begin(), record.cleared.end());
    }
    outcome.stopped = stop.load();

    std::string note;
    if (!runs_table(dir, plan, states, made_now, outcome.table, note)) {
        outcome.table.clear();
        outcome.status = study_exit_refused;
        outcome.notes.push_back(note);
    }
    // The runs end in any order on several jobs; the list is by number.
    std::sort(outcome.failures.begin(), outcome.failures.end());
    if (!outcome.failures.empty() && !outcome.stopped) outcome.status = study_exit_refused;
    return outcome;
}
