// Any bytes as a picture for png2pcx: the palette PNG reader, from a file as the tool
// reads it. It refuses or gives a picture whose pixels and palette agree with
// its size.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "host/files/png_file.h"
#include "tests/support/temp_folder.h"

namespace {

const std::filesystem::path& file_path() {
  // Removed when the fuzzer exits normally; a crash leaves it beside the
  // input that crashed, which the fuzzer writes itself.
  static const test_support::TempFolder folder{"vrede-fuzz-png"};
  static const std::filesystem::path path = folder.path() / "p.png";
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  {
    std::FILE* file = std::fopen(file_path().c_str(), "wb");
    if (!file || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) std::abort();
  }
  host::PaletteImage image;
  std::string error;
  if (host::read_palette_png(file_path(), image, error, {320, 200, "the show's 320 x 200 screen"})) {
    if (image.width > 320 || image.height > 200) std::abort();
    if (image.pixels.size() != static_cast<std::size_t>(image.width) * image.height) std::abort();
    if (image.colours > 256) std::abort();
  } else if (error.empty()) {
    std::abort();
  }
  return 0;
}
