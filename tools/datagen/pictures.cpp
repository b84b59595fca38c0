/*
 * Draws the show's pictures in integer arithmetic and hands them back as canvases of palette
 * indexes, each with a file name and a 256-colour palette. make_pictures is the entry point: it
 * calls one make_ function per picture, or per frame of an animation. Each of these paints its
 * canvas from back to front, so the order of the drawing calls decides what covers what. The small
 * helpers for sines, square roots and ramp lookup turn positions and angles into pixels and colour
 * indexes. Apart from the logo and the dancer, which have palettes of their own, the pictures
 * share one index layout, so their indexes keep their role when the show swaps that palette for
 * its dusk version.
 */
#include "tools/datagen/pictures.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>

#include "tools/synthesis/font_bitmap.h"
#include "tools/synthesis/synth_fixed.h"

namespace datagen {
namespace {

using tools::Canvas;
using tools::Palette8;
using tools::Rgb;
using tools::TextStyle;

// One layout of 256 colours serves the whole family of pictures that the show
// displays with the palette of "ojoj.pcx" (and, at the end, of "vasko.pcx"):
// four ramps, a grey ramp and a few named colours.
namespace family {
// This ramp has 63 entries where the other colour ramps have 64, because index 0 is kept for
// black. Its last entry is kSky + 62; kSky + 63 is already the first fire colour.
constexpr int kSky = 1;      // 1..63: night blue to pale cyan
constexpr int kFire = 64;    // 64..127: purple, magenta, orange, yellow
constexpr int kGreen = 128;  // 128..191: dark green to lime
constexpr int kGrey = 192;   // 192..223: dark grey to white
constexpr int kWhite = 224, kBlack = 225, kRed = 226, kDarkRed = 227, kYellow = 228, kOrange = 229,
              kSkin = 230, kSkinShade = 231, kBrown = 232, kDarkBrown = 233, kPink = 234, kHotPink = 235,
              kBlue = 236, kLightBlue = 237, kPurple = 238, kCyan = 239, kLeaf = 240, kDarkLeaf = 241,
              kSteel = 242, kDarkSteel = 243;
// Fits the fire and green ramps. Added to kSky it would run one entry too far.
constexpr int kRampLength = 63;  // entries per colour ramp, minus one
}  // namespace family

// The palette of "ojoj.pcx" and of every picture shown with it.
Palette8 family_palette() {
  using namespace family;
  // The steps below set every index from 0 to 255: black, the four ramps up to 223, the named
  // colours 224..243, then white for the rest.
  Palette8 p{};
  tools::set_colour(p, 0, {0, 0, 0});
  tools::ramp_through(p, kSky, kSky + 62, {{6, 6, 40}, {30, 60, 170}, {90, 170, 240}, {225, 245, 255}});
  tools::ramp_through(p, kFire, kFire + kRampLength, {{30, 0, 40}, {190, 20, 120}, {255, 130, 20}, {255, 245, 140}});
  tools::ramp_through(p, kGreen, kGreen + kRampLength, {{0, 24, 8}, {30, 150, 40}, {200, 255, 100}});
  tools::ramp(p, kGrey, kGrey + 31, {16, 16, 20}, {255, 255, 255});
  const std::pair<int, Rgb> named[] = {
      {kWhite, {255, 255, 255}}, {kBlack, {0, 0, 0}},         {kRed, {230, 30, 30}},     {kDarkRed, {120, 10, 10}},
      {kYellow, {255, 230, 40}}, {kOrange, {255, 140, 0}},    {kSkin, {250, 200, 160}},  {kSkinShade, {200, 140, 110}},
      {kBrown, {140, 80, 30}},   {kDarkBrown, {70, 40, 15}},  {kPink, {255, 170, 200}},  {kHotPink, {255, 40, 150}},
      {kBlue, {30, 80, 230}},    {kLightBlue, {120, 190, 255}}, {kPurple, {130, 40, 200}}, {kCyan, {40, 230, 230}},
      {kLeaf, {60, 200, 60}},    {kDarkLeaf, {20, 110, 30}},  {kSteel, {170, 180, 200}}, {kDarkSteel, {80, 90, 110}},
  };
  for (const auto& [i, c] : named) tools::set_colour(p, i, c);
  // Begins right after the highest named colour, so a new name above kDarkSteel has to move this
  // start too, or its colour is overwritten with white.
  for (int i = kDarkSteel + 1; i < 256; ++i) tools::set_colour(p, i, {255, 255, 255});
  return p;
}

// The palette of "vasko.pcx": the same layout at dusk, so that the spring
// pictures that follow it in the last scene turn to evening colours.
Palette8 dusk_palette() {
  using namespace family;
  // Starting from the full family palette keeps black, the greys and the named colours as they
  // are; just the three colour ramps are replaced. White lettering and a red heart therefore look
  // the same at dusk, while skies and fire backgrounds change.
  Palette8 p = family_palette();
  tools::ramp_through(p, kSky, kSky + 62, {{20, 0, 40}, {120, 20, 110}, {240, 90, 60}, {255, 210, 150}});
  tools::ramp_through(p, kFire, kFire + kRampLength, {{0, 20, 50}, {0, 120, 170}, {60, 220, 230}, {230, 255, 255}});
  tools::ramp_through(p, kGreen, kGreen + kRampLength, {{20, 0, 30}, {90, 20, 120}, {230, 80, 200}});
  return p;
}

// Maps lo..hi linearly onto the 64 entries that start at base; values outside are clamped, so the
// result stays within base..base + 63. lo must be less than hi, or the division is by zero. With
// base 64 and the range -256..256, a value of 0 gives 64 + 256 * 63 / 512 = 95.
int ramp_index(int base, std::int32_t value, std::int32_t lo, std::int32_t hi) {
  if (value < lo) value = lo;
  if (value > hi) value = hi;
  return base + (value - lo) * family::kRampLength / (hi - lo);
}

// A sine of an angle in 1/256 turns, scaled to `amplitude`.
std::int32_t sin256(std::int32_t angle, std::int32_t amplitude) {
  // The shift makes 256 units span the whole 32-bit range, so angles wrap by themselves: 256 acts
  // as 0 and -1 as 255. Callers can pass negative or growing angles without reducing them.
  return tools::sine_scaled(static_cast<std::uint32_t>(angle) << 24, amplitude);
}
// A cosine is the sine a quarter turn ahead, and a quarter turn is 64 units.
std::int32_t cos256(std::int32_t angle, std::int32_t amplitude) { return sin256(angle + 64, amplitude); }

// Integer square root, rounded down, found one binary digit at a time without floating point. The
// early return for v <= 0 is also what keeps a negative v from looping forever in the search for
// the first bit.
std::int32_t isqrt(std::int64_t v) {
  if (v <= 0) return 0;
  // bit has to be a power of four, so it starts at an even shift and moves two places at a time.
  // This start covers v below 2^42, far above any squared distance used here.
  std::int64_t r = 0, bit = std::int64_t{1} << 40;
  while (bit > v) bit >>= 2;
  while (bit) {
    // For v = 10 the first bit is 4: 10 >= 4 leaves v = 6 and r = 4. Then bit is 1: 6 >= 5 leaves
    // v = 1 and r = 2 + 1 = 3, which is the result.
    if (v >= r + bit) {
      v -= r + bit;
      r = (r >> 1) + bit;
    } else {
      r >>= 1;
    }
    bit >>= 2;
  }
  return static_cast<std::int32_t>(r);
}

// Classic plasma: a sum of sines over the picture; `t` moves it.
std::int32_t plasma(int x, int y, int t) {
  // Four sines of amplitude 64 keep the sum within -256..256, the range that make_vasko1 gives to
  // ramp_index. A change of amplitude or number of terms must be matched there.
  const int dx = x - 160, dy = y - 100;
  return sin256(x * 2 + t * 8, 64) + sin256(y * 3 - t * 5, 64) + sin256((x + y) * 1 + t * 3, 64) +
         sin256(isqrt(dx * dx + dy * dy) * 4 - t * 11, 64);
}

// The generator is local and seeded by the caller, so a given seed and canvas size repeat the same
// stars on every run. Each star draws x, y and colour in that order; changing the order changes
// the picture.
void star_field(Canvas& c, std::uint32_t seed, int count, int colour_base, int colours) {
  tools::Rng rng{seed};
  for (int i = 0; i < count; ++i) {
    const int x = static_cast<int>(rng.below(c.width)), y = static_cast<int>(rng.below(c.height));
    c.put(x, y, static_cast<std::uint8_t>(colour_base + static_cast<int>(rng.below(colours))));
  }
}

// --- The logo ------------------------------------------------------------

PictureFile make_logo() {
  Palette8 p{};
  tools::ramp(p, 0, 63, {0, 0, 10}, {10, 20, 70});                 // background
  tools::ramp_through(p, 64, 127, {{255, 255, 255}, {120, 170, 255}, {20, 40, 120}, {255, 220, 160}, {120, 60, 20}});  // chrome
  tools::ramp(p, 128, 159, {40, 40, 60}, {255, 255, 255});          // stars
  tools::set_colour(p, 200, {0, 0, 0});                             // outline
  tools::set_colour(p, 201, {4, 6, 30});                            // shadow
  tools::ramp(p, 210, 241, {120, 0, 60}, {255, 120, 200});          // subtitle
  Canvas c(320, 200);
  // Row 0 gets index 0 and row 199 gets 63, exactly the background ramp.
  c.shade([](int, int y) { return static_cast<std::uint8_t>(y * 63 / 199); });
  // The stars go in before the glow, whose ellipses then cover those behind the lettering. The
  // ellipses shrink as their index rises from 33 to 62, so each smaller, brighter one lies on top
  // of the last.
  star_field(c, 0x1234567u, 220, 128, 32);
  // The horizon glow behind the lettering.
  for (int r = 90; r > 0; r -= 3) tools::fill_ellipse(c, 160, 92, r * 2, r / 2, static_cast<std::uint8_t>(63 - r / 3));
  // Colour 64 with 63 gradient steps matches the chrome ramp 64..127; the subtitle's 210 with 31
  // steps matches 210..241 in the same way.
  TextStyle big{.scale = 10, .spacing = 1, .colour = 64, .shadow = 201, .outline = 200, .gradient_steps = 63};
  tools::draw_text_centred(c, 52, "VASKO", big);
  TextStyle sub{.scale = 2, .spacing = 2, .colour = 210, .shadow = 201, .gradient_steps = 31};
  tools::draw_text_centred(c, 150, "PROUDLY PRESENTS", sub);
  // Index 150 lies inside the star ramp 128..159, so this line needs no palette entry of its own.
  TextStyle tiny{.scale = 1, .spacing = 1, .colour = 150};
  tools::draw_text_centred(c, 180, "A SHOW IN 256 COLOURS", tiny);
  return {"vasklogo.pcx", std::move(c), p};
}

// --- The dancer ------------------------------------------------------------

namespace disco {
// Start indexes of blocks that must not overlap: the floor takes 1..64, the lights 80..143, the
// spots 210..219 and the text 220..251.
constexpr int kBack = 0, kFloor = 1, kLight = 80, kBody = 200, kHead = 201, kShade = 202, kBall = 203,
              kSpot = 210, kText = 220;
}

Palette8 disco_palette() {
  Palette8 p{};
  // Colour 0 has some red in it: the red flash of the script fades to it.
  tools::set_colour(p, disco::kBack, {80, 0, 110});
  // The first and last colours are equal because make_dance wraps its hue with & 63; the step from
  // entry 63 back to 0 then shows no seam.
  tools::ramp_through(p, disco::kFloor, disco::kFloor + 63,
                      {{255, 0, 80}, {255, 200, 0}, {0, 255, 120}, {0, 120, 255}, {255, 0, 80}});
  tools::ramp(p, disco::kLight, disco::kLight + 63, {60, 0, 90}, {255, 230, 255});
  tools::set_colour(p, disco::kBody, {20, 10, 30});
  tools::set_colour(p, disco::kHead, {250, 200, 160});
  tools::set_colour(p, disco::kShade, {40, 0, 60});
  tools::set_colour(p, disco::kBall, {220, 220, 240});
  tools::ramp(p, disco::kSpot, disco::kSpot + 9, {120, 60, 160}, {255, 250, 200});
  tools::ramp(p, disco::kText, disco::kText + 31, {255, 255, 0}, {255, 60, 0});
  return p;
}

// Each limb is two x, y offsets: the first from the joint at the body, the second from the elbow
// or knee. y grows downwards, so a negative y raises an arm.
struct Pose {
  int arm_l[4], arm_r[4];  // shoulder-to-elbow and elbow-to-hand, as offsets
  int leg_l[4], leg_r[4];
  int lean;                // hip offset in x
};

// Builds the figure upwards from floor_y: the hip 70 above it, the neck 50 above the hip. A leg
// whose two y offsets add up to 70, such as 36 and 34, puts its foot exactly on the floor. The
// neck follows half of the lean, which tilts the torso, while the shadow stays at cx.
void draw_dancer(Canvas& c, int cx, int floor_y, const Pose& pose) {
  const int hip_x = cx + pose.lean, hip_y = floor_y - 70;
  const int neck_x = cx + pose.lean / 2, neck_y = hip_y - 50;
  const auto limb = [&](int x, int y, const int* seg) {
    const int ex = x + seg[0], ey = y + seg[1];
    tools::draw_line(c, x, y, ex, ey, 9, disco::kBody);
    tools::draw_line(c, ex, ey, ex + seg[2], ey + seg[3], 8, disco::kBody);
    tools::fill_circle(c, ex + seg[2], ey + seg[3], 5, disco::kBody);
  };
  tools::fill_ellipse(c, cx, floor_y + 2, 36, 6, disco::kShade);
  limb(hip_x - 6, hip_y, pose.leg_l);
  limb(hip_x + 6, hip_y, pose.leg_r);
  tools::draw_line(c, hip_x, hip_y, neck_x, neck_y, 16, disco::kBody);
  limb(neck_x - 6, neck_y + 4, pose.arm_l);
  limb(neck_x + 6, neck_y + 4, pose.arm_r);
  tools::fill_circle(c, neck_x, neck_y - 14, 13, disco::kHead);
  tools::fill_ellipse(c, neck_x, neck_y - 24, 14, 7, disco::kBody);  // hair
}

// frame must be 1..3, as it indexes the poses and words with frame - 1. The third pose is the
// second one mirrored, lean included.
PictureFile make_dance(int frame) {
  static constexpr Pose kPoses[3] = {
      {{-22, -20, -10, -30}, {22, -20, 10, -30}, {-14, 36, -4, 34}, {14, 36, 4, 34}, 0},
      {{-30, -4, -26, -18}, {20, 16, 8, 24}, {-20, 30, -20, 36}, {10, 36, 2, 34}, -12},
      {{-20, 16, -8, 24}, {30, -4, 26, -18}, {-10, 36, -2, 34}, {20, 30, 20, 36}, 12},
  };
  Canvas c(320, 200, disco::kBack);
  // Spotlight cones that swing from frame to frame.
  for (int s = 0; s < 3; ++s) {
    // Frame 1 has no swing, frame 2 swings by 40 and frame 3 by 80, with the middle cone going the
    // opposite way.
    const int top_x = 60 + s * 100, swing = (frame - 1) * 40 * (s == 1 ? -1 : 1);
    for (int k = 0; k < 10; ++k) {
      // The half-width falls from 46 to 10 while the index rises, so each cone is brightest along
      // its middle.
      const int w = 46 - k * 4;
      tools::fill_triangle(c, top_x, 0, top_x + swing - w, 130, top_x + swing + w, 130,
                           static_cast<std::uint8_t>(disco::kSpot + k));
    }
  }
  // Perspective dance floor: tiles whose colours chase from frame to frame.
  const int horizon = 118;
  for (int y = horizon; y < 200; ++y) {
    // The 10 added keeps the divisor above zero on the horizon row itself. Depth falls from 400
    // there to 4000 / 91 = 43 on the bottom row.
    const int depth = 4000 / (y - horizon + 10);
    for (int x = 0; x < 320; ++x) {
      // The 1000 keeps u positive: its lowest value is -400 + 1000 = 600. Without it, division and
      // remainder would round towards zero around the centre and give a double-width tile there.
      const int u = ((x - 160) * depth) / 160 + 1000;
      const int tile = (u / 40 + depth / 12) & 0xFF;
      // The mask keeps hue within the 64 floor entries. Each frame shifts it by 21, about a third
      // of the cycle.
      const int hue = (tile * 13 + depth / 12 * 7 + frame * 21) & 63;
      const bool edge = (u % 40) < 3;
      c.put(x, y, static_cast<std::uint8_t>(edge ? disco::kBack : disco::kFloor + hue));
    }
  }
  // Mirror ball with its sparkles.
  tools::draw_line(c, 160, 0, 160, 14, 1, disco::kBall);
  tools::fill_circle(c, 160, 26, 13, disco::kBall);
  for (int i = 0; i < 8; ++i) {
    // Eight sparkles lie 32 units apart, one full turn in all. Their horizontal radius grows from
    // 60 to 123 and they sink by 3 each, which makes a loose spiral.
    const int a = i * 32 + frame * 10;
    const int x = 160 + cos256(a, 60 + i * 9), y = 28 + sin256(a, 22) + i * 3;
    tools::fill_circle(c, x, y, 2, static_cast<std::uint8_t>(disco::kLight + 63));
  }
  draw_dancer(c, 160 + (frame - 1) * 18, 178, kPoses[frame - 1]);
  TextStyle t{.scale = 3, .spacing = 1, .colour = disco::kText, .shadow = disco::kShade, .gradient_steps = 31};
  static const char* kWords[3] = {"DANCE", "DANCE!", "DANCE!!"};
  tools::draw_text(c, 8 + (frame - 1) * 4, 60, kWords[frame - 1], t);
  return {"dance" + std::to_string(frame) + ".pcx", std::move(c), disco_palette()};
}

// --- The family of the show palette ---------------------------------------

PictureFile make_ojoj() {
  using namespace family;
  Canvas c(320, 200, kBlack);
  // Rays around the centre in alternating fire colours.
  c.shade([](int x, int y) {
    const int dx = x - 160, dy = y - 100;
    // The ray number from the angle, by comparing against tangent-free sectors.
    int sector = 0;
    const int ax = std::abs(dx), ay = std::abs(dy);
    // The signs and the longer axis give one of eight octants. The next line cuts each into three
    // by the ratio of the shorter to the longer axis; the + 1 in its divisors keeps that part
    // below 3. For dx = 100, dy = 50 the octant is 0 and 50 * 3 / 101 = 1, so the sector is 1, an
    // odd ray.
    const int octant = (dx < 0) * 4 + (dy < 0) * 2 + (ay > ax);
    sector = octant * 3 + (ax == 0 && ay == 0 ? 0 : (ay > ax ? ax * 3 / (ay + 1) : ay * 3 / (ax + 1)));
    const int r = isqrt(dx * dx + dy * dy);
    return static_cast<std::uint8_t>(sector % 2 ? kFire + 10 + r / 6 % 20 : kFire + 40 + r / 8 % 20);
  });
  // A jagged burst.
  std::vector<int> burst;
  for (int i = 0; i < 32; ++i) {
    // Odd points are the notches at 66; even ones are spikes that alternate between 100 and 116.
    // The scaling below makes the star wider than it is high.
    const int radius = (i % 2) ? 66 : 100 + (i % 4) * 8;
    burst.push_back(160 + cos256(i * 8, radius * 3 / 2));
    burst.push_back(100 + sin256(i * 8, radius * 9 / 10));
  }
  tools::fill_polygon(c, burst, kYellow);
  TextStyle t{.scale = 8, .spacing = 1, .colour = kRed, .shadow = kDarkRed, .outline = kBlack};
  tools::draw_text_centred(c, 72, "OJOJ!", t);
  return {"ojoj.pcx", std::move(c), family_palette()};
}

// frame must be 1..4, since it indexes the height and lift tables with frame - 1.
PictureFile make_spring(int frame) {
  using namespace family;
  Canvas c(320, 200);
  const int ground = 160;
  c.shade([&](int x, int y) {
    if (y < ground) return static_cast<std::uint8_t>(kSky + 10 + y * 50 / ground);
    return static_cast<std::uint8_t>(kGreen + 20 + ((x * 7 + y * 13) % 9) + (y - ground));
  });
  // Sun and clouds.
  tools::fill_circle(c, 270, 36, 20, kYellow);
  for (int i = 0; i < 3; ++i) tools::fill_ellipse(c, 50 + i * 22 + frame * 3, 40 + (i % 2) * 6, 22, 10, kWhite);
  // Flowers that open a little more in every frame.
  for (int f = 0; f < 6; ++f) {
    // Moving the first three flowers left by 10 puts the centres at 10, 66, 122 and 188, 244, 300,
    // which leaves the middle free for the coil at 160.
    const int fx = 20 + f * 56 - (f > 2 ? 0 : 10), fy = ground + 18 + (f % 2) * 10;
    tools::draw_line(c, fx, fy, fx, fy - 14 - frame * 2, 2, kDarkLeaf);
    const int petal = 2 + frame;
    // Five petals at 51 units each come to 255, nearly a full turn.
    for (int k = 0; k < 5; ++k)
      tools::fill_circle(c, fx + cos256(k * 51, petal + 2), fy - 14 - frame * 2 + sin256(k * 51, petal + 2), petal,
                         (f % 2) ? kHotPink : kOrange);
    tools::fill_circle(c, fx, fy - 14 - frame * 2, 2, kYellow);
  }
  // The coil spring: its height changes with the frame, the ball rides on top.
  static constexpr int kHeights[4] = {30, 60, 90, 80};
  // Just the last frame lifts the ball off the plate, while the coil has already dropped back from
  // 90 to 80.
  static constexpr int kBallLift[4] = {0, 0, 0, 28};
  const int base_y = ground + 6, h = kHeights[frame - 1];
  const int top_y = base_y - h;
  fill_rect(c, 140, base_y, 40, 8, kDarkSteel);
  const int turns = 8;
  // This is the point that the loop's formulas give for k = 0, so the first segment joins on
  // without a jump.
  int px = 160 - 22, py = base_y;
  for (int k = 1; k <= turns * 16; ++k) {
    const int x = 160 + cos256(k * 16 + 128, 22);
    // Climbs evenly and reaches top_y at the last step, k = 128. The small sine tips each turn so
    // that the coil looks round.
    const int y = base_y - h * k / (turns * 16) + sin256(k * 16, 3);
    // The shade changes every 8 steps, half a turn, so the two halves of each winding differ.
    tools::draw_line(c, px, py, x, y, 3, (k / 8) % 2 ? kSteel : kDarkSteel);
    px = x;
    py = y;
  }
  fill_rect(c, 138, top_y - 6, 44, 6, kDarkSteel);
  // Plate top minus the radius of 24, so the ball just touches the plate when the lift is 0.
  const int ball_y = top_y - 6 - 24 - kBallLift[frame - 1];
  tools::fill_circle(c, 160, ball_y, 24, kRed);
  tools::fill_circle(c, 152, ball_y - 8, 7, kPink);
  if (frame == 4) {
    TextStyle t{.scale = 4, .spacing = 0, .colour = kYellow, .outline = kBlack};
    tools::draw_text(c, 192, 70, "BOING!", t);
  }
  TextStyle label{.scale = 2, .spacing = 1, .colour = kWhite, .shadow = kBlack};
  tools::draw_text(c, 8, 8, "SPRING", label);
  const std::string name = frame == 1 ? "spring.pcx" : "spring" + std::to_string(frame) + ".pcx";
  return {name, std::move(c), family_palette()};
}

PictureFile make_vasko1() {
  using namespace family;
  Canvas c(320, 200);
  c.shade([](int x, int y) { return static_cast<std::uint8_t>(ramp_index(kFire, plasma(x, y, 3), -256, 256)); });
  // A cartoon face.
  tools::fill_ellipse(c, 160, 104, 70, 84, kSkinShade);
  // Smaller by 4 and moved 4 left and up, so the shaded ellipse beneath shows along the right and
  // lower edges alone.
  tools::fill_ellipse(c, 156, 100, 66, 80, kSkin);
  tools::fill_ellipse(c, 160, 34, 72, 30, kDarkBrown);  // hair
  for (int i = 0; i < 7; ++i) tools::fill_triangle(c, 96 + i * 20, 40, 106 + i * 20, 62, 116 + i * 20, 40, kDarkBrown);
  // Sunglasses.
  tools::fill_ellipse(c, 128, 92, 26, 16, kBlack);
  tools::fill_ellipse(c, 188, 92, 26, 16, kBlack);
  tools::draw_line(c, 150, 88, 166, 88, 4, kBlack);
  tools::fill_ellipse(c, 120, 86, 8, 4, kGrey + 24);
  tools::fill_ellipse(c, 180, 86, 8, 4, kGrey + 24);
  // Smile.
  for (int a = 20; a <= 108; a += 2) {
    // With y growing downwards, angles between 0 and 128 lie below the centre. The range 20..108
    // is symmetric about 64, straight down, and so curves up evenly at both ends.
    const int x = 158 + cos256(a, 40), y = 128 + sin256(a, 24);
    tools::fill_circle(c, x, y, 3, kDarkRed);
  }
  tools::fill_ellipse(c, 158, 112, 7, 10, kSkinShade);  // nose
  TextStyle t{.scale = 3, .spacing = 1, .colour = kWhite, .outline = kBlack};
  tools::draw_text(c, 8, 170, "THIS IS VASKO", t);
  return {"vasko1.pcx", std::move(c), family_palette()};
}

PictureFile make_brum() {
  using namespace family;
  // Smaller than the screen: the picture before it shows around it.
  Canvas c(256, 160);
  c.shade([](int, int y) {
    if (y < 96) return static_cast<std::uint8_t>(kSky + 30 + y * 30 / 96);
    return static_cast<std::uint8_t>(kGrey + 6 + (y - 96) / 8);
  });
  for (int x = 0; x < 256; x += 40) fill_rect(c, x, 126, 24, 4, kWhite);  // lane marks
  // Speed lines.
  for (int i = 0; i < 7; ++i) fill_rect(c, 6 + (i % 3) * 10, 62 + i * 8, 40 - (i % 3) * 8, 2, kGrey + 28);
  // The car.
  tools::fill_polygon(c, {60, 116, 64, 90, 104, 86, 126, 62, 180, 62, 200, 86, 236, 92, 240, 116}, kRed);
  // The windows and the stripe lie over the body, and the wheels come after them to cut into its
  // lower edge.
  tools::fill_polygon(c, {132, 68, 158, 68, 158, 86, 114, 86}, kLightBlue);
  tools::fill_polygon(c, {164, 68, 178, 68, 192, 86, 164, 86}, kLightBlue);
  fill_rect(c, 64, 100, 176, 4, kDarkRed);
  for (int wx : {96, 204}) {
    tools::fill_circle(c, wx, 118, 18, kBlack);
    tools::fill_circle(c, wx, 118, 8, kSteel);
  }
  tools::fill_circle(c, 232, 98, 4, kYellow);  // headlight
  TextStyle t{.scale = 5, .spacing = 1, .colour = kYellow, .shadow = kDarkRed, .outline = kBlack};
  tools::draw_text(c, 10, 8, "BRUM!", t);
  return {"brum.pcx", std::move(c), family_palette()};
}

// A turning wire cube with "TM" on its faces; frames 0..2 turn it further.
PictureFile make_tm(int frame, const std::string& name) {
  using namespace family;
  Canvas c(320, 200);
  c.shade([frame](int x, int y) {
    const int d = isqrt((x - 160) * (x - 160) + (y - 100) * (y - 100));
    // frame * 3 changes the parity for odd frames, so light and dark rings swap places in frame 1
    // compared with 0 and 2.
    return static_cast<std::uint8_t>(kGrey + ((d / 6 + frame * 3) % 2 ? 2 : 5));
  });
  star_field(c, 0xBEEF01u + static_cast<std::uint32_t>(frame), 60, kGrey + 20, 12);
  const int angle = 10 + frame * 14;  // in 1/256 turns
  const int tilt = 24;
  struct P {
    int x, y, z;
  };
  // Sines are scaled by 1024 and divided out after each turn to keep the precision in integers. A
  // larger z2 is farther away and shrinks the point: at z2 = 0 an x1 of 60 becomes 60 * 260 / 320
  // = 48. The cube's corners lie about 104 from its centre, so the divisor stays well above zero.
  auto project = [&](int x, int y, int z) {
    // Turn about the vertical axis, then tilt about the horizontal one.
    const int x1 = (x * cos256(angle, 1024) - z * sin256(angle, 1024)) / 1024;
    const int z1 = (x * sin256(angle, 1024) + z * cos256(angle, 1024)) / 1024;
    const int y2 = (y * cos256(tilt, 1024) - z1 * sin256(tilt, 1024)) / 1024;
    const int z2 = (y * sin256(tilt, 1024) + z1 * cos256(tilt, 1024)) / 1024;
    const int d = 260;
    return P{160 + x1 * d / (z2 + d + 60), 104 + y2 * d / (z2 + d + 60), z2};
  };
  const int s = 60;
  P v[8];
  // Bits 0, 1 and 2 of i choose the sign of x, y and z; corner 5 is (s, -s, s). The edges below
  // join corners whose numbers differ in one bit, so the two tables depend on this numbering.
  for (int i = 0; i < 8; ++i) v[i] = project(i & 1 ? s : -s, i & 2 ? s : -s, i & 4 ? s : -s);
  static constexpr int kEdges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                                        {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
  for (const auto& e : kEdges) {
    // The negated mean depth makes near edges bright and far ones dark.
    const int depth = (v[e[0]].z + v[e[1]].z) / 2;
    tools::draw_line(c, v[e[0]].x, v[e[0]].y, v[e[1]].x, v[e[1]].y, 3,
                     static_cast<std::uint8_t>(ramp_index(kFire, -depth, -70, 70)));
  }
  // "TM" drawn in points on the front face (z = -s), letter pixels projected.
  const std::string_view word = "TM";
  for (std::size_t li = 0; li < word.size(); ++li) {
    const std::uint8_t* rows = tools::glyph_rows(word[li]);
    for (int gy = 0; gy < tools::kGlyphHeight; ++gy)
      for (int gx = 0; gx < tools::kGlyphWidth; ++gx)
        if (rows[gy] & (0x10 >> gx)) {
          // Letter positions are in cube coordinates: "T" starts at x = -46 and "M" at 4. Going
          // through the same projection as the corners, they turn and tilt with the face.
          const int fx = -s + 14 + static_cast<int>(li) * 50 + gx * 8;
          const int fy = -s + 30 + gy * 9;
          const P q = project(fx, fy, -s);
          tools::fill_circle(c, q.x, q.y, 3, kCyan);
        }
  }
  TextStyle t{.scale = 2, .spacing = 1, .colour = kYellow, .shadow = kBlack};
  tools::draw_text(c, 280, 8, "TM", t);
  return {name, std::move(c), family_palette()};
}

PictureFile make_elit(int frame) {
  using namespace family;
  // A little smaller than the screen.
  Canvas c(288, 184);
  c.shade([frame](int x, int y) {
    // A tunnel of rings that move inwards from frame to frame.
    const int dx = x - 144, dy = y - 92;
    // The + 1 avoids a division by zero at the centre pixel.
    const int r = isqrt(dx * dx + dy * dy) + 1;
    const int ring_no = (2400 / r + frame * 6) & 63;
    const int shade = r > 130 ? 60 : r / 2 - 5;
    // Near the centre shade falls to -5, and the mask brings a negative sum back into range: -5 &
    // 63 is 59. The % 63 then folds 63 to 0, because the sky ramp has 63 entries and the next
    // index is fire.
    return static_cast<std::uint8_t>(kSky + ((ring_no + shade) & 63) % 63);
  });
  // Orbiting stars.
  for (int i = 0; i < 6; ++i) {
    const int a = i * 43 + frame * 12;
    tools::fill_circle(c, 144 + cos256(a, 110), 92 + sin256(a, 64), 5, kYellow);
  }
  TextStyle t{.scale = 7, .spacing = 1, .colour = kFire + 20, .outline = kBlack, .gradient_steps = 43};
  // 42 units per frame is about a sixth of a turn, so the word makes one bounce over the six
  // frames and the loop closes smoothly.
  const int bounce = sin256(frame * 42, 20);
  tools::draw_text_centred(c, 66 - bounce, "ELIT", t);
  TextStyle n{.scale = 2, .spacing = 1, .colour = kWhite, .shadow = kBlack};
  tools::draw_text(c, 6, 164, std::string("FRAME ") + std::to_string(frame) + " OF 6", n);
  return {"elit" + std::to_string(frame) + ".pcx", std::move(c), family_palette()};
}

PictureFile make_love(int frame) {
  using namespace family;
  // Shorter than the screen: the pictures before it show below it.
  Canvas c(320, 160);
  c.shade([](int x, int y) {
    // Adding 4 before halving keeps the ripple at 0..4, so the background stays within kFire +
    // 8..kFire + 31.
    return static_cast<std::uint8_t>(kFire + 8 + (y * 20 / 160) + (sin256(x * 2 + y, 4) + 4) / 2);
  });
  // The heart grows and shrinks back, so that repeating frames 1..4 looks like a steady beat.
  static constexpr int kSizes[4] = {40, 48, 56, 48};
  const int size = kSizes[frame - 1];
  for (int i = 0; i < 8; ++i) {
    const int a = i * 32 + frame * 8;
    tools::fill_heart(c, 160 + cos256(a, 130), 80 + sin256(a, 60), 8 + (i + frame) % 3 * 2, kPink);
  }
  // Slightly larger and 2 lower than the red heart drawn over it, this one remains visible as a
  // dark rim.
  tools::fill_heart(c, 160, 76, size + 4, kDarkRed);
  tools::fill_heart(c, 160, 74, size, kRed);
  tools::fill_heart(c, 148 - size / 4, 60 - size / 4, size / 5, kPink);
  TextStyle t{.scale = 4, .spacing = 2, .colour = kWhite, .outline = kDarkRed};
  tools::draw_text_centred(c, 128, "LOVE", t);
  const std::string name = frame == 1 ? "love.pcx" : "love" + std::to_string(frame) + ".pcx";
  return {name, std::move(c), family_palette()};
}

PictureFile make_vasko() {
  using namespace family;
  Canvas c(320, 200);
  const int horizon = 130;
  c.shade([&](int x, int y) {
    if (y < horizon) return static_cast<std::uint8_t>(kSky + y * 62 / horizon);
    // A perspective grid on the ground.
    const int dz = y - horizon + 1;
    const int depth = 3000 / dz;
    const int u = (x - 160) * depth / 100;
    // The lines that run towards the viewer widen as they come closer: the threshold is 1 at depth
    // 3000 and 1 + 60 / 5 = 13 at depth 42.
    const bool line = (depth % 40) < 4 || ((u + 4000) % 60) < 1 + 60 / (depth / 10 + 1);
    return static_cast<std::uint8_t>(line ? kGreen + 63 - depth / 20 % 20 : kGreen + 2);
  });
  // The sun with its stripes.
  for (int y = -60; y <= 0; ++y)
    for (int x = -60; x <= 60; ++x)
      if (x * x + y * y <= 3600) {
        const int sy = horizon + y;
        // The gaps repeat every 8 rows and thicken towards the horizon: 1 row at y = -24, then 2,
        // 3 and 4 rows.
        const bool gap = y > -30 && ((-y) % 8) < (30 + y) / 8 + 1;
        // Runs from kFire + 63 at the top of the sun down to kFire + 13 at the horizon.
        if (!gap) c.put(160 + x, sy, static_cast<std::uint8_t>(kFire + 63 - (60 + y) * 50 / 60));
      }
  star_field(c, 0x51A25u, 80, kGrey + 24, 8);
  TextStyle t{.scale = 8, .spacing = 1, .colour = kFire + 10, .shadow = kBlack, .outline = kBlack, .gradient_steps = 53};
  tools::draw_text_centred(c, 18, "VASKO", t);
  TextStyle s{.scale = 2, .spacing = 1, .colour = kWhite, .shadow = kBlack};
  tools::draw_text_centred(c, 180, "THANKS FOR WATCHING", s);
  return {"vasko.pcx", std::move(c), dusk_palette()};
}

}  // namespace

// The frame numbers must fit each function's range: the cube counts from 0, the other animations
// from 1. The caller writes one file per entry under its name, so names have to stay distinct.
std::vector<PictureFile> make_pictures() {
  std::vector<PictureFile> out;
  out.push_back(make_vasko());
  out.push_back(make_logo());
  for (int f = 1; f <= 3; ++f) out.push_back(make_dance(f));
  out.push_back(make_ojoj());
  for (int f = 1; f <= 4; ++f) out.push_back(make_spring(f));
  out.push_back(make_vasko1());
  out.push_back(make_brum());
  out.push_back(make_tm(0, "tm.pcx"));
  out.push_back(make_tm(1, "tm1_2.pcx"));
  out.push_back(make_tm(2, "tm2.pcx"));
  for (int f = 1; f <= 6; ++f) out.push_back(make_elit(f));
  for (int f = 1; f <= 4; ++f) out.push_back(make_love(f));
  return out;
}

}  // namespace datagen
