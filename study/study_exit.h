// What the study engine tells its front ends: how a task ended, numbered as
// the tool's exit statuses, which a run's record keeps, and lines to say.
// The engine says nothing itself; each front end prints, warns or raises.
#pragma once

#include <string>

enum study_exit : int {
    study_exit_ok = 0,
    study_exit_refused = 1, // a file refused, unreadable or unwritable
    study_exit_usage = 2,
    // A run of the behaviour script failed and the beings went on natively.
    study_exit_script_dropped = 3,
};

// The tool whose words a run's record keeps: what `run` would have printed.
inline constexpr char study_tool_name[] = "quenvale-cli";

// A task that could not be done: its status and why, "WHAT: REASON", which
// the tool prints after its name.
struct study_refusal {
    int status = study_exit_ok;
    std::string note;

    bool ok() const { return status == study_exit_ok; }
};

// The refusal "WHAT: REASON" with `status`.
inline study_refusal study_refused(int status, const std::string& what, const std::string& reason) {
    return {status, what + ": " + reason};
}
