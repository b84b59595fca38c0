/*
 * Sorts repeated measurements to pick out their figures, then publishes these as benchmark
 * counters.
 */
#include "spread.h"

#include <algorithm>

namespace bench {

Spread spread_of(std::vector<double> values) {
  if (values.empty()) return {};
  // Sorts the by-value copy; BM_startup still pairs its values by round afterwards.
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  // An even count averages the middle two: 1, 2, 4, 10 gives 3.
  const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
  return {median, values.front(), values.back()};
}

void count_spread(benchmark::State& state, const std::string& name, const std::vector<double>& values) {
  if (values.empty()) return;
  const Spread s = spread_of(values);
  state.counters[name] = s.median;
  state.counters[name + "_min"] = s.low;
  state.counters[name + "_max"] = s.high;
}

}  // namespace bench
