/*
 * Stores colours as consecutive byte triples and fills ranges by integer interpolation, with
 * ramp_through splitting its range into calls to ramp. Indices are not checked, so callers keep
 * them within 0 to 255.
 */
#include "tools/synthesis/picture_palette.h"

#include <vector>

namespace tools {

void set_colour(Palette8& p, int index, Rgb c) {
  p[3 * index + 0] = c.r;
  p[3 * index + 1] = c.g;
  p[3 * index + 2] = c.b;
}

Rgb colour_at(const Palette8& p, int index) { return {p[3 * index], p[3 * index + 1], p[3 * index + 2]}; }

namespace {
// Half the divisor, signed like the difference, rounds to nearest in both directions: halfway from
// 0 to 255 gives 128.
std::uint8_t mix(int a, int b, int num, int den) {
  return static_cast<std::uint8_t>(a + ((b - a) * num + (b >= a ? den / 2 : -den / 2)) / den);
}
}  // namespace

void ramp(Palette8& p, int first, int last, Rgb from, Rgb to) {
  const int n = last - first;
  for (int i = 0; i <= n; ++i) {
    // A single-entry ramp would divide by zero; it takes the `from` colour.
    const int den = n == 0 ? 1 : n;
    set_colour(p, first + i, {mix(from.r, to.r, i, den), mix(from.g, to.g, i, den), mix(from.b, to.b, i, den)});
  }
}

void ramp_through(Palette8& p, int first, int last, std::initializer_list<Rgb> stops) {
  const std::vector<Rgb> s(stops);
  if (s.size() == 1) {
    ramp(p, first, last, s[0], s[0]);
    return;
  }
  const int segments = static_cast<int>(s.size()) - 1;
  const int span = last - first;
  for (int k = 0; k < segments; ++k) {
    // Neighbouring segments share their boundary entry. Three stops over 0 to 10 give 0 to 5 and 5
    // to 10.
    const int a = first + span * k / segments;
    const int b = first + span * (k + 1) / segments;
    ramp(p, a, b, s[k], s[k + 1]);
  }
}

}  // namespace tools
