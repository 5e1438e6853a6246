// Feeds arbitrary bytes to the reader of a sweep's plan. A refused plan is
// told in one line at a place in it; an accepted one has the runs its axes
// make, every run of it has parameters, and its normalised form reads back
// as TOML with the same number of runs.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "study/plan.h"
#include "study/toml.h"

namespace {

// Scripts are never read from the disk: a plain name is a small script, any
// other path is not there.
file_read_result script_in_memory(const std::string& file, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    if (file.rfind("fuzz/", 0) != 0 || file.find('/', 5) != std::string::npos) {
        return {file_read_cannot_open, 2};
    }
    // With a variable of its own, so that a plan may set it.
    const std::string text =
        "function(being){speed=" + std::to_string(file.size()) + ";t=threshold;}";
    bytes.assign(text.begin(), text.end());
    return {};
}

void check(bool holds) {
    if (!holds) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    sweep_plan plan;
    std::string error;
    if (!plan_parse(text, "fuzz/plan.toml", script_in_memory, plan, error)) {
        check(error.rfind("fuzz/plan.toml:", 0) == 0);
        check(error.find('\n') == std::string::npos);
        check(error.find(": error: ") != std::string::npos);
        return 0;
    }
    std::uint64_t runs = 1;
    for (const plan_axis_values& a : plan_axes(plan)) {
        check(!a.items.empty() && a.items.size() == a.identities.size());
        runs *= a.items.size();
    }
    check(plan.runs == runs && runs >= 1 && runs <= plan_runs_most);
    // The seven axes every plan has, and one for each of its parameters.
    check(plan.order.size() == 7 + plan.set.size());
    check(plan.every >= 1);
    for (const std::uint64_t i : {std::uint64_t{0}, runs / 2, runs - 1}) {
        const plan_run run = plan_run_at(plan, i);
        check(run.script != nullptr && run.index == i);
        check(run.script->path.empty() == (run.script->bytes == nullptr));
        check(run.params.size() == plan.set.size());
        // A run's fields are its header's columns, one for one.
        const auto commas = [](const std::string& t) {
            std::size_t n = 0;
            bool quoted = false;
            for (const char c : t) {
                if (c == '"') quoted = !quoted;
                if (c == ',' && !quoted) ++n;
            }
            return n;
        };
        check(commas(plan_run_fields(run)) == commas(plan_run_header_of(run)));
    }
    // The normalised plan is TOML that says how many runs there are, and the
    // same text gives the same identity.
    const toml::parse_result stored = toml::parse(plan.normalised);
    check(stored["runs"].value<std::int64_t>() == static_cast<std::int64_t>(runs));
    sweep_plan again;
    check(plan_parse(text, "fuzz/plan.toml", script_in_memory, again, error));
    check(again.sha256 == plan.sha256);
    return 0;
}
