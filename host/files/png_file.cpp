// PNG reading and writing with libpng. libpng reports errors through a
// callback and a long jump back to the setjmp of the function that called
// it, so the functions that call libpng keep every C++ object in their
// caller: the jump skips no destructor.
#include "host/files/png_file.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "host/files/pending_file.h"

namespace host {

namespace {

// One libpng session's file and what went wrong in it.
struct PngStream {
  std::FILE* file = nullptr;
  int write_errno = 0;    // a failed write's error
  char message[256] = "";  // libpng's own message otherwise

  std::string reason() const { return write_errno ? std::strerror(write_errno) : message; }
};

void on_png_error(png_structp png, png_const_charp message) {
  auto* stream = static_cast<PngStream*>(png_get_error_ptr(png));
  std::snprintf(stream->message, sizeof stream->message, "%s", message);
  png_longjmp(png, 1);
}
void on_png_warning(png_structp, png_const_charp) {}
void on_png_write(png_structp png, png_bytep data, png_size_t length) {
  auto* stream = static_cast<PngStream*>(png_get_io_ptr(png));
  if (std::fwrite(data, 1, length, stream->file) != length) {
    stream->write_errno = errno;
    png_error(png, "write failed");
  }
}
void on_png_flush(png_structp png) { std::fflush(static_cast<PngStream*>(png_get_io_ptr(png))->file); }

// What the encoder writes: 8-bit samples, one row pointer per row, and the
// palette of a palette image.
struct PngPicture {
  std::uint32_t width = 0, height = 0;
  int colour_type = PNG_COLOR_TYPE_RGB;
  std::vector<png_bytep> rows;
  std::vector<png_color> palette;
};

bool encode_png(PngStream& stream, const PngPicture& picture) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &stream, on_png_error, on_png_warning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_write_struct(&png, nullptr);
    std::snprintf(stream.message, sizeof stream.message, "out of memory for the PNG writer");
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &stream, on_png_write, on_png_flush);
  png_set_IHDR(png, info, picture.width, picture.height, 8, picture.colour_type, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!picture.palette.empty())
    png_set_PLTE(png, info, picture.palette.data(), static_cast<int>(picture.palette.size()));
  png_write_info(png, info);
  png_write_image(png, const_cast<png_bytepp>(picture.rows.data()));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

// Writes `picture` to `path`; false with the reason in `reason`.
bool write_picture(const std::filesystem::path& path, const PngPicture& picture, std::string& reason) {
  PngStream stream;
  stream.file = std::fopen(path.c_str(), "wb");
  if (!stream.file) {
    reason = std::strerror(errno);
    return false;
  }
  const bool ok = encode_png(stream, picture);
  if (!ok) reason = stream.reason();
  if (std::fclose(stream.file) != 0 && ok) {
    reason = std::strerror(errno);
    return false;
  }
  return ok;
}

// What a read produces: either palette indices with the file's palette, or
// 8-bit RGB triples.
struct DecodedPng {
  std::uint32_t width = 0, height = 0;
  bool indexed = false;
  std::vector<std::uint8_t> samples;  // indices, or red-green-blue triples
  std::array<std::uint8_t, 768> palette8{};
  std::uint32_t colours = 0;
  std::vector<png_bytep> rows;
};

// The most a chunk that libpng keeps in memory may hold; the pixel data are
// not bound by it (libpng streams them).
constexpr png_alloc_size_t kLargestKeptChunk = 8u << 20;
// The most text, palette-suggestion and unknown chunks libpng looks at.
constexpr png_uint_32 kMostCachedChunks = 64;
// Metadata the readers have no use for, skipped without being kept or
// decompressed: a compressed text of a few bytes can unpack to megabytes.
constexpr png_byte kSkippedChunks[] = "tEXt\0zTXt\0iTXt\0iCCP\0sPLT\0eXIf\0pCAL\0sCAL\0hIST\0";

// `keep_indices`: a palette image stays indices and palette; otherwise every
// image becomes RGB. A header beyond `limit` is refused after the chunks
// before the pixel data are read and before anything is made for the pixels.
bool decode_png(PngStream& stream, bool keep_indices, const PngSizeLimit& limit, DecodedPng& out) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &stream, on_png_error, on_png_warning);
  if (!png) {
    std::snprintf(stream.message, sizeof stream.message, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    if (!info) std::snprintf(stream.message, sizeof stream.message, "out of memory");
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    return false;
  }
  png_set_user_limits(png, kPngLargestSide, kPngLargestSide);
  png_set_chunk_malloc_max(png, kLargestKeptChunk);
  png_set_chunk_cache_max(png, kMostCachedChunks);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kSkippedChunks,
                              static_cast<int>(sizeof kSkippedChunks / 5));
  png_init_io(png, stream.file);
  png_set_sig_bytes(png, 8);
  png_read_info(png, info);

  out.width = png_get_image_width(png, info);
  out.height = png_get_image_height(png, info);
  if (!limit.holds(out.width, out.height)) {
    std::snprintf(stream.message, sizeof stream.message, "%u x %u is larger than %s", out.width, out.height,
                  limit.what.c_str());
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  const int colour_type = png_get_color_type(png, info);
  const int bit_depth = png_get_bit_depth(png, info);
  out.indexed = keep_indices && colour_type == PNG_COLOR_TYPE_PALETTE;
  if (out.indexed) {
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
    png_set_strip_16(png);
    png_set_expand(png);
    png_set_gray_to_rgb(png);
    png_set_strip_alpha(png);
  }
  png_set_interlace_handling(png);
  png_read_update_info(png, info);

  const std::size_t channels = out.indexed ? 1 : 3;
  if (png_get_rowbytes(png, info) != out.width * channels) png_error(png, "unexpected row layout");
  out.samples.assign(static_cast<std::size_t>(out.width) * out.height * channels, 0);
  out.rows.resize(out.height);
  for (std::uint32_t y = 0; y < out.height; ++y) out.rows[y] = out.samples.data() + y * out.width * channels;
  png_read_image(png, out.rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

bool read_picture(const std::filesystem::path& path, bool keep_indices, const PngSizeLimit& limit,
                  DecodedPng& decoded, std::string& error) {
  PngStream stream;
  stream.file = std::fopen(path.c_str(), "rb");
  if (!stream.file) {
    error = path.string() + ": cannot be read (" + std::strerror(errno) + ")";
    return false;
  }
  png_byte signature[8];
  if (std::fread(signature, 1, sizeof signature, stream.file) != sizeof signature ||
      png_sig_cmp(signature, 0, 8) != 0) {
    std::fclose(stream.file);
    error = path.string() + ": not a PNG file";
    return false;
  }
  const bool ok = decode_png(stream, keep_indices, limit, decoded);
  std::fclose(stream.file);
  // libpng says "Read Error" when the file ends before a chunk does.
  if (!ok) error = path.string() + ": " + (std::strcmp(stream.message, "Read Error") ? stream.message : "the file ends early");
  return ok;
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
    const std::uint32_t key = static_cast<std::uint32_t>(rgb[0] << 16 | rgb[1] << 8 | rgb[2]);
    auto found = index_of.find(key);
    if (found == index_of.end()) {
      if (image.colours == 256) return false;
      const auto index = static_cast<std::uint8_t>(image.colours++);
      std::copy(rgb, rgb + 3, &image.palette8[3 * index]);
      found = index_of.emplace(key, index).first;
    }
    image.pixels[i] = found->second;
  }
  return true;
}

std::string size_refusal(const std::string& name, std::uint64_t width, std::uint64_t height) {
  return name + ": a PNG cannot hold a " + std::to_string(width) + " x " + std::to_string(height) + " picture";
}

}  // namespace

bool write_png(const std::filesystem::path& path, const std::string& name, const RgbImage& image,
               std::string& error) {
  if (image.width <= 0 || image.height <= 0 || static_cast<std::uint32_t>(image.width) > kPngLargestSide ||
      static_cast<std::uint32_t>(image.height) > kPngLargestSide) {
    error = size_refusal(name, static_cast<std::uint64_t>(std::max(image.width, 0)),
                         static_cast<std::uint64_t>(std::max(image.height, 0)));
    return false;
  }
  const std::size_t row_bytes = static_cast<std::size_t>(image.width) * 3;
  if (image.rgb.size() != row_bytes * static_cast<std::size_t>(image.height)) {
    error = name + ": pixel count does not match the picture's size";
    return false;
  }
  PngPicture picture;
  picture.width = static_cast<std::uint32_t>(image.width);
  picture.height = static_cast<std::uint32_t>(image.height);
  picture.colour_type = PNG_COLOR_TYPE_RGB;
  picture.rows.resize(picture.height);
  for (std::uint32_t y = 0; y < picture.height; ++y)
    picture.rows[y] = const_cast<png_bytep>(image.rgb.data() + y * row_bytes);
  std::string reason;
  if (!write_picture(path, picture, reason)) {
    error = name + ": cannot be written (" + reason + ")";
    return false;
  }
  return true;
}

bool write_png(const std::filesystem::path& path, const RgbImage& image, std::string& error) {
  return write_png(path, path.string(), image, error);
}

bool read_png(const std::filesystem::path& path, RgbImage& image, std::string& error, const PngSizeLimit& limit) {
  DecodedPng decoded;
  if (!read_picture(path, false, limit, decoded, error)) return false;
  image.width = static_cast<int>(decoded.width);
  image.height = static_cast<int>(decoded.height);
  image.rgb = std::move(decoded.samples);
  return true;
}

bool read_palette_png(const std::filesystem::path& path, PaletteImage& image, std::string& error,
                      const PngSizeLimit& limit) {
  DecodedPng decoded;
  if (!read_picture(path, true, limit, decoded, error)) return false;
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

bool write_palette_png(const std::filesystem::path& path, const PaletteImage& image, std::string& error) {
  if (image.width == 0 || image.height == 0 || image.width > kPngLargestSide || image.height > kPngLargestSide) {
    error = size_refusal(path.string(), image.width, image.height);
    return false;
  }
  if (image.pixels.size() != static_cast<std::size_t>(image.width) * image.height) {
    error = path.string() + ": pixel count does not match the picture's size";
    return false;
  }
  // Every index used needs a palette entry.
  std::uint32_t colours = image.colours == 0 ? 256 : std::min<std::uint32_t>(image.colours, 256);
  for (std::uint8_t index : image.pixels) colours = std::max<std::uint32_t>(colours, index + 1u);

  PngPicture picture;
  picture.width = image.width;
  picture.height = image.height;
  picture.colour_type = PNG_COLOR_TYPE_PALETTE;
  picture.rows.resize(image.height);
  for (std::uint32_t y = 0; y < image.height; ++y)
    picture.rows[y] = const_cast<png_bytep>(image.pixels.data() + static_cast<std::size_t>(y) * image.width);
  for (std::uint32_t i = 0; i < colours; ++i)
    picture.palette.push_back({image.palette8[3 * i], image.palette8[3 * i + 1], image.palette8[3 * i + 2]});

  PendingFile pending;
  if (!pending.create(path, error)) return false;
  std::string reason;
  if (!write_picture(pending.temporary_path(), picture, reason)) {
    error = path.string() + ": cannot be written (" + reason + ")";
    return false;
  }
  return pending.commit(error);
}

}  // namespace host
