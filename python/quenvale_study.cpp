// Sweeps and merges for Python, made by the study engine the tool uses: the
// same folders, the same tables, the same runs left out. What the engine
// says comes back as data; the package turns it into DataFrames, warnings
// and exceptions.
#include "python/quenvale_study.h"

#include <pybind11/stl.h>

#include <string>
#include <vector>

#include "python/python_watch.h"
#include "study/merge.h"
#include "study/plan.h"
#include "study/sweep.h"

namespace py = pybind11;

namespace {

// A refusal as the package raises it: "value" for what the caller asked
// for, "file" for what the folder or a file holds.
py::dict refusal(const char* kind, const std::string& message) {
    py::dict d;
    d["refused"] = py::make_tuple(kind, message);
    return d;
}

const char* refusal_kind(int status) {
    return status == study_exit_usage ? "value" : "file";
}

// What the sweep tells as it goes: the failed runs, and Ctrl-C.
struct sweep_told {
    std::string dir;
    python_watch watch;
    std::vector<std::string> failures;
};

void sweep_ended(void* context, const sweep_record& record) {
    if (record.done) return;
    sweep_told& told = *static_cast<sweep_told*>(context);
    std::string text = sweep_run_folder(told.dir, record.run) + ": failed with exit status " +
                       std::to_string(record.exit);
    std::string error = record.error;
    if (!error.empty() && error.back() == '\n') error.pop_back();
    if (!error.empty()) text += "\n" + error;
    told.failures.push_back(text);
}

bool sweep_ticked(void* context, const sweep_tally&, bool) {
    return static_cast<sweep_told*>(context)->watch.tell(0, false);
}

// `quenvale-cli sweep PLAN -o DIR [--jobs N] [--only I]`, with the GIL
// released while the runs are made.
py::dict sweep(const std::string& plan_path, const std::string& dir, unsigned jobs,
               std::int64_t only) {
    sweep_plan plan;
    std::string error;
    switch (plan_read(plan_path, plan, error)) {
    case plan_outcome::read:
        break;
    case plan_outcome::unreadable:
        return refusal("file", error);
    case plan_outcome::faulty:
        return refusal("value", error);
    }
    const py::object none = py::none();
    sweep_told told{sweep_dir(dir), python_watch{none}, {}};
    sweep_settings settings;
    settings.jobs = jobs;
    settings.only = only;
    sweep_outcome made;
    {
        py::gil_scoped_release free;
        made = sweep_make(plan, dir, settings, sweep_watch{&told, sweep_ended, sweep_ticked});
    }
    told.watch.raise_again();
    if (made.refused) return refusal(refusal_kind(made.status), made.notes.front());
    py::dict d;
    d["table"] = made.table;
    d["failures"] = told.failures;
    d["damaged"] = made.damaged;
    d["notes"] = made.notes;
    return d;
}

struct merged_text {
    python_watch watch;
    std::string text;
};

bool merge_written(void* context, const std::string& text) {
    static_cast<merged_text*>(context)->text += text;
    return true;
}

bool merge_next(void* context, std::uint64_t) {
    return static_cast<merged_text*>(context)->watch.tell(0, false);
}

// `quenvale-cli merge DIR`: the table it writes, and each run it leaves out.
py::dict merge(const std::string& dir, const std::string& table_name) {
    merge_table table = merge_table::stats;
    if (!merge_table_named(table_name, table)) {
        return refusal("value",
                       std::string("table is ") + merge_table_names + ", not '" + table_name + "'");
    }
    merge_source source;
    if (const study_refusal opened = merge_open(dir, source); !opened.ok()) {
        return refusal(refusal_kind(opened.status), opened.note);
    }
    const py::object none = py::none();
    merged_text merged{python_watch{none}, {}};
    merge_outcome outcome;
    {
        py::gil_scoped_release free;
        outcome =
            merge_write(source, table, merge_sink{&merged, merge_written, nullptr, merge_next});
    }
    merged.watch.raise_again();
    if (outcome.end == merge_end::refused) {
        return refusal(refusal_kind(outcome.refusal.status), outcome.refusal.note);
    }
    std::vector<std::string> left;
    for (const merge_left& l : outcome.left) left.push_back(merge_left_text(source, l));
    py::dict d;
    d["table"] = merged.text;
    d["left"] = left;
    d["note"] = merge_left_note(source, outcome);
    return d;
}

} // namespace

void quenvale_study_bind(py::module_& m) {
    m.def("sweep", &sweep, py::arg("plan"), py::arg("dir"), py::arg("jobs"), py::arg("only"),
          "Makes the runs of the plan into `dir` as `quenvale-cli sweep` does: a dict of the "
          "runs table's text, the failed runs' lines and the notes, or of `refused`.");
    m.def("merge", &merge, py::arg("dir"), py::arg("table"),
          "Merges table `table` of the sweep in `dir` as `quenvale-cli merge --table` does: a "
          "dict of the table's text, each run left out and the tool's note, or of `refused`.");
}
