#pragma once

// Ratios of our measures to their anchors, measured in the same run. The machine is shared and its load moves
// the absolute times; the ratio to an anchor run beside ours is what a goal is stated in. Each pair names our
// benchmark and the anchor's (the names as registered, arguments included); the median of the repetitions is
// taken when there are repetitions, the mean of the iterations otherwise. The report ends with the load
// averages before and after the run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace bench {

struct AnchorRatio {
    std::string ours;
    std::string anchor;
    double goal; // the largest ratio the goal allows
};

inline std::string loadAverages()
{
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

class RatioReporter final : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            const double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            const std::string name = run.run_name.function_name + (run.run_name.args.empty() ? "" : "/" + run.run_name.args);
            if (run.run_type == Run::RT_Aggregate) {
                if (run.aggregate_name == "median")
                    medians_[name] = seconds;
            } else {
                iterations_[name].push_back(seconds);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Seconds for one benchmark, or a negative number when it did not run.
    double seconds(const std::string& name) const
    {
        if (const auto it = medians_.find(name); it != medians_.end())
            return it->second;
        const auto it = iterations_.find(name);
        if (it == iterations_.end() || it->second.empty())
            return -1;
        double sum = 0;
        for (const double s : it->second)
            sum += s;
        return sum / double(it->second.size());
    }

private:
    std::map<std::string, double> medians_;
    std::map<std::string, std::vector<double>> iterations_;
};

// Runs the benchmarks and prints each pair's ratio; returns how many pairs missed their goal.
inline int runWithRatios(int& argc, char** argv, const std::vector<AnchorRatio>& pairs)
{
    benchmark::Initialize(&argc, argv);
    const std::string loadBefore = loadAverages();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    int missed = 0;
    std::printf("\n%-48s %-40s %10s %10s %7s %6s\n", "ours", "anchor", "ours ms", "anchor ms", "ratio", "goal");
    for (const AnchorRatio& pair : pairs) {
        const double ours = reporter.seconds(pair.ours), anchor = reporter.seconds(pair.anchor);
        if (ours < 0 || anchor <= 0)
            continue;
        const double ratio = ours / anchor;
        if (ratio > pair.goal)
            ++missed;
        std::printf("%-48s %-40s %10.2f %10.2f %7.2f %6.2f%s\n", pair.ours.c_str(), pair.anchor.c_str(), ours * 1e3,
                    anchor * 1e3, ratio, pair.goal, ratio > pair.goal ? "  MISSED" : "");
    }
    std::printf("load averages (1, 5, 15 min): before %s, after %s\n", loadBefore.c_str(), loadAverages().c_str());
    std::fflush(stdout);
    return missed;
}

} // namespace bench
