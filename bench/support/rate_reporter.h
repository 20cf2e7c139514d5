// The console report of a benchmark run, keeping every benchmark's rate of one counter so that
// ratios against the peer can be printed at the end: the median when the run was repeated
// (--benchmark_repetitions), otherwise the single run's. Runs that failed keep no rate.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace faxbench {

class RateReporter : public benchmark::ConsoleReporter {
 public:
  // counter: the name of the rate counter, such as "items_per_second".
  explicit RateReporter(std::string counter) : counter_(std::move(counter)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type != Run::RT_Iteration && !median) continue;
      const auto rate = run.counters.find(counter_);
      if (rate == run.counters.end()) continue;
      const std::string& name = run.run_name.function_name;
      if (median || medians_.count(name) == 0) rates_[name] = rate->second.value;
      if (median) medians_.insert(name);
    }
  }

  // The rate of the benchmark of that name, if it ran.
  std::optional<double> Rate(const std::string& name) const {
    const auto rate = rates_.find(name);
    if (rate == rates_.end()) return std::nullopt;
    return rate->second;
  }

  // Prints "ratio <label> ours .. pages/s, libtiff .. pages/s: ..x" (label padded to
  // labelWidth) when both benchmarks ran.
  void PrintRatio(const std::string& label, int labelWidth, const std::string& ours,
                  const std::string& libtiff) const {
    const auto oursRate = Rate(ours);
    const auto theirsRate = Rate(libtiff);
    if (!oursRate || !theirsRate) return;
    std::printf("ratio %-*s ours %8.1f pages/s, libtiff %8.1f pages/s: %.2fx\n", labelWidth,
                label.c_str(), *oursRate, *theirsRate, *oursRate / *theirsRate);
  }

 private:
  std::string counter_;
  std::map<std::string, double> rates_;
  std::set<std::string> medians_;
};

// Runs the registered benchmarks with this reporter (after benchmark::Initialize) and then
// prints, for every label, the ratio of "<prefix>/ours/<label>" to "<prefix>/libtiff/<label>"
// in pages per second, the label padded to labelWidth.
inline void RunAndPrintRatios(const std::string& prefix, const std::vector<std::string>& labels,
                              int labelWidth) {
  RateReporter reporter("items_per_second");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  for (const std::string& label : labels) {
    reporter.PrintRatio(label, labelWidth, prefix + "/ours/" + label, prefix + "/libtiff/" + label);
  }
}

}  // namespace faxbench
