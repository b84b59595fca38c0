/*
 * Turns a PSF console font into 256 bitmaps in code page 437 order. The file is first read whole
 * into memory, and its opening bytes choose the parser for version 1 or 2. The parser checks the
 * sizes and fills a ParsedFont, which points into that memory and maps Unicode code points to
 * glyph numbers. Each code page byte is then looked up through its code point and its bitmap
 * copied out. The default font is built the same way from several files, later ones only filling
 * gaps.
 */
#include "host/console_font.h"

#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <unordered_map>

#include "host/code_page_437.h"

namespace host {

namespace {

constexpr std::uint8_t kPsf1Magic[2] = {0x36, 0x04};
constexpr std::uint8_t kPsf1Mode512 = 0x01;
constexpr std::uint8_t kPsf1ModeHasTab = 0x02;
// Either this bit or kPsf1ModeHasTab announces a Unicode table after the glyphs.
constexpr std::uint8_t kPsf1ModeSeq = 0x04;
constexpr std::uint8_t kPsf2Magic[4] = {0x72, 0xB5, 0x4A, 0x86};
constexpr std::uint32_t kPsf2HasUnicodeTable = 0x01;

// The whole file, decompressed when it is gzip data (zlib reads plain files
// unchanged).
bool read_all(const std::filesystem::path& path, std::vector<std::uint8_t>& data, std::string& error) {
  // gzopen can fail for lack of memory without setting errno; clearing it first keeps an older
  // error out of the message.
  errno = 0;
  gzFile file = gzopen(path.c_str(), "rb");
  if (!file) {
    error = path.string() + ": cannot be read (" + (errno ? std::strerror(errno) : "out of memory") + ")";
    return false;
  }
  std::uint8_t buffer[65536];
  while (true) {
    int n = gzread(file, buffer, sizeof buffer);
    if (n < 0) {
      gzclose(file);
      error = path.string() + ": cannot be read (damaged compressed data)";
      return false;
    }
    if (n == 0) break;
    data.insert(data.end(), buffer, buffer + n);
    // Tested on the decompressed size after each piece, so a small file that expands enormously
    // stops at 16 MiB plus at most one buffer.
    if (data.size() > (16u << 20)) {
      gzclose(file);
      error = path.string() + ": too large for a console font";
      return false;
    }
  }
  gzclose(file);
  return true;
}

// Reads byte by byte, so neither alignment nor the host's byte order matters. The casts come
// before the shifts because a byte of 0x80 or more shifted by 24 would not fit a signed int.
std::uint32_t le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Decodes one UTF-8 sequence at `p` (below `end`); false when malformed.
bool decode_utf8(const std::uint8_t*& p, const std::uint8_t* end, char32_t& out) {
  std::uint8_t b = *p;
  // The first byte tells how many continuation bytes follow; -1 marks one that cannot start a
  // sequence, such as 0x80..0xBF.
  int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
  if (extra < 0 || end - p < extra + 1) return false;
  // Keeps the payload bits of the first byte: 5, 4 or 3 of them for 1, 2 or 3 continuation bytes.
  // E2 96 88 starts with 2, becomes 0x96 after the second byte and 0x2588 after the third.
  char32_t c = extra == 0 ? b : static_cast<char32_t>(b & (0x3F >> extra));
  for (int i = 1; i <= extra; ++i) {
    if ((p[i] & 0xC0) != 0x80) return false;
    c = (c << 6) | (p[i] & 0x3F);
  }
  // `p` moves only on success, past the whole sequence.
  p += extra + 1;
  out = c;
  return true;
}

struct ParsedFont {
  std::uint32_t glyph_count = 0;
  std::uint32_t bytes_per_glyph = 0;
  // Points into the file data given to the parser, so that vector must outlive this struct and
  // stay unchanged.
  const std::uint8_t* bitmaps = nullptr;
  std::unordered_map<char32_t, std::uint32_t> glyph_of;  // code point to glyph (first one wins)
  bool has_table = false;
};

// Needs at least the 4 header bytes, which load_console_font checks before calling.
bool parse_psf1(const std::vector<std::uint8_t>& d, ParsedFont& f, std::string& what) {
  std::uint8_t mode = d[2];
  f.bytes_per_glyph = d[3];
  f.glyph_count = (mode & kPsf1Mode512) ? 512 : 256;
  // Version 1 glyphs are 8 dots wide, one byte a row, so the byte count is also the height.
  if (f.bytes_per_glyph != ConsoleFont::kHeight) {
    what = "its glyphs are " + std::to_string(f.bytes_per_glyph) + " dots high, not 16";
    return false;
  }
  // The table starts at 4 + 256 * 16 = 4100, or at 8196 with 512 glyphs.
  std::size_t table = 4 + static_cast<std::size_t>(f.glyph_count) * f.bytes_per_glyph;
  if (d.size() < table) {
    what = "the file ends inside its glyphs";
    return false;
  }
  f.bitmaps = d.data() + 4;
  if (!(mode & (kPsf1ModeHasTab | kPsf1ModeSeq))) return true;
  f.has_table = true;
  // Per glyph: 16-bit code points, 0xFFFE before combining sequences (which
  // we skip), 0xFFFF at the end.
  std::size_t at = table;
  for (std::uint32_t g = 0; g < f.glyph_count; ++g) {
    bool in_sequence = false;
    while (true) {
      if (at + 2 > d.size()) {
        what = "its Unicode table is cut short";
        return false;
      }
      char32_t u = static_cast<char32_t>(d[at] | d[at + 1] << 8);
      at += 2;
      if (u == 0xFFFF) break;
      if (u == 0xFFFE) {
        // Stays set up to the glyph's end mark, so everything after the first 0xFFFE is passed
        // over.
        in_sequence = true;
        continue;
      }
      // emplace leaves an existing entry alone, which is what makes the first glyph win.
      if (!in_sequence) f.glyph_of.emplace(u, g);
    }
  }
  return true;
}

bool parse_psf2(const std::vector<std::uint8_t>& d, ParsedFont& f, std::string& what) {
  if (d.size() < 32) {
    what = "the file ends inside its header";
    return false;
  }
  std::uint32_t header_size = le32(&d[8]);
  std::uint32_t flags = le32(&d[12]);
  f.glyph_count = le32(&d[16]);
  f.bytes_per_glyph = le32(&d[20]);
  std::uint32_t height = le32(&d[24]);
  std::uint32_t width = le32(&d[28]);
  // The byte count is checked too, since load_console_font copies 16 bytes from each glyph it
  // uses.
  if (width != ConsoleFont::kWidth || height != ConsoleFont::kHeight || f.bytes_per_glyph != 16) {
    what = "its glyphs are " + std::to_string(width) + " x " + std::to_string(height) + " dots, not 8 x 16";
    return false;
  }
  // Bounding both values before the sum below keeps `table` small: at most the file size plus 1
  // MiB.
  if (f.glyph_count == 0 || f.glyph_count > 65536 || header_size > d.size()) {
    what = "its header is not valid";
    return false;
  }
  std::size_t table = header_size + static_cast<std::size_t>(f.glyph_count) * f.bytes_per_glyph;
  if (d.size() < table) {
    what = "the file ends inside its glyphs";
    return false;
  }
  f.bitmaps = d.data() + header_size;
  if (!(flags & kPsf2HasUnicodeTable)) return true;
  f.has_table = true;
  // Per glyph: UTF-8 characters, 0xFE before combining sequences, 0xFF at the end.
  const std::uint8_t* p = d.data() + table;
  const std::uint8_t* end = d.data() + d.size();
  for (std::uint32_t g = 0; g < f.glyph_count; ++g) {
    bool in_sequence = false;
    while (true) {
      if (p >= end) {
        what = "its Unicode table is cut short";
        return false;
      }
      // 0xFF and 0xFE never occur in UTF-8, so both marks can be tested before decoding.
      if (*p == 0xFF) {
        ++p;
        break;
      }
      if (*p == 0xFE) {
        ++p;
        in_sequence = true;
        continue;
      }
      char32_t u;
      if (!decode_utf8(p, end, u)) {
        what = "its Unicode table holds malformed UTF-8";
        return false;
      }
      if (!in_sequence) f.glyph_of.emplace(u, g);
    }
  }
  return true;
}

}  // namespace

std::vector<std::filesystem::path> default_font_paths() {
  const std::filesystem::path dir = "/usr/share/consolefonts";
  return {dir / "Uni2-VGA16.psf.gz", dir / "Uni1-VGA16.psf.gz", dir / "Lat15-VGA16.psf.gz",
          dir / "Uni2-Fixed16.psf.gz"};
}

// `font` is written only after the whole file has been accepted; on failure it keeps its former
// contents.
bool load_console_font(const std::filesystem::path& path, ConsoleFont& font, std::string& error) {
  std::vector<std::uint8_t> data;
  if (!read_all(path, data, error)) return false;
  ParsedFont parsed;
  std::string what;
  bool ok = false;
  if (data.size() >= 4 && data[0] == kPsf1Magic[0] && data[1] == kPsf1Magic[1]) {
    ok = parse_psf1(data, parsed, what);
  } else if (data.size() >= 4 && std::equal(kPsf2Magic, kPsf2Magic + 4, data.begin())) {
    ok = parse_psf2(data, parsed, what);
  } else {
    what = "it is not a PSF console font";
  }
  if (ok && !parsed.has_table) {
    ok = false;
    what = "it has no Unicode table, so its characters cannot be matched to code page 437";
  }
  if (!ok) {
    error = path.string() + ": " + what;
    return false;
  }

  for (int c = 0; c < 256; ++c) {
    auto& glyph = font.glyphs[static_cast<std::size_t>(c)];
    // Clears what an earlier load may have left, so a missing character really is blank.
    glyph.fill(0);
    font.present[static_cast<std::size_t>(c)] = false;
    char32_t u = cp437_to_unicode(static_cast<std::uint8_t>(c));
    auto found = parsed.glyph_of.find(u);
    if (found == parsed.glyph_of.end()) found = parsed.glyph_of.find(cp437_alternative(static_cast<std::uint8_t>(c)));
    if (found == parsed.glyph_of.end()) continue;  // blank
    // Glyph numbers in the map are below glyph_count and the parser has checked that all glyphs
    // lie in the file, so this stays inside `data`. Glyph 3 starts 48 bytes in.
    const std::uint8_t* bitmap = parsed.bitmaps + static_cast<std::size_t>(found->second) * parsed.bytes_per_glyph;
    std::copy(bitmap, bitmap + ConsoleFont::kHeight, glyph.begin());
    font.present[static_cast<std::size_t>(c)] = true;
  }
  font.source = path;
  return true;
}

std::vector<std::filesystem::path> completing_font_paths() {
  const std::filesystem::path dir = "/usr/share/consolefonts";
  return {dir / "FullCyrSlav-VGA16.psf.gz", dir / "FullGreek-VGA16.psf.gz"};
}

bool load_default_console_font(ConsoleFont& font, std::string& error) {
  std::string tried;
  for (const auto& path : default_font_paths()) {
    std::string e;
    if (!load_console_font(path, font, e)) {
      tried += "\n  " + e;
      continue;
    }
    for (const auto& extra_path : completing_font_paths()) {
      ConsoleFont extra;
      // A completing font that does not load is skipped without a message; its characters just
      // stay missing.
      if (!load_console_font(extra_path, extra, e)) continue;
      for (std::size_t c = 0; c < 256; ++c) {
        // The main font's own glyphs are never replaced, and the first completing font to supply a
        // character wins.
        if (font.present[c] || !extra.present[c]) continue;
        font.glyphs[c] = extra.glyphs[c];
        font.present[c] = true;
      }
    }
    // Reached even if gaps remain. `font.source` still names the main font alone.
    return true;
  }
  error = "no usable 8 x 16 console font (Debian's package console-setup-linux provides them); tried:" + tried;
  return false;
}

}  // namespace host
