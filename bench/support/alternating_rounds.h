// Ours beside a peer, measured so that the ratio holds still on a shared, drifting machine: the
// two take turns, one short measurement each per round (the order flipped every round), for
// several rounds, and the ratio of each round is taken from the two measurements made side by
// side. The report gives each side's median rate and the median of the per-round ratios with
// their spread (lowest and highest), for every label (a coding, say).
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace faxbench {

// How many rounds, and how long each measurement runs at least.
struct RoundOptions {
  int rounds = 9;
  double seconds = 0.25;
};

// Takes --rounds=N and --round_seconds=S out of the command line (before benchmark::Initialize
// sees it).
inline RoundOptions TakeRoundOptions(int& argc, char** argv) {
  RoundOptions options;
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--rounds=", 9) == 0) {
      options.rounds = std::max(1, std::atoi(argv[i] + 9));
    } else if (std::strncmp(argv[i], "--round_seconds=", 16) == 0) {
      options.seconds = std::max(0.01, std::atof(argv[i] + 16));
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  argv[argc] = nullptr;
  return options;
}

// A benchmark body for one label.
using LabelledBenchmark = std::function<void(benchmark::State&, const std::string& label)>;

// Keeps the items_per_second of every run by its full name.
class RoundReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      const auto rate = run.counters.find("items_per_second");
      if (rate != run.counters.end()) rates[run.run_name.function_name] = rate->second.value;
    }
  }
  std::map<std::string, double> rates;
};

inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Registers "<prefix>/<side>/<label>/round:<r>" for both sides, every label and round, in the
// alternating order, runs every registered benchmark (after benchmark::Initialize) and prints
// one summary line per label: pages/s of both sides (medians) and the ratio ours / peer.
inline void RunAlternatingRounds(const std::string& prefix, const std::vector<std::string>& labels,
                                 const LabelledBenchmark& ours, const std::string& peerName,
                                 const LabelledBenchmark& peer, const RoundOptions& options) {
  const auto name = [&](const std::string& side, const std::string& label, int round) {
    return prefix + "/" + side + "/" + label + "/round:" + std::to_string(round);
  };
  for (int round = 1; round <= options.rounds; ++round) {
    for (const std::string& label : labels) {
      const bool oursFirst = round % 2 == 1;
      for (int turn = 0; turn < 2; ++turn) {
        const bool oursNow = (turn == 0) == oursFirst;
        const LabelledBenchmark& body = oursNow ? ours : peer;
        benchmark::RegisterBenchmark(name(oursNow ? "ours" : peerName, label, round).c_str(),
                                     [body, label](benchmark::State& state) { body(state, label); })
            ->MinTime(options.seconds)
            ->Unit(benchmark::kMillisecond);
      }
    }
  }
  RoundReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("\n%s, %d rounds alternating (median pages/s; ratio: median [lowest, highest])\n",
              prefix.c_str(), options.rounds);
  for (const std::string& label : labels) {
    std::vector<double> oursRates;
    std::vector<double> peerRates;
    std::vector<double> ratios;
    for (int round = 1; round <= options.rounds; ++round) {
      const auto o = reporter.rates.find(name("ours", label, round));
      const auto p = reporter.rates.find(name(peerName, label, round));
      if (o == reporter.rates.end() || p == reporter.rates.end()) continue;
      oursRates.push_back(o->second);
      peerRates.push_back(p->second);
      ratios.push_back(o->second / p->second);
    }
    if (ratios.empty()) continue;
    std::printf("ratio %s %-18s ours %8.1f pages/s, %s %8.1f pages/s: %.2fx [%.2f, %.2f]\n",
                prefix.c_str(), label.c_str(), Median(oursRates), peerName.c_str(),
                Median(peerRates), Median(ratios), *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()));
  }
}

}  // namespace faxbench
