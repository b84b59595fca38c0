#pragma once
// A 256-colour drawing surface for the generated pictures: pixels are palette
// indices, row by row from the top. Every shape is clipped to the canvas and
// drawn with integer arithmetic only.
#include <cstdint>
#include <vector>

namespace tools {

struct Canvas {
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::vector<std::uint8_t> pixels;

  Canvas(std::uint16_t w, std::uint16_t h, std::uint8_t colour = 0)
      : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, colour) {}

  bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  std::uint8_t at(int x, int y) const { return inside(x, y) ? pixels[static_cast<std::size_t>(y) * width + x] : 0; }
  void put(int x, int y, std::uint8_t colour) {
    if (inside(x, y)) pixels[static_cast<std::size_t>(y) * width + x] = colour;
  }
  // Every pixel from a function of its position: colour = f(x, y).
  template <typename F>
  void shade(F&& f) {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) pixels[static_cast<std::size_t>(y) * width + x] = f(x, y);
  }
  // Only the pixels inside a rectangle, leaving the rest.
  template <typename F>
  void shade_rect(int x0, int y0, int w, int h, F&& f) {
    for (int y = y0; y < y0 + h; ++y)
      for (int x = x0; x < x0 + w; ++x)
        if (inside(x, y)) pixels[static_cast<std::size_t>(y) * width + x] = f(x, y);
  }
};

void fill_rect(Canvas& c, int x, int y, int w, int h, std::uint8_t colour);
void fill_circle(Canvas& c, int cx, int cy, int r, std::uint8_t colour);
void fill_ellipse(Canvas& c, int cx, int cy, int rx, int ry, std::uint8_t colour);
void ring(Canvas& c, int cx, int cy, int r_outer, int r_inner, std::uint8_t colour);
// A line of the given thickness (1 = one pixel), with round ends.
void draw_line(Canvas& c, int x0, int y0, int x1, int y1, int thickness, std::uint8_t colour);
// A filled triangle.
void fill_triangle(Canvas& c, int x0, int y0, int x1, int y1, int x2, int y2, std::uint8_t colour);
// A filled polygon given as x, y pairs (even-odd rule).
void fill_polygon(Canvas& c, const std::vector<int>& xy, std::uint8_t colour);
// A heart of half-width `size`, its centre at (cx, cy).
void fill_heart(Canvas& c, int cx, int cy, int size, std::uint8_t colour);
// Copies `src` onto `dst` at (x, y), skipping pixels of colour `transparent`.
void blit(Canvas& dst, const Canvas& src, int x, int y, int transparent);

}  // namespace tools
