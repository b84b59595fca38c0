// The picture reader's functions in the tools: each loads the reader's
// module (once, at the first call) and calls its function. The module is
// looked for beside the program (the build folder) and in lib/vrede/ beside
// the program's bin/ (an installed program).
#include <dlfcn.h>

#include <cctype>
#include <mutex>

#include "host/shared_library.h"
#include "tools/show/picture_module.h"

namespace tools {

namespace {

std::once_flag g_once;
const PictureReader* g_reader = nullptr;
std::string g_error;

// Appended piece by piece (GCC 12 reports a false array bound on a chain of +).
void missing_module(const char* why) {
  g_error = "the picture reader's module ";
  g_error += kPictureModule;
  g_error += ' ';
  g_error += why;
}

void load() {
  std::error_code ec;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
  const std::filesystem::path places[] = {program / kPictureModule, program / ".." / "lib" / "vrede" / kPictureModule};
  void* handle = nullptr;
  for (const std::filesystem::path& place : places) {
    if (!std::filesystem::exists(place, ec)) continue;
    handle = host::open_shared_library(place.c_str(), "the picture reader", g_error);
    if (handle) break;
  }
  if (!handle) {
    if (g_error.empty()) missing_module("is not installed beside the program");
    return;
  }
  const auto entry = reinterpret_cast<PictureReaderEntry>(dlsym(handle, kPictureReaderEntry));
  g_reader = entry ? entry() : nullptr;
  if (!g_reader) missing_module("has no reader");
}

// The reader, or null with `error` set to why there is none.
const PictureReader* reader(std::string& error) {
  std::call_once(g_once, load);
  if (!g_reader) error = g_error;
  return g_reader;
}

}  // namespace

bool picture_size(const std::filesystem::path& path, int& width, int& height, std::string& error,
                  const host::PngSizeLimit& limit) {
  const PictureReader* r = reader(error);
  if (!r) error = path.string() + ": cannot be read (" + error + ")";
  return r && r->picture_size(path, width, height, error, limit);
}

bool read_picture(const std::filesystem::path& path, host::RgbImage& image, std::string& error,
                  const host::PngSizeLimit& limit, const BackgroundColour& background) {
  const PictureReader* r = reader(error);
  if (!r) error = path.string() + ": cannot be read (" + error + ")";
  return r && r->read_picture(path, image, error, limit, background);
}

bool read_picture_scaled(const std::filesystem::path& path, int width, int height, host::RgbImage& image,
                         std::string& error, const BackgroundColour& background) {
  const PictureReader* r = reader(error);
  if (!r) error = path.string() + ": cannot be read (" + error + ")";
  return r && r->read_picture_scaled(path, width, height, image, error, background);
}

std::string picture_kind(const std::filesystem::path& path) {
  std::string error;
  const PictureReader* r = reader(error);
  return r ? r->picture_kind(path) : std::string();
}

bool picture_has_alpha(const std::filesystem::path& path) {
  std::string error;
  const PictureReader* r = reader(error);
  return r && r->picture_has_alpha(path);
}

// By the name alone: no need of the module.
bool is_picture_name(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  static const char* const kEndings[] = {".png", ".jpg",  ".jpeg", ".jpe", ".jfif", ".webp", ".gif",
                                         ".bmp", ".tif",  ".tiff", ".svg", ".heic", ".heif", ".avif"};
  for (const char* ending : kEndings)
    if (ext == ending) return true;
  return false;
}

}  // namespace tools
