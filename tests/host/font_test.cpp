// The console font, code page 437, and frames as pictures.
#include <zlib.h>

#include <fstream>

#include "host/code_page_437.h"
#include "host/frame_image.h"
#include "platform/vga.h"
#include "tests/host/host_fixture.h"

namespace host_test {
namespace {

class Font : public HostTest {};

bool blank(const std::array<std::uint8_t, 16>& glyph) {
  for (auto row : glyph)
    if (row) return false;
  return true;
}

TEST(CodePage437, GraphicSymbolsLettersAndLines) {
  struct Case {
    std::uint8_t byte;
    char32_t code_point;
  } cases[] = {{0x00, 0x20},   {0x01, 0x263A}, {0x1F, 0x25BC}, {0x41, 'A'},    {0x7F, 0x2302},
               {0x84, 0x00E4}, {0x94, 0x00F6}, {0x8E, 0x00C4}, {0x99, 0x00D6}, {0xC4, 0x2500},
               {0xDB, 0x2588}, {0xE1, 0x00DF}, {0xFE, 0x25A0}, {0xFF, 0x00A0}};
  for (const auto& c : cases) EXPECT_EQ(host::cp437_to_unicode(c.byte), c.code_point) << int(c.byte);
}

TEST_F(Font, DebianFontCoversCodePage437) {
  const auto& g = font().glyphs;
  for (int c = 1; c < 0xFF; ++c) {
    if (c == 0x20) continue;
    EXPECT_FALSE(blank(g[static_cast<std::size_t>(c)])) << "byte " << c;
  }
  EXPECT_TRUE(blank(g[0x20]));
  EXPECT_TRUE(blank(g[0x00]));
  // The scroller's letters are their own glyphs, not plain vowels.
  EXPECT_NE(g[0x94], g['o']);
  EXPECT_NE(g[0x84], g['a']);
  for (auto row : g[0xDB]) EXPECT_EQ(row, 0xFF);  // the full block
}

// A PSF2 font of two glyphs: glyph 0 for "ä" (UTF-8), glyph 1 for "A" and
// "Z", with a combining sequence that must not be taken as a character.
std::string tiny_psf2() {
  std::string d = "\x72\xB5\x4A\x86";
  auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) d += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  u32(0), u32(32), u32(1), u32(2), u32(16), u32(16), u32(8);  // version, header, flags, glyphs, bytes, h, w
  for (int i = 0; i < 16; ++i) d += static_cast<char>(0x81);
  for (int i = 0; i < 16; ++i) d += static_cast<char>(i);
  d += "\xC3\xA4\xFF";
  d += "AZ\xFE" "B\xCC\x88\xFF";
  return d;
}

TEST_F(Font, ReadsPsf2AndGzipAndMapsThroughItsTable) {
  const std::string data = tiny_psf2();
  std::ofstream(file("tiny.psf"), std::ios::binary) << data;
  gzFile gz = gzopen(file("tiny.psf.gz").c_str(), "wb");
  gzwrite(gz, data.data(), static_cast<unsigned>(data.size()));
  gzclose(gz);
  for (const char* name : {"tiny.psf", "tiny.psf.gz"}) {
    host::ConsoleFont f;
    std::string error;
    ASSERT_TRUE(host::load_console_font(file(name), f, error)) << error;
    EXPECT_EQ(f.glyphs[0x84][5], 0x81) << name;  // ä
    EXPECT_EQ(f.glyphs['A'][5], 5) << name;
    EXPECT_EQ(f.glyphs['Z'][5], 5) << name;
    EXPECT_TRUE(blank(f.glyphs['B'])) << name;  // only in a combining sequence
  }
}

TEST_F(Font, RefusesWhatIsNotAnEightBySixteenFontWithItsName) {
  std::string psf2 = tiny_psf2();
  std::string wide = psf2;
  wide[28] = 9;  // 9 dots wide
  std::string cut = psf2.substr(0, 40);
  std::string psf1_no_table = std::string("\x36\x04\x00\x10", 4) + std::string(256 * 16, '\0');
  struct Case {
    const char* name;
    std::string bytes;
    const char* says;
  } cases[] = {{"text.psf", "hello, not a font", "not a PSF"},
               {"wide.psf", wide, "9 x 16"},
               {"cut.psf", cut, "ends inside"},
               {"notable.psf", psf1_no_table, "no Unicode table"}};
  for (const auto& c : cases) {
    std::ofstream(file(c.name), std::ios::binary) << c.bytes;
    host::ConsoleFont f;
    std::string error;
    EXPECT_FALSE(host::load_console_font(file(c.name), f, error)) << c.name;
    EXPECT_NE(error.find(file(c.name).string()), std::string::npos) << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
  host::ConsoleFont f;
  std::string error;
  EXPECT_FALSE(host::load_console_font(file("missing.psf.gz"), f, error));
  EXPECT_NE(error.find("missing.psf.gz"), std::string::npos);
}

class FrameImage : public HostTest {
 protected:
  std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(64000, 0);
  std::vector<std::uint8_t> cells = std::vector<std::uint8_t>(4000, 0);
  std::array<std::uint8_t, 768> dac = platform::default_palette_text();
  platform::Frame frame(std::uint8_t mode, std::uint64_t number = 0) {
    return {0, number, mode, pixels.data(), cells.data(), dac.data(), 24, 79};
  }
  static const std::uint8_t* at(const host::RgbImage& image, int x, int y) {
    return &image.rgb[(static_cast<std::size_t>(y) * image.width + x) * 3];
  }
};

TEST_F(FrameImage, Mode13PixelsThroughTheDac) {
  dac[3 * 7 + 0] = 63, dac[3 * 7 + 1] = 32, dac[3 * 7 + 2] = 1;
  pixels[199 * 320 + 319] = 7;
  auto image = host::frame_image(frame(0x13), font());
  ASSERT_EQ(image.width, 320);
  ASSERT_EQ(image.height, 200);
  const std::uint8_t* p = at(image, 319, 199);
  EXPECT_EQ(p[0], 255);
  EXPECT_EQ(p[1], 130);
  EXPECT_EQ(p[2], 4);
  EXPECT_EQ(at(image, 0, 0)[0], host::dac_to_8bit(dac[0]));
}

TEST_F(FrameImage, TextCellsNineDotsWideWithColoursBlinkAndCursor) {
  cells[0] = 0xDB, cells[1] = 0x1E;      // full block, yellow on blue: eighth dot into the ninth
  cells[2] = 0xC4, cells[3] = 0x07;      // line: the same
  cells[4] = 0xB2, cells[5] = 0x07;      // shade: not a line character, ninth dot blank
  cells[6] = 0xDB, cells[7] = 0x8F;      // blinking
  cells[2 * (24 * 80 + 79) + 1] = 0x07;  // the cursor takes its cell's colour
  auto on = host::frame_image(frame(3, 0), font());
  auto off = host::frame_image(frame(3, 16), font());
  ASSERT_EQ(on.width, 720);
  ASSERT_EQ(on.height, 400);
  const std::uint8_t yellow[3] = {255, 255, 85}, blue[3] = {0, 0, 170}, grey[3] = {170, 170, 170};
  EXPECT_TRUE(std::equal(yellow, yellow + 3, at(on, 0, 5)));
  EXPECT_TRUE(std::equal(yellow, yellow + 3, at(on, 8, 5)));  // ninth column of the block
  int line_row = -1;
  for (int y = 0; y < 16 && line_row < 0; ++y)
    if (at(on, 9 + 7, y)[0]) line_row = y;
  ASSERT_GE(line_row, 0);
  EXPECT_TRUE(std::equal(grey, grey + 3, at(on, 9 + 8, line_row)));
  for (int y = 0; y < 16; ++y) EXPECT_EQ(at(on, 18 + 8, y)[0], 0) << y;
  cells[0] = 'A';
  EXPECT_TRUE(std::equal(blue, blue + 3, at(host::frame_image(frame(3, 0), font()), 8, 5)));
  EXPECT_EQ(at(on, 27, 5)[0], 255);   // blinking block shown...
  EXPECT_EQ(at(off, 27, 5)[0], 0);    // ...and hidden
  // The cursor (bottom right) on lines 13 and 14 of its cell, on for 8 frames and off for 8.
  EXPECT_EQ(at(on, 719, 24 * 16 + 13)[0], 170);
  EXPECT_EQ(at(on, 719, 24 * 16 + 12)[0], 0);
  EXPECT_EQ(at(host::frame_image(frame(3, 8), font()), 719, 24 * 16 + 13)[0], 0);
  // A text colour follows its DAC entry (colour 6 is entry 0x14).
  dac[3 * 0x14] = 63;
  cells[1] = 0x06;
  EXPECT_EQ(at(host::frame_image(frame(3, 0), font()), 0, 5)[0], 255);
}

}  // namespace
}  // namespace host_test
