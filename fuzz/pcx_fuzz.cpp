// Any bytes as a show picture: the three reader operations, as the show and
// pcx2png call them, on a fresh emulated PC whose data folder holds the file.
// A refusal ends the emulated program, which is the reader's one way out.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "gfx/palette.h"
#include "gfx/pcx.h"
#include "gfx/screen.h"
#include "platform/machine.h"
#include "tests/support/temp_folder.h"

namespace {

const std::filesystem::path& folder() {
  // Removed when the fuzzer exits normally; a crash leaves it beside the
  // input that crashed, which the fuzzer writes itself.
  static const test_support::TempFolder folder{"vrede-fuzz-pcx"};
  return folder.path();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  {
    std::FILE* file = std::fopen((folder() / "p.pcx").c_str(), "wb");
    if (!file || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) std::abort();
  }
  platform::MachineConfig config;
  config.card = false;
  config.echo_console = false;
  config.data_root = folder();
  platform::Machine machine{config};
  try {
    const std::uint32_t bytes = gfx::pcx_picture_size("p.pcx");
    std::vector<std::uint8_t> picture(bytes);
    gfx::pcx_load_picture("p.pcx", picture.data(), bytes);
    // Decoded again into the same picture, as the show does at each
    // retrace (the reader then compares instead of decoding), and once more
    // after a pixel changed: each time the same pixels.
    const std::vector<std::uint8_t> first = picture;
    gfx::pcx_load_picture("p.pcx", picture.data(), bytes);
    if (picture != first) std::abort();
    if (bytes > gfx::kPictureHeaderBytes) {
      picture[bytes - 1] ^= 0xFF;
      gfx::pcx_load_picture("p.pcx", picture.data(), bytes);
      if (picture != first) std::abort();
    }
    gfx::Palette palette{};
    gfx::pcx_load_palette("p.pcx", palette);
  } catch (const platform::ProgramExit&) {
  }
  return 0;
}
