// What the merge costs for each program on a realistic old window, against the
// least any rewrite of that window costs: clearing it and copying it once.
//   merge_bench [--max-ratio=R] [benchmark flags]
// Prints merge / (memset + memcpy) per program, in CPU time; with --max-ratio
// exits 1 when a ratio is above R.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "profiles.h"
#include "saves.h"

namespace {

Bytes OldWindow(const ToolProfile& p) {
    const Bytes save = RealisticSave(p);
    const auto from = save.begin() + p.window.offset;
    return Bytes(from, from + static_cast<long>(WindowSize(p.window)));
}

void Merge(benchmark::State& state, const ToolProfile* p) {
    const Bytes old = OldWindow(*p);
    Bytes merged(old.size());
    for (auto _ : state) {
        MergeResult r = MergeFlagRecords(*p, old.data(), merged.data());
        benchmark::DoNotOptimize(r);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(old.size()));
}

void ClearAndCopy(benchmark::State& state, const ToolProfile* p) {
    const Bytes old = OldWindow(*p);
    Bytes merged(old.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(merged.data());
        std::memset(merged.data(), 0, merged.size());
        benchmark::ClobberMemory();
        std::memcpy(merged.data(), old.data(), old.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(old.size()));
}

// The console table as usual, and each run's CPU time kept for the ratios:
// time the process spent descheduled on a busy machine does not count.
class KeepingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // With repetitions the median stands for the benchmark; it comes after the single runs.
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
            nanoseconds[run.run_name.function_name] = run.GetAdjustedCPUTime();
        }
    }
    std::map<std::string, double> nanoseconds;
};

}  // namespace

int main(int argc, char** argv) {
    double maxRatio = 0;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--max-ratio=", 12) == 0) {
            maxRatio = std::atof(argv[i] + 12);
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    for (std::size_t i = 0; i < kAllProfileCount; ++i) {
        const std::string name = kAllProfiles[i].name;
        benchmark::RegisterBenchmark(("merge/" + name).c_str(), Merge, kAllProfiles[i].profile)
            ->Unit(benchmark::kNanosecond);
        benchmark::RegisterBenchmark(("memset+memcpy/" + name).c_str(), ClearAndCopy, kAllProfiles[i].profile)
            ->Unit(benchmark::kNanosecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    KeepingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    bool within = true;
    std::printf("\n%-10s %10s %15s %7s\n", "program", "merge ns", "memset+memcpy", "ratio");
    for (std::size_t i = 0; i < kAllProfileCount; ++i) {
        const std::string name = kAllProfiles[i].name;
        const auto merge = reporter.nanoseconds.find("merge/" + name);
        const auto floor = reporter.nanoseconds.find("memset+memcpy/" + name);
        if (merge == reporter.nanoseconds.end() || floor == reporter.nanoseconds.end()) continue;
        const double ratio = merge->second / floor->second;
        std::printf("%-10s %10.0f %15.0f %7.1f\n", name.c_str(), merge->second, floor->second, ratio);
        if (maxRatio > 0 && ratio > maxRatio) within = false;
    }
    if (!within) std::printf("a merge costs more than %.1f times clearing and copying its window\n", maxRatio);
    return within ? 0 : 1;
}
