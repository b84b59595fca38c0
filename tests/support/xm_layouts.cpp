/*
 * Rearranges the bytes of a version 1.04 XM file without decoding its cells. split cuts the file
 * into header, patterns, instruments, sample data and tail, and both public functions join those
 * parts again: older_layout in another order, adpcm_packed in the same order with some samples
 * repacked. Neither result can go back through split: one carries another version number, and in
 * the other a packed sample's length no longer matches its bytes.
 */
#include "tests/support/xm_layouts.h"

#include <algorithm>
#include <stdexcept>

namespace xm_layouts {
namespace {

using Bytes = std::vector<std::uint8_t>;

// at() makes a read past the end throw std::out_of_range, so a field missing from a short file is
// not read as data.
std::uint32_t u16(const Bytes& b, std::size_t at) { return b.at(at) | (b.at(at + 1) << 8); }
std::uint32_t u32(const Bytes& b, std::size_t at) { return u16(b, at) | (u16(b, at + 2) << 16); }
void put16(Bytes& b, std::size_t at, std::uint32_t v) {
  b.at(at) = static_cast<std::uint8_t>(v);
  b.at(at + 1) = static_cast<std::uint8_t>(v >> 8);
}

// A version 1.04 file cut into its parts.
struct Parts {
  Bytes header;                   // up to the first pattern
  std::vector<Bytes> patterns;    // each header and its packed cells
  std::vector<Bytes> instruments; // each header and its sample headers
  std::vector<std::vector<Bytes>> data;  // each instrument's samples' data
  Bytes rest;                     // after the last sample's data
};

Parts split(const Bytes& xm) {
  if (xm.size() < 80 || u16(xm, 58) != 0x0104) throw std::invalid_argument("not an XM of version 1.04");
  Parts parts;
  // The header's size counts from its own field at 60: a size of 276 puts the first pattern at
  // 336.
  std::size_t pos = 60 + u32(xm, 60);
  parts.header.assign(xm.begin(), xm.begin() + static_cast<std::ptrdiff_t>(pos));
  auto take = [&](std::size_t n) {
    // Compared with what is left, as pos + n could overflow for a huge n.
    if (n > xm.size() - pos) throw std::invalid_argument("an XM cut short");
    Bytes part(xm.begin() + static_cast<std::ptrdiff_t>(pos), xm.begin() + static_cast<std::ptrdiff_t>(pos + n));
    pos += n;
    return part;
  };
  // A pattern is its header, whose length comes first, plus the packed size stored at offset 7.
  for (std::uint32_t p = 0, n = u16(xm, 70); p < n; ++p) parts.patterns.push_back(take(u32(xm, pos) + u16(xm, pos + 7)));
  for (std::uint32_t i = 0, n = u16(xm, 72); i < n; ++i) {
    const std::size_t at = pos;
    const std::uint32_t samples = u16(xm, at + 27);
    // The size of a sample header is read only when there are samples, as an instrument without
    // them may end before that field.
    const std::uint32_t sample_header = samples ? u32(xm, at + 29) : 0;
    parts.instruments.push_back(take(u32(xm, at) + samples * sample_header));
    const std::size_t headers = at + u32(xm, at);
    parts.data.emplace_back();
    // The data follows all of the instrument's sample headers, in their order; each header starts
    // with its sample's length in bytes.
    for (std::uint32_t s = 0; s < samples; ++s) parts.data.back().push_back(take(u32(xm, headers + s * sample_header)));
  }
  parts.rest.assign(xm.begin() + static_cast<std::ptrdiff_t>(pos), xm.end());
  return parts;
}

Bytes& operator<<(Bytes& out, const Bytes& part) {
  out.insert(out.end(), part.begin(), part.end());
  return out;
}

}  // namespace

Bytes older_layout(const Bytes& xm, std::uint16_t version) {
  if (version != 0x0102 && version != 0x0103) throw std::invalid_argument("older layouts are 1.02 and 1.03");
  const Parts parts = split(xm);
  Bytes out = parts.header;
  put16(out, 58, version);
  for (const Bytes& ins : parts.instruments) out << ins;
  for (const Bytes& p : parts.patterns) {
    if (version == 0x0103) {
      out << p;
      continue;
    }
    // Length, packing type, rows less one in a byte, packed size.
    const std::uint32_t header = u32(p, 0);
    // The new header has 8 bytes instead of 9 because the row count shrinks to one: 64 rows become
    // 63, and 256 still fit as 255. The cells are then copied from the old header's stated end.
    Bytes short_header = {8, 0, 0, 0, p[4], static_cast<std::uint8_t>(u16(p, 5) - 1), p[7], p[8]};
    out << short_header;
    out.insert(out.end(), p.begin() + header, p.end());
  }
  for (const std::vector<Bytes>& samples : parts.data)
    for (const Bytes& d : samples) out << d;
  return out << parts.rest;
}

Bytes adpcm_packed(const Bytes& xm) {
  Parts parts = split(xm);
  for (std::size_t i = 0; i < parts.instruments.size(); ++i) {
    Bytes& ins = parts.instruments[i];
    const std::size_t headers = u32(ins, 0);
    const std::uint32_t sample_header = parts.data[i].empty() ? 0 : u32(ins, 29);
    for (std::size_t s = 0; s < parts.data[i].size(); ++s) {
      const std::size_t h = headers + s * sample_header;
      Bytes& d = parts.data[i][s];
      // The stored bytes are the steps from point to point already.
      Bytes steps;
      for (std::uint8_t b : d)
        if (std::find(steps.begin(), steps.end(), b) == steps.end()) steps.push_back(b);
      // Samples that are 16-bit, empty or have more than 16 different steps stay as they are.
      if ((ins[h + 14] & 0x10) || d.empty() || steps.size() > 16) continue;
      steps.resize(16);
      Bytes packed = steps;
      packed.resize(16 + (d.size() + 1) / 2);
      for (std::size_t k = 0; k < d.size(); ++k) {
        // The search finds the first match, so the zeros that fill up a short table never stand in
        // for a real step. Indexes 2 and 5 pack to 0x52, and an odd last point leaves the high
        // half zero.
        const auto index = static_cast<std::uint8_t>(std::find(steps.begin(), steps.end(), d[k]) - steps.begin());
        packed[16 + k / 2] |= static_cast<std::uint8_t>(k % 2 ? index << 4 : index);
      }
      // Marks the sample as packed. Its length still counts points, so a reader has to work out
      // the stored size: 5 points take 16 + 3 = 19 bytes.
      ins[h + 17] = 0xAD;
      d = std::move(packed);
    }
  }
  Bytes out = parts.header;
  for (const Bytes& p : parts.patterns) out << p;
  for (std::size_t i = 0; i < parts.instruments.size(); ++i) {
    out << parts.instruments[i];
    for (const Bytes& d : parts.data[i]) out << d;
  }
  return out << parts.rest;
}

}  // namespace xm_layouts
