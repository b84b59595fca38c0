/*
 * Turns a file's bytes into a module loaded by libxmp, or into a message that says why there is
 * none. libxmp first tests the bytes, then loads them into a context that the result shares. The
 * marks in the bytes are not used to choose a loader; they only word the refusals, telling a
 * damaged song from a file of another kind. Those refusals begin with a verb, "is" or "cannot", so
 * the caller can put the file's name in front.
 */
#include "tools/tracker/xmp_load.h"

#include <xmp.h>

#include "tools/tracker/xmp_library.h"

#include <cctype>
#include <cstring>
#include <string_view>

namespace tracker {
namespace {

bool begins_with(std::span<const std::uint8_t> bytes, std::string_view magic, std::size_t at = 0) {
  // The length is compared first, so a file shorter than the mark gives false and nothing past its
  // end is read.
  return bytes.size() >= at + magic.size() && std::memcmp(bytes.data() + at, magic.data(), magic.size()) == 0;
}

// The file's first bytes as text, the unprintable ones as dots.
std::string opening(std::span<const std::uint8_t> bytes) {
  std::string text;
  for (std::size_t k = 0; k < bytes.size() && k < 16; ++k)
    text += std::isprint(bytes[k]) ? static_cast<char>(bytes[k]) : '.';
  return text;
}

// The formats whose marks tell them apart even when the rest is damaged.
std::string marked_format(std::span<const std::uint8_t> bytes) {
  if (begins_with(bytes, "IMPM")) return "an Impulse Tracker IT song";
  if (begins_with(bytes, "SCRM", 0x2C)) return "a Scream Tracker 3 S3M song";
  // The mark is the four bytes at offset 1080, so 1084 is the least size that holds it. Channel
  // counts are accepted in both forms, "6CHN" and "12CH".
  if (bytes.size() >= 1084) {
    const std::string mark(reinterpret_cast<const char*>(bytes.data()) + 1080, 4);
    const bool digits = std::isdigit(static_cast<unsigned char>(mark[0])) != 0;
    if (mark == "M.K." || mark == "M!K!" || mark == "FLT4" || mark == "FLT8" ||
        (digits && (mark.substr(1) == "CHN" || mark.substr(2) == "CH")))
      return "a ProTracker MOD song (" + mark + ")";
  }
  return {};
}

}  // namespace

std::string what_the_file_is(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return "an empty file";
  // The length is given because a view made from the literal alone would stop before the zero byte
  // and match on three letters.
  if (begins_with(bytes, std::string_view("MXM\0", 4))) return "an MXM module already (import takes tracker songs)";
  if (begins_with(bytes, "\x89PNG")) return "a PNG picture, not a song";
  if (begins_with(bytes, "\xFF\xD8\xFF")) return "a JPEG picture, not a song";
  if (begins_with(bytes, "RIFF") && begins_with(bytes, "WAVE", 8)) return "a WAV sound file, not a tracker song";
  if (begins_with(bytes, "fLaC")) return "a FLAC sound file, not a tracker song";
  if (begins_with(bytes, "ID3") || begins_with(bytes, "\xFF\xFB")) return "an MP3 sound file, not a tracker song";
  if (begins_with(bytes, "OggS")) return "an Ogg sound file, not a tracker song";
  // Two single bytes are weak evidence, so this test comes after the longer marks.
  if (bytes.size() >= 3 && bytes[0] == 0x0A && bytes[2] == 1) return "a PCX picture, not a song";
  return "not a tracker song that any reader takes (it begins with \"" + opening(bytes) + "\")";
}

XmpLoad load_with_libxmp(std::span<const std::uint8_t> bytes) {
  XmpLoad load;
  if (bytes.empty()) {
    load.error = "is " + what_the_file_is(bytes);
    return load;
  }
  std::string why;
  const XmpLibrary* const xmp = xmp_library(why);
  if (!xmp) {
    load.error = "cannot be read: " + why;
    return load;
  }
  xmp_test_info test{};
  const int tested = xmp->xmp_test_module_from_memory(bytes.data(), static_cast<long>(bytes.size()), &test);
  const std::string marked = marked_format(bytes);
  // A nonzero result means that no loader recognised the bytes. A mark found by marked_format then
  // changes the message from an unknown file to a damaged song.
  if (tested != 0) {
    load.error = marked.empty() ? "is " + what_the_file_is(bytes) : "is " + marked + " but cut short or damaged: no reader takes it";
    return load;
  }
  const xmp_context ctx = xmp->xmp_create_context();
  if (!ctx) {
    load.error = "cannot be read (libxmp could not make a context)";
    return load;
  }
  // Ownership passes here, before loading, so each return below frees the context. A module is
  // released only if one was loaded, and before its context is freed. The captured table is static
  // and outlives every copy.
  load.context = std::shared_ptr<void>(ctx, [xmp](void* c) {
    const auto context = static_cast<xmp_context>(c);
    if (xmp->xmp_get_player(context, XMP_PLAYER_STATE) != XMP_STATE_UNLOADED) xmp->xmp_release_module(context);
    xmp->xmp_free_context(context);
  });
  // The name sits in a fixed array, and strnlen keeps the read inside it even without a
  // terminating zero.
  const std::string kind(test.type, strnlen(test.type, sizeof test.type));
  if (xmp->xmp_load_module_from_memory(ctx, bytes.data(), static_cast<long>(bytes.size())) != 0) {
    load.error = "is " + (marked.empty() ? "a song of the kind \"" + kind + "\"" : marked) +
                 " but cut short or damaged: libxmp cannot load it";
    return load;
  }
  xmp_module_info info{};
  xmp->xmp_get_module_info(ctx, &info);
  // Points into memory the context owns, so it is valid only while a copy of load.context exists.
  // After a failed load the context is set but this stays null, which is why callers test module.
  load.module = info.mod;
  load.format = std::string(info.mod->type, strnlen(info.mod->type, sizeof info.mod->type));
  if (load.format.empty()) load.format = kind;
  return load;
}

}  // namespace tracker
