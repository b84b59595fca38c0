// vrede-web-font OUT: writes the console font that vrede draws its text
// screen with as 256 x 16 rows of dots (bit 7 the leftmost dot, one byte a
// row, code page 437 order), for the web page, which has no font files of
// its own and must draw the same text screen.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/console_font.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vrede-web-font OUT\n");
    return 2;
  }
  host::ConsoleFont font;
  std::string error;
  if (!host::load_default_console_font(font, error)) {
    std::fprintf(stderr, "vrede-web-font: %s\n", error.c_str());
    return 1;
  }
  const std::string out = argv[1];
  const std::string part = out + ".part";
  std::FILE* file = std::fopen(part.c_str(), "wb");
  bool ok = file != nullptr;
  for (const auto& glyph : font.glyphs)
    if (ok) ok = std::fwrite(glyph.data(), 1, glyph.size(), file) == glyph.size();
  int reason = ok ? 0 : errno;
  if (file && std::fclose(file) != 0 && ok) {
    ok = false;
    reason = errno;
  }
  if (ok && std::rename(part.c_str(), out.c_str()) != 0) {
    ok = false;
    reason = errno;
  }
  if (!ok) {
    std::remove(part.c_str());
    std::fprintf(stderr, "vrede-web-font: %s: cannot be written (%s)\n", out.c_str(),
                 reason ? std::strerror(reason) : "write error");
    return 1;
  }
  return 0;
}
