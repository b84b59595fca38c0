#include "tools/show/jpeg_reader.h"

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "tools/show/picture_libraries.h"

namespace tools {

namespace {

// The largest side taken: far beyond any photo, small enough that a damaged
// header cannot ask for gigabytes.

// libjpeg reports a fatal error through error_exit; it jumps back to the
// reading function with the library's message kept.
struct JpegErrors {
  jpeg_error_mgr manager;
  std::jmp_buf back;
  char message[JMSG_LENGTH_MAX] = "";
};

void on_error_exit(j_common_ptr info) {
  auto* errors = reinterpret_cast<JpegErrors*>(info->err);
  (*info->err->format_message)(info, errors->message);
  std::longjmp(errors->back, 1);
}

void on_message(j_common_ptr) {}

// A warning means damaged data (a file cut short, say), which libjpeg would
// paper over with grey: refused like an error.
void on_emit(j_common_ptr info, int level) {
  if (level < 0) on_error_exit(info);
}

// Every C++ object lives in the caller, so the long jump of an error skips
// no destructor.
bool decode(std::FILE* file, host::RgbImage& image, JpegErrors& errors, jpeg_decompress_struct& info,
            const host::PngSizeLimit& limit) {
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = on_error_exit;
  errors.manager.output_message = on_message;
  errors.manager.emit_message = on_emit;
  if (setjmp(errors.back)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_stdio_src(&info, file);
  jpeg_read_header(&info, TRUE);
  if (!limit.holds(info.image_width, info.image_height)) {
    std::snprintf(errors.message, sizeof errors.message, "%u x %u is larger than %s", info.image_width,
                  info.image_height, limit.what.c_str());
    jpeg_destroy_decompress(&info);
    return false;
  }
  if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) {
    std::snprintf(errors.message, sizeof errors.message, "a CMYK JPEG; save it as RGB");
    jpeg_destroy_decompress(&info);
    return false;
  }
  info.out_color_space = JCS_RGB;
  // The exact integer transform gives the same pixels on every machine.
  info.dct_method = JDCT_ISLOW;
  jpeg_start_decompress(&info);
  image.width = static_cast<int>(info.output_width);
  image.height = static_cast<int>(info.output_height);
  image.rgb.assign(static_cast<std::size_t>(image.width) * image.height * 3, 0);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = image.rgb.data() + static_cast<std::size_t>(info.output_scanline) * image.width * 3;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

}  // namespace

bool jpeg_read_rgb(const std::filesystem::path& path, host::RgbImage& image, std::string& error,
                   const host::PngSizeLimit& limit) {
  std::string why;
  if (!load_jpeg_decoder(why)) {
    error = path.string() + ": cannot be read: " + why;
    return false;
  }
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    error = path.string() + ": cannot open: " + std::strerror(errno);
    return false;
  }
  JpegErrors errors;
  jpeg_decompress_struct info;
  image = {};
  const bool ok = decode(file, image, errors, info, limit);
  std::fclose(file);
  if (!ok) {
    image = {};
    error = path.string() + ": " + errors.message;
  }
  return ok;
}

}  // namespace tools
