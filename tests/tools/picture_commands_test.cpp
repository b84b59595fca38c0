// vrede-tool's pcx2png and png2pcx, run as a user runs them: a picture goes
// there and back with the same pixels, a PNG whose header is beyond the
// show's screen or whose chunks claim more than the file holds is refused
// without making anything for it, and a file of another kind is named as
// what it is.
#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/temp_folder.h"
#include "tests/support/tool_process.h"
#include "tools/writers/pcx_writer.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

using tool_process::file_bytes;

std::string be32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

// A PNG chunk with its CRC; `length` is what the chunk says it holds.
std::string chunk(const std::string& type, const std::string& data, std::uint32_t length) {
  const std::string body = type + data;
  return be32(length) + body + be32(static_cast<std::uint32_t>(
                                   crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

const std::string kSignature = "\x89PNG\r\n\x1a\n"s;

std::string ihdr(std::uint32_t width, std::uint32_t height) {
  return chunk("IHDR", be32(width) + be32(height) + "\x08\x03\x00\x00\x00"s, 13);
}

class PictureCommands : public ::testing::Test {
 protected:
  // Runs vrede-tool with `args`; what it printed on both streams and its status.
  tool_process::CommandRun tool(const std::string& args) {
    return tool_process::run_shell(tool_process::program("vrede-tool") + " " + args + " 2>&1");
  }
  const test_support::TempFolder folder{"vrede-pictures"};
  const fs::path& dir = folder.path();
};

TEST_F(PictureCommands, APictureGoesToPngAndBackWithItsPixels) {
  std::vector<std::uint8_t> pixels(37 * 11);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i % 7 ? 0xC3 : i);
  std::array<std::uint8_t, 768> palette{};
  for (std::size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<std::uint8_t>(i * 4 % 256 & 0xFC);
  std::string error;
  ASSERT_TRUE(tools::pcx_write_file(dir / "a.pcx", 37, 11, pixels.data(), palette, error)) << error;
  const fs::path a = dir / "a.pcx", png = dir / "a.png", b = dir / "b.pcx";
  auto r = tool("pcx2png " + a.string() + " " + png.string());
  ASSERT_EQ(r.status, 0) << r.out;
  r = tool("png2pcx " + png.string() + " " + b.string());
  ASSERT_EQ(r.status, 0) << r.out;
  // The same pixels; the palette as the show shows it, 6 bits a component.
  const std::string before = file_bytes(a), after = file_bytes(b);
  ASSERT_EQ(after.size(), before.size());
  const std::size_t palette_at = before.size() - 768;
  EXPECT_EQ(after.substr(0, palette_at), before.substr(0, palette_at));
  for (std::size_t i = palette_at; i < before.size(); ++i)
    ASSERT_EQ(static_cast<std::uint8_t>(after[i]) >> 2, static_cast<std::uint8_t>(before[i]) >> 2) << i;
}

TEST_F(PictureCommands, PngsBeyondTheScreenOrItsOwnBytesAreRefused) {
  const std::string rest =
      chunk("PLTE", std::string(6, '\0'), 6) + chunk("IDAT", "\x78\x9c\x03\x00"s, 4) + chunk("IEND", "", 0);
  const struct {
    const char* name;
    std::string bytes;
    const char* says;
    const char* options = "";
  } cases[] = {
      {"huge.png", kSignature + ihdr(65535, 65535) + rest,
       "65535 x 65535 is larger than the show's 320 x 200 screen; --fit scales it to the screen"},
      {"wide.png", kSignature + ihdr(321, 200) + rest,
       "321 x 200 is larger than the show's 320 x 200 screen; --fit scales it to the screen"},
      // A text chunk claiming 2 GiB in a 41-byte file, with and without --fit.
      {"text.png", kSignature + ihdr(8, 4) + be32(0x7FFFFFFF) + "tEXt",
       "the file ends early (a chunk of the PNG says it holds more than the file has)"},
      {"text.png", kSignature + ihdr(8, 4) + be32(0x7FFFFFFF) + "tEXt",
       "the file ends early (a chunk of the PNG says it holds more than the file has)", "--fit "},
      // --fit scales large pictures down as they are decoded, up to 256
      // million pixels: beyond that a picture would take minutes.
      {"photo.png", kSignature + ihdr(30000, 30000) + rest,
       "30000 x 30000 is larger than the largest picture read (256 million pixels, 65535 on a side)", "--fit "},
      // Neither a picture nor a PCX.
      {"notes.txt", "just some words", "not a picture of a kind read here (PNG, JPEG, WebP, GIF, BMP, TIFF, SVG or HEIF)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path in = dir / c.name, out = dir / "out.pcx";
    std::ofstream(in, std::ios::binary) << c.bytes;
    const auto r = tool("png2pcx " + std::string(c.options) + in.string() + " " + out.string());
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.out, "vrede-tool: " + in.string() + ": " + c.says + "\n");
    EXPECT_FALSE(fs::exists(out));
  }
}

TEST_F(PictureCommands, Pcx2PngSaysWhatAFileThatIsNoPcxIs) {
  const fs::path jpeg = dir / "photo.jpg", text = dir / "notes.txt", png = dir / "out.png";
  tool_process::run_shell("convert -size 16x8 gradient:red-blue " + jpeg.string());
  std::ofstream(text, std::ios::binary) << "just some words";
  const struct {
    fs::path in;
    std::string says;
  } cases[] = {
      {jpeg, "a JPEG picture, not a show picture (PCX); vrede-tool png2pcx makes one of it"},
      {text, "not a PCX picture (a PCX file starts with the byte 10)"},
  };
  for (const auto& c : cases) {
    const auto r = tool("pcx2png " + c.in.string() + " " + png.string());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "vrede-tool: " + c.in.string() + ": " + c.says + "\n");
    EXPECT_FALSE(fs::exists(png));
  }
}

}  // namespace
