// `pcx2png` and `png2pcx`: the show's pictures to PNG and back, through the
// show's own PCX reader and the tools' PCX writer.
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "gfx/pcx.h"
#include "platform/console.h"
#include "platform/machine.h"
#include "tools/writers/pcx_writer.h"
#include "host/files/png_file.h"
#include "tools/show/background_colour.h"
#include "tools/show/picture_fit.h"
#include "tools/show/picture_quantise.h"
#include "tools/show/picture_source.h"
#include "tools/vrede-tool/commands.h"

namespace tools {

namespace {

// A 6-bit DAC value as an 8-bit component: 0 stays 0, 63 becomes 255, and
// shifting right by 2 gives the DAC value back.
std::uint8_t dac_to_8bit(std::uint8_t v) { return static_cast<std::uint8_t>(v << 2 | v >> 4); }

// A file that does not start as a PCX picture (its first byte is 10) is
// refused with what it is, before the show's reader, whose message would
// only be about a palette.
void refuse_other_kinds(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return;  // the show's reader says why
  const int first = std::fgetc(file);
  std::fclose(file);
  if (first == 0x0A) return;
  const std::string kind = tools::picture_kind(path);
  if (!kind.empty())
    throw std::runtime_error(path + (kind == "SVG" ? ": an " : ": a ") + kind +
                             " picture, not a show picture (PCX); vrede-tool png2pcx makes one of it");
  throw std::runtime_error(path + ": not a PCX picture (a PCX file starts with the byte 10)");
}

// Reads a show picture exactly as the show does: the reader runs on a fresh
// emulated PC whose current directory is the file's folder, and a refusal
// comes back as the message the show would print.
host::PaletteImage read_show_picture(const std::string& path) {
  refuse_other_kinds(path);
  const std::filesystem::path input = std::filesystem::absolute(path);
  platform::MachineConfig config;
  config.card = false;
  config.echo_console = false;
  config.data_root = input.parent_path();
  platform::Machine machine{config};
  const std::string name = input.filename().string();

  host::PaletteImage image;
  std::vector<std::uint8_t> picture;
  gfx::Palette palette{};
  try {
    const std::uint32_t size = gfx::pcx_picture_size(name.c_str());
    picture.resize(size);
    gfx::pcx_load_picture(name.c_str(), picture.data(), size);
    gfx::pcx_load_palette(name.c_str(), palette);
  } catch (const platform::ProgramExit&) {
    throw std::runtime_error(path + ": " + machine.console().output());
  }
  image.width = gfx::picture_width(picture.data());
  image.height = gfx::picture_height(picture.data());
  const std::uint8_t* pixels = gfx::picture_pixels(picture.data());
  image.pixels.assign(pixels, pixels + static_cast<std::size_t>(image.width) * image.height);
  for (std::size_t i = 0; i < palette.size(); ++i) image.palette8[i] = dac_to_8bit(palette[i]);
  image.colours = 256;
  return image;
}

void write_pcx(const std::string& output, std::uint32_t width, std::uint32_t height,
               const std::vector<std::uint8_t>& pixels, const tools::Palette8& palette) {
  std::string error;
  if (!tools::pcx_write_file(output, static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height),
                             pixels.data(), palette, error))
    throw std::runtime_error(error);
}

}  // namespace

void pcx_to_png(const ConvertOptions& o) {
  check_output_name(o.output, ".png", "a PNG picture's");
  const host::PaletteImage image = read_show_picture(o.input);
  std::string error;
  if (!host::write_palette_png(o.output, image, error)) throw std::runtime_error(error);
}

void png_to_pcx(const ConvertOptions& o) {
  check_output_name(o.output, ".pcx", "a show picture's");
  std::string error;
  // A picture the show can take as it stands keeps its indices and palette
  // (unless it has transparent parts, which are flattened).
  if (!o.fit && o.palette_of.empty() && !tools::picture_has_alpha(o.input)) {
    host::PaletteImage image;
    if (host::read_palette_png(o.input, image, error, {320, 200, "the show's 320 x 200 screen"})) {
      write_pcx(o.output, image.width, image.height, image.pixels, image.palette8);
      return;
    }
  }
  // Any other: reduced to 256 colours. Without --fit it must fit the screen
  // as it is; a larger one is refused from its header, before its pixels
  // are decoded.
  const tools::BackgroundColour background = tools::parse_background_colour(o.background).value_or(tools::kBlack);
  host::RgbImage picture;
  const host::PngSizeLimit screen{tools::kScreenWidth, tools::kScreenHeight,
                                  "the show's 320 x 200 screen; --fit scales it to the screen"};
  const bool read = o.fit ? tools::read_fitted_picture(o.input, picture, error, background)
                          : tools::read_picture(o.input, picture, error, screen, background);
  if (!read) throw std::runtime_error(error);
  tools::Palette8 palette;
  if (!o.palette_of.empty()) {
    palette = read_show_picture(o.palette_of).palette8;
  } else if (!tools::build_shared_palette({picture}, palette, error)) {
    throw std::runtime_error(o.input + ": " + error);
  }
  std::vector<std::uint8_t> pixels;
  if (!tools::remap_picture(picture, palette, !o.no_dither, pixels, error))
    throw std::runtime_error(o.input + ": " + error);
  write_pcx(o.output, static_cast<std::uint32_t>(picture.width), static_cast<std::uint32_t>(picture.height), pixels,
            palette);
}

}  // namespace tools
