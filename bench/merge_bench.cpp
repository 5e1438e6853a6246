// merge over a sweep whose one run has a stats table of `range(0)` MiB (its
// rows repeated, its record made to match): the bytes merged a second, and
// the process's peak resident memory, which should not grow with the table
// (peak_rss_mib the same at 16 MiB and at 256).
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "study/digest.h"
#include "study/merge.h"
#include "study/plan.h"
#include "study/sweep.h"

namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_all(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// A sweep of one run of an hour, a row a minute, its table grown to `mib` MiB.
fs::path sweep_with_table(std::size_t mib) {
    fs::path dir = fs::temp_directory_path() / ("quenvale-merge-bench-" + std::to_string(mib));
    fs::remove_all(dir);
    sweep_plan plan;
    std::string error;
    if (!plan_parse("cycles = 60\nevery = 1\n", (dir.string() + ".toml"), plan_script_read, plan,
                    error) ||
        sweep_make(plan, dir.string(), {}, {}).status != 0) {
        std::abort();
    }
    // Written a row block at a time, so that nothing of the table's size is
    // held here and the peak is the merge's.
    const fs::path stats = dir / "run-0000/stats.csv";
    const std::string old = read_all(stats);
    const std::string rows = old.substr(old.find('\n') + 1);
    std::ofstream out(stats, std::ios::binary | std::ios::app);
    digest_sha256 digest;
    digest.add(old.data(), old.size());
    std::uint64_t size = old.size();
    while (size < (mib << 20)) {
        out << rows;
        digest.add(rows.data(), rows.size());
        size += rows.size();
    }
    out.close();
    std::string record = read_all(dir / "run-0000/run.toml");
    record = replaced(record, digest_sha256_hex(old), digest.hex());
    record = replaced(record, "bytes = " + std::to_string(old.size()) + "\n",
                      "bytes = " + std::to_string(size) + "\n");
    write_all(dir / "run-0000/run.toml", record);
    return dir;
}

bool count(void* context, const std::string& text) {
    *static_cast<std::uint64_t*>(context) += text.size();
    return true;
}

void merge_table_bench(benchmark::State& state) {
    const fs::path dir = sweep_with_table(static_cast<std::size_t>(state.range(0)));
    merge_source source;
    if (!merge_open(dir.string(), source).ok()) std::abort();
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        const merge_outcome o =
            merge_write(source, merge_table::stats, merge_sink{&bytes, count, nullptr, nullptr});
        if (o.end != merge_end::merged) std::abort();
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
    rusage used{};
    getrusage(RUSAGE_SELF, &used);
    state.counters["peak_rss_mib"] = static_cast<double>(used.ru_maxrss) / 1024.0;
    fs::remove_all(dir);
}

} // namespace

BENCHMARK(merge_table_bench)->Arg(16)->Arg(256)->Unit(benchmark::kMillisecond);
