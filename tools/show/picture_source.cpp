#include "tools/show/picture_source.h"

#include <vips/vips8>
// After vips8, whose headers it needs.
#include <vips/vector.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

namespace tools {

namespace {

// libvips set up once for the tools: one worker thread (a picture is
// decoded in one pass anyway, and each thread's strips of a wide picture
// would cost memory), no cache of earlier operations, no run-time vector
// code (so that a picture gives the same pixels on every processor), and its
// warnings kept off the terminal: a failure comes back as the error of the
// call that met it.
void start_vips() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (VIPS_INIT("vrede-tool") != 0) vips_error_exit("libvips cannot start");
    vips_concurrency_set(1);
    vips_cache_set_max(0);
    vips_vector_set_enabled(FALSE);
    g_log_set_handler("VIPS", static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK | G_LOG_FLAG_FATAL),
                      [](const gchar*, GLogLevelFlags, const gchar*, gpointer) {}, nullptr);
  });
}

// The loaders taken, one for each kind of picture named in kPictureKinds.
// libvips also reaches ImageMagick for many more kinds (documents, scripts,
// camera raw files); of those only BMP is taken, told by its own signature.
struct Loader {
  const char* prefix;
  const char* kind;
};
constexpr Loader kLoaders[] = {
    {"VipsForeignLoadPng", "PNG"},   {"VipsForeignLoadSpng", "PNG"}, {"VipsForeignLoadJpeg", "JPEG"},
    {"VipsForeignLoadWebp", "WebP"}, {"VipsForeignLoadNsgif", "GIF"}, {"VipsForeignLoadGif", "GIF"},
    {"VipsForeignLoadTiff", "TIFF"}, {"VipsForeignLoadSvg", "SVG"},  {"VipsForeignLoadHeif", "HEIF"},
    {"VipsForeignLoadMagick", "BMP"},
};

bool starts_as_bmp(const std::filesystem::path& path) {
  char head[2] = {};
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  const bool bmp = std::fread(head, 1, 2, file) == 2 && head[0] == 'B' && head[1] == 'M';
  std::fclose(file);
  return bmp;
}

// The kind for libvips's loader of the file, or null when it is not taken.
const char* kind_of_loader(const char* loader, const std::filesystem::path& path) {
  if (!loader) return nullptr;
  for (const Loader& l : kLoaders)
    if (std::string(loader).rfind(l.prefix, 0) == 0)
      return std::string(l.kind) == "BMP" && !starts_as_bmp(path) ? nullptr : l.kind;
  return nullptr;
}

// libvips's message for the last failure, its first line without the name
// of the part that said it ("VipsJpeg: Premature end of input file").
std::string vips_reason(const char* what) {
  std::string text = what && *what ? what : vips_error_buffer();
  vips_error_clear();
  text = text.substr(0, text.find('\n'));
  const std::size_t colon = text.find(": ");
  if (text.rfind("Vips", 0) == 0 && colon != std::string::npos) text = text.substr(colon + 2);
  if (text.empty()) text = "the picture library gives no reason";
  return text;
}

std::uint32_t big_endian(const unsigned char* b) {
  return std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 | std::uint32_t{b[2]} << 8 | b[3];
}

// A PNG's chunks, walked by their headers alone: false when one says it
// holds more than the rest of the file (libpng would set aside that much
// memory, up to 2 GiB, before finding the file short).
bool png_chunks_fit(const std::filesystem::path& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  std::fseek(file, 0, SEEK_END);
  const long long size = std::ftell(file);
  long long at = 8;  // past the signature
  bool fits = true;
  unsigned char head[8];
  while (fits && at < size) {
    std::fseek(file, static_cast<long>(at), SEEK_SET);
    if (std::fread(head, 1, 8, file) != 8) break;  // what is left is the decoder's to judge
    const long long next = at + 12 + big_endian(head);
    fits = next <= size;
    if (std::memcmp(head + 4, "IEND", 4) == 0) break;
    at = next;
  }
  std::fclose(file);
  return fits;
}

// Opens the picture's header; false with a message when it is no picture of
// a kind taken or cannot be opened.
bool open_header(const std::filesystem::path& path, vips::VImage& image, std::string& error) {
  start_vips();
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    error = path.string() + ": cannot be read (" + std::strerror(errno) + ")";
    return false;
  }
  std::fclose(file);
  const std::string kind = picture_kind(path);
  if (kind.empty()) {
    error = path.string() + ": not a picture of a kind read here (" + kPictureKinds + ")";
    return false;
  }
  if (kind == "PNG" && !png_chunks_fit(path)) {
    error = path.string() + ": the file ends early (a chunk of the PNG says it holds more than the file has)";
    return false;
  }
  try {
    image = vips::VImage::new_from_file(path.c_str(), vips::VImage::option()->set("access", VIPS_ACCESS_SEQUENTIAL));
  } catch (const vips::VError& e) {
    error = path.string() + ": cannot be read (" + vips_reason(e.what()) + ")";
    return false;
  }
  return true;
}

// The picture as 8 bits a component in sRGB, three bands, its alpha (if
// any) flattened onto `background`.
vips::VImage as_rgb8(vips::VImage image, const BackgroundColour& background) {
  if (image.interpretation() != VIPS_INTERPRETATION_sRGB) image = image.colourspace(VIPS_INTERPRETATION_sRGB);
  if (image.has_alpha()) {
    const std::vector<double> under = {double(background[0]), double(background[1]), double(background[2])};
    image = image.flatten(vips::VImage::option()->set("background", under));
  }
  if (image.bands() > 3) image = image.extract_band(0, vips::VImage::option()->set("n", 3));
  if (image.bands() < 3) image = image.bandjoin({image, image});
  return image.cast(VIPS_FORMAT_UCHAR);
}

}  // namespace

bool picture_size(const std::filesystem::path& path, int& width, int& height, std::string& error,
                  const host::PngSizeLimit& limit) {
  vips::VImage image;
  if (!open_header(path, image, error)) return false;
  width = image.width();
  height = image.height();
  if (vips_image_get_orientation_swap(image.get_image())) std::swap(width, height);
  if (!limit.holds(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height))) {
    error = path.string() + ": " + std::to_string(width) + " x " + std::to_string(height) + " is larger than " +
            limit.what;
    return false;
  }
  return true;
}

bool read_picture_scaled(const std::filesystem::path& path, int width, int height, host::RgbImage& image,
                         std::string& error, const BackgroundColour& background) {
  vips::VImage header;
  if (!open_header(path, header, error)) return false;
  image = {};
  try {
    // The thumbnail operation picks the loader's own shrinking (JPEG's
    // scaled decoding, SVG drawn at the size), turns the picture upright,
    // brings an embedded colour profile (or CMYK) to sRGB, and scales the
    // rest with the Lanczos filter, from the whole picture in one pass.
    vips::VImage scaled = vips::VImage::thumbnail(path.c_str(), width,
                                                  vips::VImage::option()
                                                      ->set("height", height)
                                                      ->set("size", VIPS_SIZE_FORCE)
                                                      ->set("fail_on", VIPS_FAIL_ON_ERROR));
    scaled = as_rgb8(scaled, background);
    if (scaled.width() != width || scaled.height() != height)
      scaled = scaled.resize(double(width) / scaled.width(),
                             vips::VImage::option()->set("vscale", double(height) / scaled.height()));
    std::size_t size = 0;
    void* pixels = scaled.write_to_memory(&size);
    const auto* bytes = static_cast<const std::uint8_t*>(pixels);
    image.width = scaled.width();
    image.height = scaled.height();
    image.rgb.assign(bytes, bytes + size);
    g_free(pixels);
  } catch (const vips::VError& e) {
    image = {};
    error = path.string() + ": cannot be read (" + vips_reason(e.what()) + ")";
    return false;
  }
  return true;
}

bool read_picture(const std::filesystem::path& path, host::RgbImage& image, std::string& error,
                  const host::PngSizeLimit& limit, const BackgroundColour& background) {
  int width = 0, height = 0;
  if (!picture_size(path, width, height, error, limit)) return false;
  return read_picture_scaled(path, width, height, image, error, background);
}

std::string picture_kind(const std::filesystem::path& path) {
  start_vips();
  const char* kind = kind_of_loader(vips_foreign_find_load(path.c_str()), path);
  vips_error_clear();
  return kind ? kind : "";
}

bool picture_has_alpha(const std::filesystem::path& path) {
  vips::VImage image;
  std::string error;
  return open_header(path, image, error) && image.has_alpha();
}

}  // namespace tools
