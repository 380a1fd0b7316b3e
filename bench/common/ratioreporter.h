#pragma once

// The console's report with the repetitions' aggregates only, then the time of each named
// benchmark as a ratio of its baseline's, repetition by repetition. With
// --benchmark_enable_random_interleaving=true every round of repetitions runs each benchmark
// once, so a change in the machine's load falls on both of a pair alike.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    // Pairs of (benchmark, baseline) names, and a line on the targets to print after them.
    RatioReporter(std::vector<std::pair<std::string, std::string>> pairs, std::string targets)
        : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular),
          m_pairs(std::move(pairs)), m_targets(std::move(targets))
    {}

    void ReportRuns(const std::vector<Run> &reports) override
    {
        std::vector<Run> shown;
        for (const Run &run : reports) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                m_times[run.run_name.str()].push_back(run.GetAdjustedRealTime());
            if (run.run_type == Run::RT_Aggregate || run.repetitions <= 1)
                shown.push_back(run);
        }
        ConsoleReporter::ReportRuns(shown);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const auto &[name, baseline] : m_pairs)
            printRatio(name, baseline);
        std::printf("targets: %s\n", m_targets.c_str());
    }

private:
    static double quantile(std::vector<double> values, double q)
    {
        std::sort(values.begin(), values.end());
        const double position = q * double(values.size() - 1);
        const auto below = std::size_t(position);
        const std::size_t above = std::min(below + 1, values.size() - 1);
        return values[below] + (values[above] - values[below]) * (position - double(below));
    }

    void printRatio(const std::string &name, const std::string &baseline)
    {
        const std::vector<double> &a = m_times[name];
        const std::vector<double> &b = m_times[baseline];
        if (a.size() < 2 || a.size() != b.size())
            return;
        std::vector<double> ratios;
        for (std::size_t i = 0; i < a.size(); ++i)
            ratios.push_back(a[i] / b[i]);
        std::printf("%s / %s: %.3fx (p25..p75 %.3f..%.3f, min..max %.3f..%.3f) over %zu "
                    "repetitions\n",
                    name.c_str(), baseline.c_str(), quantile(ratios, 0.5), quantile(ratios, 0.25),
                    quantile(ratios, 0.75), quantile(ratios, 0), quantile(ratios, 1), a.size());
    }

    std::vector<std::pair<std::string, std::string>> m_pairs;
    std::string m_targets;
    std::map<std::string, std::vector<double>> m_times;
};
