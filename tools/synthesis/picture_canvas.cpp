/*
 * Rasterises shapes by testing or stepping through pixels and writing them with Canvas::put or
 * shade_rect, which ignore positions off the canvas. The simpler shapes lean on the general ones:
 * a circle is an ellipse, a triangle is a polygon, and a thick line is a row of circles.
 */
#include "tools/synthesis/picture_canvas.h"

#include <algorithm>
#include <cstdlib>

namespace tools {

void fill_rect(Canvas& c, int x, int y, int w, int h, std::uint8_t colour) {
  c.shade_rect(x, y, w, h, [colour](int, int) { return colour; });
}

void fill_circle(Canvas& c, int cx, int cy, int r, std::uint8_t colour) { fill_ellipse(c, cx, cy, r, r, colour); }

void fill_ellipse(Canvas& c, int cx, int cy, int rx, int ry, std::uint8_t colour) {
  // A zero radius draws nothing, not even the centre pixel.
  if (rx <= 0 || ry <= 0) return;
  // The ellipse equation is multiplied out by rx2 * ry2 to avoid division. That product needs 64
  // bits: radii of 256 already give 2^32.
  const std::int64_t rx2 = std::int64_t{rx} * rx, ry2 = std::int64_t{ry} * ry;
  for (int dy = -ry; dy <= ry; ++dy)
    for (int dx = -rx; dx <= rx; ++dx)
      if (std::int64_t{dx} * dx * ry2 + std::int64_t{dy} * dy * rx2 <= rx2 * ry2) c.put(cx + dx, cy + dy, colour);
}

// Both radii are inclusive. With radii 5 and 4 the offset (3, 3) is drawn, since 18 lies within 16
// to 25.
void ring(Canvas& c, int cx, int cy, int r_outer, int r_inner, std::uint8_t colour) {
  const int o2 = r_outer * r_outer, i2 = r_inner * r_inner;
  for (int dy = -r_outer; dy <= r_outer; ++dy)
    for (int dx = -r_outer; dx <= r_outer; ++dx) {
      const int d = dx * dx + dy * dy;
      if (d <= o2 && d >= i2) c.put(cx + dx, cy + dy, colour);
    }
}

void draw_line(Canvas& c, int x0, int y0, int x1, int y1, int thickness, std::uint8_t colour) {
  // Bresenham's method, with dy held negative so that one error term serves both axes and every
  // direction.
  const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  // Thicknesses 2 and 3 both give radius 1, a stroke three pixels across.
  const int r = thickness / 2;
  for (;;) {
    if (thickness <= 1)
      c.put(x0, y0, colour);
    else
      fill_circle(c, x0, y0, r, colour);
    if (x0 == x1 && y0 == y1) break;
    // Both tests use the error from before either step, which allows a diagonal move. From (0, 0)
    // to (3, 1) the pixels are (0, 0), (1, 0), (2, 1) and (3, 1).
    const int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

void fill_triangle(Canvas& c, int x0, int y0, int x1, int y1, int x2, int y2, std::uint8_t colour) {
  fill_polygon(c, {x0, y0, x1, y1, x2, y2}, colour);
}

namespace {
// Rounds down where plain division rounds towards zero, so -3 / 2 gives -2. Crossings left of the
// canvas need this to stay consistent. b must not be zero.
int floor_div(int a, int b) {
  if (b < 0) {
    a = -a;
    b = -b;
  }
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}
}  // namespace

void fill_polygon(Canvas& c, const std::vector<int>& xy, std::uint8_t colour) {
  const std::size_t n = xy.size() / 2;
  if (n < 3) return;
  int ymin = xy[1], ymax = xy[1];
  for (std::size_t i = 0; i < n; ++i) {
    ymin = std::min(ymin, xy[2 * i + 1]);
    ymax = std::max(ymax, xy[2 * i + 1]);
  }
  std::vector<int> crossings;  // twice the x of each edge crossing
  for (int y = std::max(ymin, 0); y <= std::min(ymax, c.height - 1); ++y) {
    crossings.clear();
    // This is odd while doubled vertex heights are even, so a scan line never runs through a
    // vertex and horizontal edges never count.
    const int sy = 2 * y + 1;  // the scan line's centre, in half pixels
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t j = (i + 1) % n;
      const int ya = 2 * xy[2 * i + 1], yb = 2 * xy[2 * j + 1];
      const int xa = xy[2 * i], xb = xy[2 * j];
      if ((ya <= sy && yb > sy) || (yb <= sy && ya > sy))
        crossings.push_back(floor_div(2 * xa * (yb - ya) + 2 * (sy - ya) * (xb - xa), yb - ya));
    }
    std::sort(crossings.begin(), crossings.end());
    // A pixel is inside when its centre (2x + 1 in half pixels) lies between two crossings.
    for (std::size_t k = 0; k + 1 < crossings.size(); k += 2) {
      // The span is half open, so polygons sharing an edge do not overlap. Crossings 4 and 10 fill
      // x = 2, 3 and 4, whose centres are 5, 7 and 9.
      const int first = floor_div(crossings[k], 2);
      const int last = floor_div(crossings[k + 1], 2);
      for (int x = first; x < last; ++x) c.put(x, y, colour);
    }
  }
}

void fill_heart(Canvas& c, int cx, int cy, int size, std::uint8_t colour) {
  if (size <= 0) return;
  // (x^2 + y^2 - 1)^3 <= x^2 y^3, with x and y in units of s pixels; the
  // curve spans |x| <= 1.14 and -1 <= y <= 1.25, multiplied out by s^6.
  const std::int64_t s = std::int64_t{size} * 100 / 114;
  // Size 1 scales down to s = 0 and draws nothing.
  if (s == 0) return;
  for (int py = -size * 13 / 10; py <= size * 13 / 10; ++py)
    for (int px = -size; px <= size; ++px) {
      // Canvas rows grow downwards, hence the minus sign. Adding s / 8 puts the middle of the
      // curve's height, 0.125, on cy.
      const std::int64_t x = px, y = -py + s / 8;
      const std::int64_t a = x * x + y * y - s * s;
      if (a * a * a <= x * x * y * y * y * s) c.put(cx + px, cy + py, colour);
    }
}

// A `transparent` outside 0 to 255, such as -1, matches no pixel and copies everything.
void blit(Canvas& dst, const Canvas& src, int x, int y, int transparent) {
  for (int sy = 0; sy < src.height; ++sy)
    for (int sx = 0; sx < src.width; ++sx) {
      const std::uint8_t p = src.pixels[static_cast<std::size_t>(sy) * src.width + sx];
      if (p != transparent) dst.put(x + sx, y + sy, p);
    }
}

}  // namespace tools
