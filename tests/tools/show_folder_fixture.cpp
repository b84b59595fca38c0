/*
 * Builds what the show tests run on: copied show folders, generated songs and pictures, and the
 * raw bytes read back to check them. The folder copy lands inside the scratch folder that the test
 * object holds, while the free functions take full paths and keep no state between calls. A
 * generated song goes from song_without_syncs through write_module, which turns it into bytes, to
 * write_bytes.
 */
#include "tests/tools/show_folder_fixture.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include "host/frame_image.h"
#include "host/files/png_file.h"
#include "tests/support/tool_process.h"

namespace show_test {

namespace fs = std::filesystem;

// The copy does not overwrite, so using the same name twice in one test throws at the first file
// already there.
fs::path ShowFolderTest::copy_default_data(const std::string& name) const {
  const fs::path to = dir_ / name;
  fs::copy(tool_process::default_data_dir(), to, fs::copy_options::recursive);
  return to;
}

tools::Module song_without_syncs(std::uint32_t orders, std::uint32_t rows) {
  using namespace tools;
  Module m;
  m.channels = 2;
  m.speed = 6;
  m.instruments.push_back(Instrument::single(Sample::square8(256, 32)));
  m.orders.clear();
  for (std::uint32_t i = 0; i < orders; ++i) {
    // Channels alternate and the note climbs a semitone a pattern, back to C-4 after twelve.
    Pattern p{rows};
    p.put(0, {.channel = static_cast<std::uint8_t>(i % 2), .note = static_cast<std::uint8_t>(note("C-4") + i % 12),
              .instrument = 1});
    m.patterns.push_back(p);
    m.orders.push_back(static_cast<std::uint8_t>(i));
  }
  return m;
}

void write_bytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void write_module(const fs::path& path, const tools::Module& m) { write_bytes(path, m.build()); }

// A file that cannot be opened gives an empty vector, not an error.
std::vector<std::uint8_t> read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

host::RgbImage synthetic_photo(int width, int height, unsigned seed) {
  host::RgbImage p;
  p.width = width;
  p.height = height;
  p.rgb.resize(static_cast<std::size_t>(width) * height * 3);
  std::uint32_t noise = 2463534242u + seed * 7919u;
  const double phase = seed * 0.7;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const double u = static_cast<double>(x) / width, v = static_cast<double>(y) / height;
      noise ^= noise << 13;
      noise ^= noise >> 17;
      noise ^= noise << 5;
      // The cast to int comes before the subtraction, which would wrap if unsigned. Grain runs
      // from -4 to 4 and is shared by the three channels, so it changes brightness more than hue.
      const double grain = static_cast<int>(noise % 9) - 4;
      const double channel[3] = {
          127.5 + 120 * std::sin(6.28 * u + phase),
          127.5 + 120 * std::sin(6.28 * (u * 0.5 + v) + 2 * phase),
          127.5 + 120 * std::cos(6.28 * v * (1 + seed % 3) + phase),
      };
      for (int c = 0; c < 3; ++c)
        p.rgb[(static_cast<std::size_t>(y) * width + x) * 3 + c] =
            static_cast<std::uint8_t>(std::clamp(channel[c] + grain, 0.0, 255.0));
    }
  return p;
}

void write_png(const fs::path& path, const host::RgbImage& picture) {
  host::RgbImage image;
  image.width = picture.width;
  image.height = picture.height;
  image.rgb = picture.rgb;
  std::string error;
  ASSERT_TRUE(host::write_png(path, image, error)) << error;
}

std::array<std::uint8_t, 768> pcx_palette(const std::vector<std::uint8_t>& file) {
  std::array<std::uint8_t, 768> p{};
  // A PCX palette is the last 768 bytes, marked by 0x0C just before them; the size test must come
  // first to keep the index in range.
  if (file.size() >= 769 && file[file.size() - 769] == 0x0C) std::copy(file.end() - 768, file.end(), p.begin());
  return p;
}

}  // namespace show_test
