// PNG reading and writing of palette images with libpng.
#include "tools/writers/png_image.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "host/files/pending_file.h"

namespace tools {

namespace {

// Moves palette images between memory and PNG files through libpng. A read checks the signature,
// decodes into a DecodedPng and then either takes over the file's own indices and palette or
// builds a palette from RGB triples. A write checks the sizes, settles the palette length, encodes
// to a temporary path and commits it only once the file has closed without error. In both
// directions the public function owns the stdio file and the buffers, while the libpng calls sit
// in a helper that an error can leave by a long jump.
constexpr std::uint32_t kLargestSide = 65535;

// libpng reports errors through this callback and a long jump back to the
// setjmp of the function that called it; the message is kept for the caller.
struct PngErrors {
  // Longer messages are cut to 255 characters plus the terminator by snprintf.
  char message[256] = "";
};

void on_png_error(png_structp png, png_const_charp message) {
  auto* errors = static_cast<PngErrors*>(png_get_error_ptr(png));
  std::snprintf(errors->message, sizeof errors->message, "%s", message);
  // libpng does not expect its error handler to return, so the text has to be copied before this
  // jump.
  png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

// What a read produces: either palette indices with the file's palette, or
// 8-bit RGB triples to be given a palette afterwards.
struct DecodedPng {
  std::uint32_t width = 0, height = 0;
  bool indexed = false;
  std::vector<std::uint8_t> samples;  // indices, or red-green-blue triples
  std::array<std::uint8_t, 768> palette8{};
  std::uint32_t colours = 0;
  // One pointer per row into samples, so samples must not be resized once these are set.
  std::vector<png_bytep> rows;
};

// Every C++ object lives in the caller, so the long jump of an error skips
// no destructor and leaves no local of this frame changed.
bool decode_png(std::FILE* file, DecodedPng& out, PngErrors& errors) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &errors, on_png_error, on_png_warning);
  if (!png) {
    std::snprintf(errors.message, sizeof errors.message, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  // The order matters: setjmp runs only when info exists. A later libpng error lands here again
  // with a nonzero result, so this one branch cleans up after every failure below it.
  if (!info || setjmp(png_jmpbuf(png))) {
    if (!info) std::snprintf(errors.message, sizeof errors.message, "out of memory");
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    return false;
  }
  // Makes png_read_info fail on larger pictures, before any buffer is sized from their dimensions.
  png_set_user_limits(png, kLargestSide, kLargestSide);
  png_init_io(png, file);
  // The caller has already read the 8 signature bytes to check them, so libpng must start after
  // them.
  png_set_sig_bytes(png, 8);
  png_read_info(png, info);

  out.width = png_get_image_width(png, info);
  out.height = png_get_image_height(png, info);
  const int colour_type = png_get_color_type(png, info);
  const int bit_depth = png_get_bit_depth(png, info);
  out.indexed = colour_type == PNG_COLOR_TYPE_PALETTE;
  if (out.indexed) {
    // Gives each 1, 2 or 4-bit index a byte of its own, so a row takes width bytes at every depth.
    if (bit_depth < 8) png_set_packing(png);
    png_colorp palette = nullptr;
    int entries = 0;
    if (png_get_PLTE(png, info, &palette, &entries) != PNG_INFO_PLTE) png_error(png, "palette image without a palette");
    out.colours = static_cast<std::uint32_t>(std::min(entries, 256));
    for (std::uint32_t i = 0; i < out.colours; ++i) {
      out.palette8[3 * i] = palette[i].red;
      out.palette8[3 * i + 1] = palette[i].green;
      out.palette8[3 * i + 2] = palette[i].blue;
    }
  } else {
    // These four steps bring every other format to 8-bit RGB: 16-bit samples are cut to 8,
    // low-depth grey is widened, grey is tripled and alpha is dropped.
    png_set_strip_16(png);
    png_set_expand(png);
    png_set_gray_to_rgb(png);
    png_set_strip_alpha(png);
  }
  png_set_interlace_handling(png);
  // Applies the transformations requested above; only after this does png_get_rowbytes report the
  // converted row size.
  png_read_update_info(png, info);

  const std::size_t channels = out.indexed ? 1 : 3;
  // The row pointers below step by this size, so libpng must write exactly that much: 30 bytes for
  // an RGB row 10 pixels wide.
  if (png_get_rowbytes(png, info) != out.width * channels) png_error(png, "unexpected row layout");
  out.samples.assign(static_cast<std::size_t>(out.width) * out.height * channels, 0);
  out.rows.resize(out.height);
  for (std::uint32_t y = 0; y < out.height; ++y) out.rows[y] = out.samples.data() + y * out.width * channels;
  png_read_image(png, out.rows.data());
  // Reads on to the end of the file's chunks, so damage after the pixel data also fails the read.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

// Expects colours from 1 to 256 and one row pointer per image line, both prepared by the caller.
bool encode_png(std::FILE* file, const PaletteImage& image, std::uint32_t colours, std::vector<png_bytep>& rows,
                PngErrors& errors) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &errors, on_png_error, on_png_warning);
  if (!png) {
    std::snprintf(errors.message, sizeof errors.message, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    if (!info) std::snprintf(errors.message, sizeof errors.message, "out of memory");
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return false;
  }
  png_init_io(png, file);
  // The depth stays 8 even for a small palette, so the rows of one-byte indices go out without
  // packing.
  png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color palette[256];
  for (std::uint32_t i = 0; i < colours; ++i)
    palette[i] = {image.palette8[3 * i], image.palette8[3 * i + 1], image.palette8[3 * i + 2]};
  png_set_PLTE(png, info, palette, static_cast<int>(colours));
  png_write_info(png, info);
  png_write_image(png, rows.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

// Gives an RGB image a palette of its distinct colours in order of first
// appearance; false when there are more than 256.
bool index_colours(const DecodedPng& decoded, PaletteImage& image) {
  std::unordered_map<std::uint32_t, std::uint8_t> index_of;
  const std::size_t count = static_cast<std::size_t>(decoded.width) * decoded.height;
  image.pixels.resize(count);
  image.colours = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* rgb = &decoded.samples[3 * i];
    // Packs the triple into one number: 255, 128, 0 becomes 0xFF8000.
    const std::uint32_t key = static_cast<std::uint32_t>(rgb[0] << 16 | rgb[1] << 8 | rgb[2]);
    auto found = index_of.find(key);
    if (found == index_of.end()) {
      // Reached only for a colour not seen before, so exactly 256 colours pass and the 257th
      // fails, leaving image partly filled.
      if (image.colours == 256) return false;
      const auto index = static_cast<std::uint8_t>(image.colours++);
      std::copy(rgb, rgb + 3, &image.palette8[3 * index]);
      found = index_of.emplace(key, index).first;
    }
    image.pixels[i] = found->second;
  }
  return true;
}

}  // namespace

bool png_read_palette_image(const std::filesystem::path& path, PaletteImage& image, std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    error = path.string() + ": cannot open: " + std::strerror(errno);
    return false;
  }
  png_byte signature[8];
  if (std::fread(signature, 1, sizeof signature, file) != sizeof signature || png_sig_cmp(signature, 0, 8) != 0) {
    std::fclose(file);
    error = path.string() + ": not a PNG file";
    return false;
  }
  DecodedPng decoded;
  PngErrors errors;
  const bool ok = decode_png(file, decoded, errors);
  std::fclose(file);
  if (!ok) {
    error = path.string() + ": " + errors.message;
    return false;
  }

  // The caller's image stays untouched until decoding has succeeded.
  image = PaletteImage{};
  image.width = decoded.width;
  image.height = decoded.height;
  if (decoded.indexed) {
    image.pixels = std::move(decoded.samples);
    image.palette8 = decoded.palette8;
    image.colours = decoded.colours;
    return true;
  }
  if (!index_colours(decoded, image)) {
    error = path.string() + ": more than 256 different colours (a picture needs a palette of at most 256)";
    return false;
  }
  return true;
}

bool png_write_palette_image(const std::filesystem::path& path, const PaletteImage& image, std::string& error) {
  if (image.width == 0 || image.height == 0 || image.width > kLargestSide || image.height > kLargestSide) {
    error = path.string() + ": a PNG cannot hold a " + std::to_string(image.width) + " x " +
            std::to_string(image.height) + " picture";
    return false;
  }
  // The row pointers rely on this size; with fewer pixels the last rows would point past the end.
  if (image.pixels.size() != static_cast<std::size_t>(image.width) * image.height) {
    error = path.string() + ": pixel count does not match the picture's size";
    return false;
  }
  // Every index used needs a palette entry.
  std::uint32_t colours = image.colours == 0 ? 256 : std::min<std::uint32_t>(image.colours, 256);
  // Raises the count when a pixel lies beyond it: 16 colours with an index of 200 gives 201
  // entries.
  for (std::uint8_t index : image.pixels) colours = std::max<std::uint32_t>(colours, index + 1u);

  // libpng's row type is not const, hence the cast; writing only reads the pixels.
  std::vector<png_bytep> rows(image.height);
  for (std::uint32_t y = 0; y < image.height; ++y)
    rows[y] = const_cast<png_bytep>(image.pixels.data() + static_cast<std::size_t>(y) * image.width);

  host::PendingFile pending;
  if (!pending.create(path, error)) return false;
  std::FILE* file = std::fopen(pending.temporary_path().c_str(), "wb");
  if (!file) {
    error = path.string() + ": cannot be written (" + std::strerror(errno) + ")";
    return false;
  }
  PngErrors errors;
  bool ok = encode_png(file, image, colours, rows, errors);
  // Closing flushes buffered data, so a full disk may show only here. The close comes first in the
  // test so that it always happens, and an earlier libpng message is kept.
  if (std::fclose(file) != 0 && ok) {
    ok = false;
    std::snprintf(errors.message, sizeof errors.message, "cannot write: %s", std::strerror(errno));
  }
  if (!ok) {
    error = path.string() + ": " + errors.message;
    return false;
  }
  return pending.commit(error);
}

}  // namespace tools
