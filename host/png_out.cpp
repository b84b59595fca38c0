/*
 * Encodes an RGB image as an 8-bit PNG through libpng, whose output and errors pass through the
 * callbacks here. They share one PngOutput, which lives in write_png for the whole call. A libpng
 * error jumps back to the setjmp there, which cleans up and turns what was recorded into the
 * caller's message.
 */
#include "host/png_out.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace host {

namespace {
// Where libpng's output goes, and what went wrong there.
struct PngOutput {
  std::FILE* file;
  // Kept at the moment of failure, since the cleanup calls before the report may change errno.
  int write_errno = 0;  // a failed write's error
  std::string message;  // libpng's own message otherwise
};

// libpng requires that an error handler never returns, so this one stores the text and jumps.
void on_png_error(png_structp png, png_const_charp message) {
  static_cast<PngOutput*>(png_get_error_ptr(png))->message = message;
  png_longjmp(png, 1);
}
void on_png_warning(png_structp, png_const_charp) {}
void on_png_write(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<PngOutput*>(png_get_io_ptr(png));
  if (std::fwrite(data, 1, length, out->file) != length) {
    out->write_errno = errno;
    png_error(png, "write failed");
  }
}
void on_png_flush(png_structp png) { std::fflush(static_cast<PngOutput*>(png_get_io_ptr(png))->file); }
}  // namespace

// `path` is what gets opened and `name` appears only in messages, so a file written under a
// temporary name can be reported by its final one.
bool write_png(const std::filesystem::path& path, const std::string& name, const RgbImage& image,
               std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    error = name + ": cannot be written (" + std::strerror(errno) + ")";
    return false;
  }
  PngOutput out{file, 0, {}};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &out, on_png_error, on_png_warning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_write_struct(&png, nullptr);
    std::fclose(file);
    error = name + ": out of memory for the PNG writer";
    return false;
  }
  // Reached again with a non-zero value when a libpng call below fails; both the PNG structures
  // and the file are still open then.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    error = name + ": cannot be written (" + (out.write_errno ? std::strerror(out.write_errno) : out.message) + ")";
    return false;
  }
  png_set_write_fn(png, &out, on_png_write, on_png_flush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Rows are packed at 3 bytes a pixel: at width 320, row 2 starts at byte 1920.
  for (int y = 0; y < image.height; ++y)
    png_write_row(png, image.rgb.data() + static_cast<std::size_t>(y) * image.width * 3);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Closing flushes what stdio still buffers, so a full disk may show only here.
  if (std::fclose(file) != 0) {
    error = name + ": cannot be written (" + std::strerror(errno) + ")";
    return false;
  }
  return true;
}

bool write_png(const std::filesystem::path& path, const RgbImage& image, std::string& error) {
  return write_png(path, path.string(), image, error);
}

}  // namespace host
