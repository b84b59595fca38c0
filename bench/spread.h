#pragma once
// The figures of repeated runs: the median, which a run disturbed by other
// work on the machine does not move, and the smallest and the largest, which
// show how far the runs spread.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace bench {

struct Spread {
  double median = 0, low = 0, high = 0;
};

Spread spread_of(std::vector<double> values);

// Sets the counters NAME (the median), NAME_min and NAME_max; none where
// there are no values.
void count_spread(benchmark::State& state, const std::string& name, const std::vector<double>& values);

}  // namespace bench
