#pragma once
// Palettes for the generated pictures: 256 entries of 8-bit red, green and
// blue (the PCX form), built from colours and linear ramps.
#include <array>
#include <cstdint>
#include <initializer_list>

namespace tools {

using Palette8 = std::array<std::uint8_t, 768>;

struct Rgb {
  std::uint8_t r, g, b;
};

void set_colour(Palette8& p, int index, Rgb c);
Rgb colour_at(const Palette8& p, int index);
// Entries first..last (inclusive) run linearly from `from` to `to`.
void ramp(Palette8& p, int first, int last, Rgb from, Rgb to);
// Entries first..last run through the given colours, evenly spaced.
void ramp_through(Palette8& p, int first, int last, std::initializer_list<Rgb> stops);

}  // namespace tools
