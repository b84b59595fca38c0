// The PCX reader: decoding, the palette, and every refusal.
#include "gfx/pcx.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <vector>

#include "tests/gfx/gfx_fixture.h"

namespace gfx_test {
namespace {

using gfx::Palette;

class PcxTest : public GfxTest {
 protected:
  // Decodes into a block of exactly `capacity` bytes with guard bytes on
  // both sides, and checks that the guards are untouched.
  std::vector<std::uint8_t> load(const char* name, std::uint32_t capacity) {
    std::vector<std::uint8_t> block(capacity + 2 * kGuard, kGuardByte);
    EXPECT_EQ(gfx::pcx_load_picture(name, block.data() + kGuard, capacity), 1u);
    expect_guards(block, capacity);
    return std::vector<std::uint8_t>(block.begin() + kGuard, block.end() - kGuard);
  }
  static void expect_guards(const std::vector<std::uint8_t>& block, std::uint32_t capacity) {
    for (std::size_t i = 0; i < kGuard; ++i) {
      EXPECT_EQ(block[i], kGuardByte) << "written before the buffer at " << i;
      EXPECT_EQ(block[kGuard + capacity + i], kGuardByte) << "written past the buffer at " << i;
    }
  }
  static constexpr std::size_t kGuard = 64;
  static constexpr std::uint8_t kGuardByte = 0xA5;
};

TEST_F(PcxTest, FullScreenPictureDecodesToItsPixels) {
  TestPicture p = patterned_picture(320, 200, 3);
  write_picture("vasko.pcx", p);
  EXPECT_EQ(gfx::pcx_picture_size("data\\vasko.pcx"), 64004u);
  std::vector<std::uint8_t> picture = load("data\\vasko.pcx", 64004);
  EXPECT_EQ(gfx::picture_width(picture.data()), 320);
  EXPECT_EQ(gfx::picture_height(picture.data()), 200);
  EXPECT_EQ(std::vector<std::uint8_t>(picture.begin() + 4, picture.end()), p.pixels);
}

TEST_F(PcxTest, NamesAreMatchedIgnoringCase) {
  write_picture("dance1.pcx", patterned_picture(8, 2, 0));
  EXPECT_EQ(gfx::pcx_picture_size("DATA\\Dance1.PCX"), 20u);
}

// The same pixels, with one run placed so that its count byte falls at
// various places relative to the 4096-byte read blocks: last byte of the
// first block, last byte of the second, its value byte last of a block, and
// well inside a block. Every placement decodes alike.
TEST_F(PcxTest, RunAcrossReadBlockBoundaryDecodesWhole) {
  for (std::size_t literals_before : {std::size_t{4095}, std::size_t{8191}, std::size_t{4094}, std::size_t{100}}) {
    SCOPED_TRACE(literals_before);
    std::vector<std::uint8_t> stream, expected;
    for (std::size_t i = 0; i < literals_before; ++i) {
      std::uint8_t v = static_cast<std::uint8_t>(i % 0xC0);
      stream.push_back(v);
      expected.push_back(v);
    }
    stream.push_back(0xC5);  // five of 0xD0
    stream.push_back(0xD0);
    expected.insert(expected.end(), 5, 0xD0);
    while (expected.size() % 100 != 0) {
      stream.push_back(0x11);
      expected.push_back(0x11);
    }
    const auto width = static_cast<std::int16_t>(100);
    const auto height = static_cast<std::int16_t>(expected.size() / 100);
    write_data_file("run.pcx", pcx_file(pcx_header(0, 0, width - 1, height - 1), stream));
    std::vector<std::uint8_t> picture = load("data\\run.pcx", static_cast<std::uint32_t>(4 + expected.size()));
    EXPECT_EQ(std::vector<std::uint8_t>(picture.begin() + 4, picture.end()), expected);
  }
}

// The scene script decodes the same file into the same buffer at every
// retrace. Each decode gives the file's pixels whatever the buffer held and
// whatever was decoded before: again after itself (with a count byte ending
// the first block, so that the file is stepped back), after a pixel of the
// buffer was changed, after a file whose first blocks are the same and whose
// last one differs (the same size), and into another buffer.
TEST_F(PcxTest, RepeatedDecodesGiveTheFilesPixels) {
  auto picture_file = [](std::uint8_t fill, std::vector<std::uint8_t>& expected) {
    std::vector<std::uint8_t> stream;
    expected.clear();
    for (std::size_t i = 0; i < 4095; ++i) {
      const auto v = static_cast<std::uint8_t>(i % 0xC0);
      stream.push_back(v);
      expected.push_back(v);
    }
    stream.push_back(0xC5);  // the last byte of the first block: five of 0xD0
    stream.push_back(0xD0);
    expected.insert(expected.end(), 5, 0xD0);
    for (std::size_t i = 0; expected.size() < 100 * 100; ++i) {
      const auto v = static_cast<std::uint8_t>((i / 7) % 2 ? fill : i % 0xC0);
      if (i % 3 == 0) {
        stream.push_back(0xC3);  // runs among the pixels
        stream.push_back(v);
        expected.insert(expected.end(), 3, v);
      } else {
        stream.push_back(v);
        expected.push_back(v);
      }
    }
    expected.resize(100 * 100);
    return pcx_file(pcx_header(0, 0, 99, 99), stream);
  };
  std::vector<std::uint8_t> a, b;
  write_data_file("a.pcx", picture_file(0x11, a));
  write_data_file("b.pcx", picture_file(0x22, b));
  ASSERT_NE(a, b);
  constexpr std::uint32_t kCapacity = 4 + 100 * 100;
  std::vector<std::uint8_t> block(kCapacity + 2 * kGuard, kGuardByte), other = block;
  auto decode_into = [&](std::vector<std::uint8_t>& into, const char* name, const std::vector<std::uint8_t>& pixels,
                         const char* what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(gfx::pcx_load_picture(name, into.data() + kGuard, kCapacity), 1u);
    expect_guards(into, kCapacity);
    EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), into.begin() + kGuard + 4));
    EXPECT_EQ(gfx::picture_width(into.data() + kGuard), 100);
  };
  decode_into(block, "data\\a.pcx", a, "first decode");
  decode_into(block, "data\\a.pcx", a, "again");
  decode_into(block, "data\\a.pcx", a, "a third time");
  block[kGuard + 4 + 5000] ^= 0xFF;
  decode_into(block, "data\\a.pcx", a, "after a pixel changed");
  decode_into(block, "data\\b.pcx", b, "a file with the same first blocks");
  decode_into(block, "data\\b.pcx", b, "that file again");
  decode_into(block, "data\\a.pcx", a, "the first file again");
  decode_into(other, "data\\a.pcx", a, "into another buffer");
  block[kGuard + 4 + 50] ^= 0xFF;
  decode_into(block, "data\\a.pcx", a, "the first buffer, changed in the first block");
}

// The scene script loads the picture on screen at every retrace: a file is
// decoded once while it stays unchanged, and again once it changes. The
// pictures: a small one, and one of eight million empty runs (16 MiB, more
// than the emulated PC keeps in memory, so read from disk at every open).
TEST_F(PcxTest, APictureIsDecodedOnceWhileItsFileIsUnchanged) {
  std::vector<std::uint8_t> empty_runs = {0xC0, 0x00};
  while (empty_runs.size() < (16u << 20)) empty_runs.insert(empty_runs.end(), empty_runs.begin(), empty_runs.end());
  std::vector<std::uint8_t> more_runs = empty_runs;
  more_runs.insert(more_runs.end(), {0xC0, 0x00, 0xC4, 0x3B});  // a size of its own
  empty_runs.insert(empty_runs.end(), {0xC4, 0x3A});
  const struct {
    const char* what;
    std::vector<std::uint8_t> file, changed;
  } cases[] = {
      {"a small picture", pcx_file(pcx_header(0, 0, 3, 0), {1, 2, 3, 4}), pcx_file(pcx_header(0, 0, 3, 0), {4, 3, 2, 1})},
      {"eight million empty runs", pcx_file(pcx_header(0, 0, 3, 0), empty_runs),
       pcx_file(pcx_header(0, 0, 3, 0), more_runs)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    write_data_file("shown.pcx", c.file);
    const std::uint64_t before = gfx::pcx_decodes();
    const std::vector<std::uint8_t> first = load("data\\shown.pcx", 8);
    for (int retrace = 0; retrace < 3; ++retrace) EXPECT_EQ(load("data\\shown.pcx", 8), first);
    EXPECT_EQ(gfx::pcx_decodes() - before, 1u);
    write_data_file("shown.pcx", c.changed);
    const std::vector<std::uint8_t> second = load("data\\shown.pcx", 8);
    EXPECT_NE(second, first);
    EXPECT_EQ(load("data\\shown.pcx", 8), second);
    EXPECT_EQ(gfx::pcx_decodes() - before, 2u);
  }
}

// A block that holds a file's version already is not copied again (its
// caller writes it through the reload alone: a pixel changed behind its back
// stays so); any other version, none, another file, or the file changed
// gives the pixels whole, and a refusal leaves the block holding none.
TEST_F(PcxTest, AReloadCopiesOnlyWhatTheBlockDoesNotHoldAlready) {
  write_picture("a.pcx", patterned_picture(40, 30, 1));
  write_picture("b.pcx", patterned_picture(40, 30, 2));
  const std::vector<std::uint8_t> a = load("data\\a.pcx", 4 + 1200), b = load("data\\b.pcx", 4 + 1200);
  std::vector<std::uint8_t> block(4 + 1200);
  std::uint64_t held = 0;
  auto reload = [&](const char* name) { EXPECT_EQ(gfx::pcx_reload_picture(name, block.data(), 4 + 1200, held), 1u); };
  reload("data\\a.pcx");
  EXPECT_EQ(block, a);
  const std::uint64_t version = held;
  EXPECT_NE(version, 0u);
  block[100] ^= 0xFF;
  reload("data\\a.pcx");
  EXPECT_EQ(held, version);
  EXPECT_NE(block, a) << "held: not copied again";
  held = 0;
  reload("data\\a.pcx");
  EXPECT_EQ(block, a);
  reload("data\\b.pcx");
  EXPECT_EQ(block, b);
  reload("data\\a.pcx");
  EXPECT_EQ(block, a);
  write_picture("a.pcx", patterned_picture(40, 30, 3));
  reload("data\\a.pcx");
  EXPECT_NE(held, version);
  EXPECT_EQ(block, load("data\\a.pcx", 4 + 1200));
  expect_fatal([&] { gfx::pcx_reload_picture("data\\missing.pcx", block.data(), 4 + 1200, held); },
               "Could not open PCX(data\\missing.pcx)");
  EXPECT_EQ(held, 0u);
}

// Count bytes: 0xC0 writes nothing and skips its value; a run past the last
// pixel is cut there, also when it would run past the buffer; Xmin and Ymin
// other than 0 only set the size.
TEST_F(PcxTest, RunLengthCodingEdges) {
  struct Case {
    const char* what;
    std::int16_t xmin, ymin, xmax, ymax;
    std::vector<std::uint8_t> stream;
    std::vector<std::uint8_t> pixels;
  };
  const std::vector<Case> cases = {
      {"count 0 skips its value", 0, 0, 2, 0, {0xC0, 0x55, 0x01, 0xC0, 0xC0, 0x02, 0x03}, {0x01, 0x02, 0x03}},
      {"run past the last pixel", 0, 0, 1, 1, {0x09, 0xFF, 0x77}, {0x09, 0x77, 0x77, 0x77}},
      {"values of 0xC0 and above as runs", 0, 0, 3, 0, {0xC1, 0xC0, 0xC2, 0xFF, 0xC1, 0xC1}, {0xC0, 0xFF, 0xFF, 0xC1}},
      {"runs cross rows", 0, 0, 1, 2, {0xC3, 0x04, 0xC3, 0x05}, {4, 4, 4, 5, 5, 5}},
      {"Xmin and Ymin not 0", 10, -5, 13, -4, {0xC8, 0x21}, {0x21, 0x21, 0x21, 0x21, 0x21, 0x21, 0x21, 0x21}},
      {"a run of 40 in the last 63 pixels", 0, 0, 39, 0, {0xE8, 0x33}, std::vector<std::uint8_t>(40, 0x33)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_data_file("edge.pcx", pcx_file(pcx_header(c.xmin, c.ymin, c.xmax, c.ymax), c.stream));
    const auto capacity = static_cast<std::uint32_t>(4 + c.pixels.size());
    EXPECT_EQ(gfx::pcx_picture_size("data\\edge.pcx"), capacity);
    std::vector<std::uint8_t> picture = load("data\\edge.pcx", capacity);
    EXPECT_EQ(gfx::picture_width(picture.data()), c.xmax - c.xmin + 1);
    EXPECT_EQ(gfx::picture_height(picture.data()), c.ymax - c.ymin + 1);
    EXPECT_EQ(std::vector<std::uint8_t>(picture.begin() + 4, picture.end()), c.pixels);
  }
}

// Width or height 0: no pixel data is needed, and the size is stored.
TEST_F(PcxTest, EmptyPictureReadsNoPixels) {
  write_data_file("empty.pcx", pcx_header(5, 0, 4, 9));  // width 0, height 10, header only
  EXPECT_EQ(gfx::pcx_picture_size("data\\empty.pcx"), 4u);
  std::vector<std::uint8_t> picture = load("data\\empty.pcx", 4);
  EXPECT_EQ(gfx::picture_width(picture.data()), 0);
  EXPECT_EQ(gfx::picture_height(picture.data()), 10);
}

TEST_F(PcxTest, PaletteIsShiftedToDacValues) {
  Palette8 palette8{};
  for (std::size_t i = 0; i < 256; ++i) palette8[i] = static_cast<std::uint8_t>(i);
  palette8[256] = 255;
  palette8[767] = 3;
  write_data_file("pal.pcx", pcx_file(pcx_header(0, 0, 0, 0), {0x00}, palette8));
  Palette palette{};
  gfx::pcx_load_palette("data\\pal.pcx", palette);
  for (std::size_t i = 0; i < 256; ++i) EXPECT_EQ(palette[i], i >> 2) << i;
  EXPECT_EQ(palette[3], 0);
  EXPECT_EQ(palette[4], 1);
  EXPECT_EQ(palette[255], 63);
  EXPECT_EQ(palette[256], 63);
  EXPECT_EQ(palette[767], 0);
}

// The palette is found from the end of the file, whatever comes before it.
TEST_F(PcxTest, PaletteIsTakenFromTheEnd) {
  Palette8 palette8{};
  palette8.fill(200);
  std::vector<std::uint8_t> file = pcx_file(pcx_header(0, 0, 0, 0), std::vector<std::uint8_t>(3000, 12), palette8);
  write_data_file("pal.pcx", file);
  Palette palette{};
  gfx::pcx_load_palette("data\\pal.pcx", palette);
  for (std::uint8_t v : palette) EXPECT_EQ(v, 50);
}

// Each refusal ends the program with its message naming the file as the
// program gave it, writes nothing outside the buffer, and never hangs.
TEST_F(PcxTest, PictureRefusalsNameTheFile) {
  auto with_stream = [](std::vector<std::uint8_t> file, std::initializer_list<std::uint8_t> stream) {
    file.insert(file.end(), stream);
    return file;
  };
  std::vector<std::uint8_t> full_block_ending_in_count = pcx_header(0, 0, 99, 99);
  full_block_ending_in_count.insert(full_block_ending_in_count.end(), 4095, 0x01);
  full_block_ending_in_count.push_back(0xC5);
  struct Case {
    const char* what;
    std::vector<std::uint8_t> file;
    const char* message;  // %s stands for the name
    bool in_header;       // pcx_picture_size refuses it too
  };
  const std::vector<Case> cases = {
      {"4 bits per pixel", pcx_file(pcx_header(0, 0, 0, 0, 4), {0x07}), "Number of colors differs from 256(%s)", true},
      {"16 bits per pixel", pcx_file(pcx_header(0, 0, 0, 0, 16), {0x07, 0x07}), "Number of colors differs from 256(%s)",
       true},
      {"header cut short", std::vector<std::uint8_t>(100, 0), "PCX header incomplete(%s)", true},
      {"width negative", pcx_file(pcx_header(10, 0, 8, 0), {}), "Picture size negative in PCX(%s)", true},
      {"height negative", pcx_file(pcx_header(0, 0, 0, -2), {}), "Picture size negative in PCX(%s)", true},
      {"wider than 320", pcx_file(pcx_header(0, 0, 320, 0), {}), "Picture larger than 320x200 in PCX(%s)", true},
      {"taller than 200", pcx_file(pcx_header(-1, -1, 0, 199), {}), "Picture larger than 320x200 in PCX(%s)", true},
      {"65536 x 65536", pcx_file(pcx_header(-32768, -32768, 32767, 32767), {}),
       "Picture larger than 320x200 in PCX(%s)", true},
      {"no pixel data", pcx_header(0, 0, 9, 9), "Pixel data incomplete in PCX(%s)", false},
      {"pixels cut short", with_stream(pcx_header(0, 0, 9, 0), {0x01, 0xC3, 0x02}), "Pixel data incomplete in PCX(%s)",
       false},
      {"last byte a count byte", with_stream(pcx_header(0, 0, 9, 0), {0x01, 0x02, 0xC8}),
       "Pixel data incomplete in PCX(%s)", false},
      {"one full block ending in a count byte, then the end", full_block_ending_in_count,
       "Pixel data incomplete in PCX(%s)", false},
  };
  constexpr std::uint32_t kCapacity = 4 + 100 * 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write_data_file("bad.pcx", c.file);
    char message[128];
    std::snprintf(message, sizeof message, c.message, "data\\Bad.pcx");
    std::vector<std::uint8_t> block(kCapacity + 2 * kGuard, kGuardByte);
    expect_fatal([&] { gfx::pcx_load_picture("data\\Bad.pcx", block.data() + kGuard, kCapacity); }, message);
    expect_guards(block, kCapacity);
    if (c.in_header) expect_fatal([&] { gfx::pcx_picture_size("data\\Bad.pcx"); }, message);
  }
}

TEST_F(PcxTest, PictureWithMorePixelsThanItsBufferIsRefused) {
  write_picture("big.pcx", patterned_picture(100, 100, 0));
  for (std::uint32_t capacity : {4u + 9999u, 3u, 0u}) {
    SCOPED_TRACE(capacity);
    std::vector<std::uint8_t> block(capacity + 2 * kGuard, kGuardByte);
    expect_fatal([&] { gfx::pcx_load_picture("data\\big.pcx", block.data() + kGuard, capacity); },
                 "Picture larger than its buffer in PCX(data\\big.pcx)");
    expect_guards(block, capacity);
  }
}

TEST_F(PcxTest, MissingFileIsRefusedByEveryOperation) {
  std::vector<std::uint8_t> buffer(100);
  Palette palette{};
  const std::vector<std::function<void()>> operations = {
      [] { gfx::pcx_picture_size("data\\missing.pcx"); },
      [&] { gfx::pcx_load_picture("data\\missing.pcx", buffer.data(), 100); },
      [&] { gfx::pcx_load_palette("data\\missing.pcx", palette); },
  };
  for (const auto& operation : operations) expect_fatal(operation, "Could not open PCX(data\\missing.pcx)");
}

TEST_F(PcxTest, PaletteRefusals) {
  Palette palette{};
  std::vector<std::uint8_t> bad_marker = pcx_file(pcx_header(0, 0, 0, 0), {0x07});
  bad_marker[bad_marker.size() - 769] = 11;
  write_data_file("marker.pcx", bad_marker);
  expect_fatal([&] { gfx::pcx_load_palette("data\\marker.pcx", palette); },
               "Palette not found in PCX(data\\marker.pcx)");
  write_data_file("short.pcx", std::vector<std::uint8_t>(768, 12));
  expect_fatal([&] { gfx::pcx_load_palette("data\\short.pcx", palette); },
               "PCX too short for a palette(data\\short.pcx)");
}

}  // namespace
}  // namespace gfx_test
