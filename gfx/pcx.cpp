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
// count byte or a pixel byte) into `pixels` from `i`; true when a count byte
// ended the block and the file was stepped back onto it.
bool decode_block(std::FILE* file, const char* name, std::size_t n, bool last_block, std::uint8_t* pixels,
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
      return true;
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
  return false;
}

// The last picture decoded: into which Picture, the bytes read for it and
// what each block did, and the pixels it gave. The scene script decodes the
// picture on screen from its file at every retrace; a decode of the same
// bytes into a Picture that still holds these pixels comes to the same
// result, so it reads and compares the blocks instead of decoding them.
// Kept for the whole run, its storage reused by every call.
class LastDecode {
 public:
  struct Block {
    std::uint32_t pixels_after;  // the pixels done after the block
    bool stepped_back;           // a count byte ended it
    std::size_t bytes;
  };

  bool holds(const Picture* picture, std::int32_t width, std::int32_t height, const std::uint8_t* pixels,
             std::uint32_t total) const {
    return valid_ && picture == picture_ && width == width_ && height == height_ && pixels_.size() == total &&
           (total == 0 || std::memcmp(pixels, pixels_.data(), total) == 0);
  }
  // A decode that records afresh.
  void start(const Picture* picture, std::int32_t width, std::int32_t height) {
    valid_ = false;
    recording_ = true;
    picture_ = picture;
    width_ = width;
    height_ = height;
    bytes_.clear();
    blocks_.clear();
  }
  // Block `block`, whose bytes begin at `offset` of the recorded ones, if
  // it is the one read now.
  const Block* same_block(std::size_t block, std::size_t offset, const std::uint8_t* bytes, std::size_t n) const {
    if (block >= blocks_.size() || blocks_[block].bytes != n || bytes_.size() - offset < n) return nullptr;
    return n == 0 || std::memcmp(bytes_.data() + offset, bytes, n) == 0 ? &blocks_[block] : nullptr;
  }
  // A replayed decode that met a different block: recorded again from it.
  void resume_at(std::size_t block, std::size_t offset) {
    valid_ = false;
    recording_ = true;
    blocks_.resize(block);
    bytes_.resize(offset);
  }
  void add_bytes(const std::uint8_t* bytes, std::size_t n) {
    if (!recording_) return;
    // A stream far longer than its pixels need (runs of count 0) is not kept.
    if (bytes_.size() + n > kMostBytes) {
      recording_ = false;
      return;
    }
    bytes_.insert(bytes_.end(), bytes, bytes + n);
  }
  void add_block(const Block& block) {
    if (recording_) blocks_.push_back(block);
  }
  void finish(const std::uint8_t* pixels, std::uint32_t total) {
    if (!recording_) return;
    pixels_.assign(pixels, pixels + total);
    valid_ = true;
  }

 private:
  static constexpr std::size_t kMostBytes = 256 * 1024;

  bool valid_ = false, recording_ = false;
  const Picture* picture_ = nullptr;
  std::int32_t width_ = 0, height_ = 0;
  std::vector<std::uint8_t> bytes_;
  std::vector<Block> blocks_;
  std::vector<std::uint8_t> pixels_;
};

LastDecode last_decode;

}  // namespace

std::uint32_t pcx_picture_size(const char* name) {
  std::uint8_t header[kHeaderBytes];
  std::FILE* file = open_picture(name);
  PcxSize size = read_header(file, name, header);
  std::fclose(file);
  return kPictureHeaderBytes + static_cast<std::uint32_t>(size.width) * static_cast<std::uint32_t>(size.height);
}

std::uint32_t pcx_load_picture(const char* name, Picture* picture, std::uint32_t capacity) {
  std::FILE* file = open_picture(name);
  PcxSize size = read_header(file, name, header_buffer);
  const std::uint32_t total = static_cast<std::uint32_t>(size.width) * static_cast<std::uint32_t>(size.height);
  if (capacity < kPictureHeaderBytes || total > capacity - kPictureHeaderBytes)
    refuse(file, "Picture larger than its buffer in PCX(%s)", name);
  if (std::fseek(file, static_cast<long>(kHeaderBytes), SEEK_SET) != 0)
    refuse(file, "Pixel data incomplete in PCX(%s)", name);

  std::uint8_t* pixels = picture_pixels(picture);
  // The same picture decoded into a picture that still holds its pixels: the
  // blocks are read as ever and checked against the last decode's, and each
  // one that is the same does what it did then (the pixels it gives are in
  // place already). From the first block that differs on, the blocks are
  // decoded.
  bool replaying = last_decode.holds(picture, size.width, size.height, pixels, total);
  if (!replaying) last_decode.start(picture, size.width, size.height);
  std::size_t block = 0, offset = 0;
  std::uint32_t i = 0;
  while (i < total) {
    const std::size_t n = std::fread(read_buffer, 1, kReadBufferBytes, file);
    // A short read is the end of the file: what is left has to finish the picture.
    const bool last_block = n < kReadBufferBytes;
    if (replaying) {
      if (const LastDecode::Block* same = last_decode.same_block(block, offset, read_buffer, n)) {
        if (same->stepped_back) std::fseek(file, -1, SEEK_CUR);
        i = same->pixels_after;
        offset += n;
        ++block;
        continue;
      }
      last_decode.resume_at(block, offset);
      replaying = false;
    }
    last_decode.add_bytes(read_buffer, n);
    const bool stepped_back = decode_block(file, name, n, last_block, pixels, i, total);
    last_decode.add_block({i, stepped_back, n});
    offset += n;
    ++block;
    if (i < total && last_block) refuse(file, "Pixel data incomplete in PCX(%s)", name);
  }
  if (!replaying) last_decode.finish(pixels, total);

  picture_set_size(picture, static_cast<std::uint16_t>(size.width), static_cast<std::uint16_t>(size.height));
  std::fclose(file);
  return 1;
}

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
