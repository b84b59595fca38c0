#pragma once
// Additive synthesis on an exact period: a wave whose period is a whole
// number of points is a sum of harmonics read from one sine table, so a loop
// over whole periods joins without a seam.
#include <cstdint>
#include <vector>

namespace tools {

class SineTable {
 public:
  // One turn of sine in `size` entries, in Q30.
  explicit SineTable(std::uint32_t size);
  std::uint32_t size() const { return static_cast<std::uint32_t>(q30_.size()); }
  // sin(2 pi index / size), the index taken modulo the size.
  std::int32_t at(std::uint64_t index) const { return q30_[index % q30_.size()]; }

 private:
  std::vector<std::int32_t> q30_;
};

// Harmonic amplitudes (Q16, harmonic 1 = 65536 for the plain waves) of the
// classic shapes, band-limited to `count` harmonics; entry 0 is unused.
std::vector<std::int32_t> saw_harmonics(int count);
std::vector<std::int32_t> square_harmonics(int count);
// A pulse of the given duty (in 1/1000) centred on phase 0: a cosine series.
std::vector<std::int32_t> pulse_harmonics(int count, int duty_milli);

}  // namespace tools
