#pragma once
// A fresh emulated PC whose current directory is a temporary folder, with
// helpers that write PCX files into its "data" folder: whole pictures through
// the tools' PCX writer, or hand-made headers and pixel streams for the cases
// a writer would never produce.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/machine.h"
#include "platform/vga.h"
#include "player/player.h"
#include "tests/support/temp_folder.h"
#include "tools/writers/pcx_writer.h"

namespace gfx_test {

using TempDir = test_support::TempFolder;

using Palette8 = std::array<std::uint8_t, 768>;

// A picture as a test writes it: size, pixels and 8-bit palette.
struct TestPicture {
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::vector<std::uint8_t> pixels;
  Palette8 palette8{};
};

// Pixels that exercise the run-length coding: stripes of runs of many
// lengths, values of 0xC0 and above among them, and single pixels.
inline TestPicture patterned_picture(std::uint16_t width, std::uint16_t height, std::uint8_t seed) {
  TestPicture p{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height), {}};
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x)
      p.pixels[y * width + x] =
          static_cast<std::uint8_t>(((y % 7 == 0) ? (x * 37 + y) : ((x / (1 + y % 70)) * 29 + y * 3)) + seed);
  for (std::size_t i = 0; i < p.palette8.size(); ++i) p.palette8[i] = static_cast<std::uint8_t>(i * 7 + seed);
  return p;
}

inline platform::MachineConfig machine_in(const std::filesystem::path& root) {
  platform::MachineConfig config;
  config.card = false;
  config.echo_console = false;
  config.data_root = root;
  return config;
}

// The 128-byte header with the fields the reader looks at.
inline std::vector<std::uint8_t> pcx_header(std::int16_t xmin, std::int16_t ymin, std::int16_t xmax,
                                            std::int16_t ymax, std::uint8_t bits = 8) {
  std::vector<std::uint8_t> h(128, 0);
  h[0] = 10;
  h[1] = 5;
  h[2] = 1;
  h[3] = bits;
  auto put = [&](int at, std::int16_t v) {
    h[at] = static_cast<std::uint8_t>(v);
    h[at + 1] = static_cast<std::uint8_t>(static_cast<std::uint16_t>(v) >> 8);
  };
  put(4, xmin);
  put(6, ymin);
  put(8, xmax);
  put(10, ymax);
  h[65] = 1;
  put(66, static_cast<std::int16_t>(xmax - xmin + 1));
  return h;
}

// Header, pixel stream as given, then the palette block.
inline std::vector<std::uint8_t> pcx_file(const std::vector<std::uint8_t>& header,
                                          const std::vector<std::uint8_t>& stream, const Palette8& palette8 = {}) {
  std::vector<std::uint8_t> file = header;
  file.insert(file.end(), stream.begin(), stream.end());
  file.push_back(12);
  file.insert(file.end(), palette8.begin(), palette8.end());
  return file;
}

class GfxTest : public ::testing::Test {
 protected:
  GfxTest() {
    player::player_reset_state();
    std::filesystem::create_directory(dir.path() / "data");
  }

  // Writes data/<name> (lower-case host name; the program names it
  // "data\\<NAME>").
  void write_data_file(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(dir.path() / "data" / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  void write_picture(const std::string& name, const TestPicture& p) {
    std::string error;
    ASSERT_TRUE(tools::pcx_write_file(dir.path() / "data" / name, p.width, p.height, p.pixels.data(), p.palette8,
                                      error))
        << error;
  }

  // Runs `action` and expects the program to end through the fatal-error
  // routine with exactly `message`, in text mode, with status 1.
  void expect_fatal(const std::function<void()>& action, const std::string& message) {
    std::size_t before = machine.console().output().size();
    try {
      action();
      ADD_FAILURE() << "no fatal error; expected \"" << message << "\"";
    } catch (const platform::ProgramExit& e) {
      EXPECT_EQ(e.status, 1);
      EXPECT_EQ(machine.console().output().substr(before), message);
      EXPECT_EQ(machine.vga().mode(), 3);
    }
  }

  TempDir dir;
  platform::Machine machine{machine_in(dir.path())};
};

}  // namespace gfx_test
