// The 256-colour PCX reader: the picture size from the header, the
// run-length decoded pixels, and the palette at the end of the file.
#include "gfx/pcx.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <vector>

#include "fatal/fatal_error.h"
#include "platform/dos.h"

namespace gfx {

namespace {

constexpr std::size_t kHeaderBytes = 128;
constexpr std::size_t kReadBufferBytes = 4096;
constexpr long kPaletteDistance = 769;  // the marker byte and 768 palette bytes before the end
constexpr std::uint8_t kPaletteMarker = 12;
constexpr std::uint8_t kCountByte = 0xC0;
constexpr std::uint32_t kLongestRun = 64;  // a count byte's run is at most 63 pixels

// The index of the lowest byte of `marks` (a 64-bit word loaded from memory)
// with its top bit set.
int first_marked_byte(std::uint64_t marks) {
  if constexpr (std::endian::native == std::endian::little)
    return __builtin_ctzll(marks) / 8;
  else
    return __builtin_clzll(marks) / 8;
}

// Kept for the whole run and reused by every call: the scene script decodes
// a picture once per frame, so nothing here is allocated per call.
std::uint8_t header_buffer[kHeaderBytes];
std::uint8_t read_buffer[kReadBufferBytes];

struct PcxSize {
  std::int32_t width;
  std::int32_t height;
};

std::int16_t header_field(const std::uint8_t* header, int offset) {
  return static_cast<std::int16_t>(header[offset] | (header[offset + 1] << 8));
}

// The file is closed before the program ends, so that a refusal leaves
// nothing open behind it.
[[noreturn]] void refuse(std::FILE* file, const char* message, const char* name) {
  if (file) std::fclose(file);
  fatal::fatal_error(message, name);
}

std::FILE* open_picture(const char* name) {
  std::FILE* file = platform::dos_fopen(name, "rb");
  if (!file) refuse(nullptr, "Could not open PCX(%s)", name);
  return file;
}

// Reads the 128-byte header into `header` and checks what the reader relies
// on: 8 bits per pixel, and a size that a 320 x 200 screen can show.
PcxSize read_header(std::FILE* file, const char* name, std::uint8_t* header) {
  if (std::fread(header, 1, kHeaderBytes, file) != kHeaderBytes) refuse(file, "PCX header incomplete(%s)", name);
  if (header[3] != 8) refuse(file, "Number of colors differs from 256(%s)", name);
  // Width and height in 32-bit signed arithmetic from the signed 16-bit fields.
  PcxSize size;
  size.width = static_cast<std::int32_t>(header_field(header, 8)) - header_field(header, 4) + 1;
  size.height = static_cast<std::int32_t>(header_field(header, 10)) - header_field(header, 6) + 1;
  if (size.width < 0 || size.height < 0) refuse(file, "Picture size negative in PCX(%s)", name);
  if (size.width > kScreenWidth || size.height > kScreenHeight)
    refuse(file, "Picture larger than 320x200 in PCX(%s)", name);
  return size;
}

// Decodes one block of n bytes read into `read_buffer` (it starts with a
// count byte or a pixel byte) into `pixels` from `i`. A count byte that ends
// the block steps the file back onto it, so that the next block starts with it.
void decode_block(std::FILE* file, const char* name, std::size_t n, bool last_block, std::uint8_t* pixels,
                  std::uint32_t& i, std::uint32_t total) {
  std::size_t j = 0;
  while (j < n && i < total) {
    // While the longest run fits the picture and the block holds a count
    // byte's value: one run or pixel a pass, without branching on which.
    // What is stored past the run lies below `total` and is written again
    // by what follows.
    while (j + 2 <= n && total - i >= kLongestRun) {
      const std::uint8_t b = read_buffer[j];
      const bool run = (b & kCountByte) == kCountByte;
      const std::uint8_t value = run ? read_buffer[j + 1] : b;
      const std::uint32_t length = run ? static_cast<std::uint32_t>(b ^ kCountByte) : 1u;
      std::uint8_t pattern[16];
      std::memset(pattern, value, sizeof pattern);
      std::memcpy(pixels + i, pattern, 16);
      if (length > 16)
        for (std::uint32_t k = 16; k < kLongestRun; k += 16) std::memcpy(pixels + i + k, pattern, 16);
      i += length;
      j += run ? 2 : 1;
    }
    if (j == n || i == total) break;
    // Eight bytes at a time while they hold no count byte: each is a pixel.
    // Pixels written ahead of a count byte lie below `total` and are
    // written again by the run that follows.
    while (j + 8 <= n && i + 8 <= total) {
      std::uint64_t bytes;
      std::memcpy(&bytes, read_buffer + j, 8);
      std::memcpy(pixels + i, read_buffer + j, 8);
      const std::uint64_t counts = bytes & (bytes << 1) & 0x8080808080808080ull;  // bits 7 and 6 both set
      if (counts != 0) {
        const unsigned literal = static_cast<unsigned>(first_marked_byte(counts));
        i += literal;
        j += literal;
        break;
      }
      i += 8;
      j += 8;
    }
    if (j == n || i == total) break;
    const std::uint8_t b = read_buffer[j++];
    if ((b & kCountByte) != kCountByte) {
      pixels[i++] = b;  // a byte below 0xC0 is one pixel of its own value
      continue;
    }
    if (j == n) {
      // The count byte ends the block: step back so that the next read
      // starts with it and the run is decoded whole.
      if (last_block) refuse(file, "Pixel data incomplete in PCX(%s)", name);
      std::fseek(file, -1, SEEK_CUR);
      return;
    }
    // A run past the last pixel is cut at it. Where the picture has room,
    // the longest run's worth is stored at once; the pixels past the run
    // lie below `total` and are written again by what follows.
    const std::uint32_t count = std::min<std::uint32_t>(b ^ kCountByte, total - i);
    if (total - i >= kLongestRun)
      std::memset(pixels + i, read_buffer[j++], kLongestRun);
    else
      std::memset(pixels + i, read_buffer[j++], count);
    i += count;
  }
}

// Pictures decoded from files that have not changed since, by the file's
// version: the scene script loads the picture on screen at every retrace,
// and a show comes back to its pictures, so each file is decoded once for as
// long as it stays the same. At most kKeptBytes of pixels are kept, the
// least recently used going first; kept for the whole run.
class KeptPictures {
 public:
  struct Kept {
    std::uint64_t version;
    std::int32_t width, height;
    std::vector<std::uint8_t> pixels;
    std::uint64_t used;
  };

  const Kept* find(std::uint64_t version, std::int32_t width, std::int32_t height) {
    if (version == 0) return nullptr;
    for (Kept& k : kept_) {
      if (k.version == version && k.width == width && k.height == height) {
        k.used = ++clock_;
        return &k;
      }
    }
    return nullptr;
  }

  void add(std::uint64_t version, std::int32_t width, std::int32_t height, const std::uint8_t* pixels,
           std::uint32_t total) {
    if (version == 0 || total > kKeptBytes) return;
    while (bytes_ + total > kKeptBytes) {
      auto oldest = std::min_element(kept_.begin(), kept_.end(), [](const Kept& x, const Kept& y) { return x.used < y.used; });
      bytes_ -= oldest->pixels.size();
      kept_.erase(oldest);
    }
    kept_.push_back({version, width, height, std::vector<std::uint8_t>(pixels, pixels + total), ++clock_});
    bytes_ += total;
  }

 private:
  static constexpr std::size_t kKeptBytes = 4u << 20;

  std::vector<Kept> kept_;
  std::size_t bytes_ = 0;
  std::uint64_t clock_ = 0;
};

KeptPictures kept_pictures;
std::uint64_t decodes = 0;

// Decodes the pixel data after the header into `pixels`.
void decode_pixels(std::FILE* file, const char* name, std::uint8_t* pixels, std::uint32_t total) {
  std::uint32_t i = 0;
  while (i < total) {
    const std::size_t n = std::fread(read_buffer, 1, kReadBufferBytes, file);
    // A short read is the end of the file: what is left has to finish the picture.
    const bool last_block = n < kReadBufferBytes;
    decode_block(file, name, n, last_block, pixels, i, total);
    if (i < total && last_block) refuse(file, "Pixel data incomplete in PCX(%s)", name);
  }
}

}  // namespace

std::uint32_t pcx_picture_size(const char* name) {
  std::uint8_t header[kHeaderBytes];
  std::FILE* file = open_picture(name);
  PcxSize size = read_header(file, name, header);
  std::fclose(file);
  return kPictureHeaderBytes + static_cast<std::uint32_t>(size.width) * static_cast<std::uint32_t>(size.height);
}

std::uint32_t pcx_load_picture(const char* name, Picture* picture, std::uint32_t capacity) {
  std::uint64_t held = 0;
  return pcx_reload_picture(name, picture, capacity, held);
}

std::uint32_t pcx_reload_picture(const char* name, Picture* picture, std::uint32_t capacity, std::uint64_t& held) {
  // Until the load is complete the block holds no version: a refusal that
  // does not end the program leaves it to be loaded whole next time.
  const std::uint64_t had = held;
  held = 0;
  std::uint64_t version = 0;
  std::FILE* file = platform::dos_fopen_read(name, version);
  if (!file) refuse(nullptr, "Could not open PCX(%s)", name);
  PcxSize size = read_header(file, name, header_buffer);
  const std::uint32_t total = static_cast<std::uint32_t>(size.width) * static_cast<std::uint32_t>(size.height);
  if (capacity < kPictureHeaderBytes || total > capacity - kPictureHeaderBytes)
    refuse(file, "Picture larger than its buffer in PCX(%s)", name);

  std::uint8_t* pixels = picture_pixels(picture);
  if (const KeptPictures::Kept* kept = kept_pictures.find(version, size.width, size.height)) {
    if (total != 0 && version != had) std::memcpy(pixels, kept->pixels.data(), total);
  } else {
    if (std::fseek(file, static_cast<long>(kHeaderBytes), SEEK_SET) != 0)
      refuse(file, "Pixel data incomplete in PCX(%s)", name);
    decode_pixels(file, name, pixels, total);
    ++decodes;
    kept_pictures.add(version, size.width, size.height, pixels, total);
  }

  picture_set_size(picture, static_cast<std::uint16_t>(size.width), static_cast<std::uint16_t>(size.height));
  held = version;
  std::fclose(file);
  return 1;
}

std::uint64_t pcx_decodes() { return decodes; }

void pcx_load_palette(const char* name, Palette& palette) {
  std::FILE* file = open_picture(name);
  if (std::fseek(file, -kPaletteDistance, SEEK_END) != 0) refuse(file, "PCX too short for a palette(%s)", name);
  std::uint8_t marker = 0;
  if (std::fread(&marker, 1, 1, file) != 1 || marker != kPaletteMarker)
    refuse(file, "Palette not found in PCX(%s)", name);
  if (std::fread(palette.data(), 1, palette.size(), file) != palette.size())
    refuse(file, "PCX too short for a palette(%s)", name);
  // 8-bit colour components 0..255 become DAC values 0..63.
  for (std::uint8_t& b : palette) b = static_cast<std::uint8_t>(b >> 2);
  std::fclose(file);
}

}  // namespace gfx
