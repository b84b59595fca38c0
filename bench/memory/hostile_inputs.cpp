// Writes inputs made to cost the tools as much as a file of their size can:
// modules of millions of empty rows, songs full of notes or of sample data,
// PNGs whose header or chunks claim far more than the file holds. Usage:
// vrede-hostile-inputs FOLDER. scripts/tool-memory runs every tool on them.
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/tracker/xm_writer.h"
#include "tools/writers/mxm_builder.h"

namespace {

namespace fs = std::filesystem;

void write(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error(path.string() + ": cannot be written");
}

// A module of `patterns` patterns of `rows` empty rows each over 32
// channels, played in turn, `orders` orders in all.
std::vector<std::uint8_t> empty_rows(unsigned patterns, std::uint32_t rows, unsigned orders) {
  tools::Module m;
  m.channels = 32;
  m.patterns.assign(patterns, tools::Pattern{1});
  m.orders.clear();
  for (unsigned k = 0; k < orders; ++k) m.orders.push_back(static_cast<std::uint8_t>(k % patterns));
  std::vector<std::uint8_t> file = m.build();
  for (unsigned p = 0; p < patterns; ++p) {
    const auto at = static_cast<std::uint32_t>(file.size());
    tools::put_u32(file, 0x350 + 4 * p, at);
    file.resize(at + 4 + rows, 0);
    tools::put_u32(file, at, rows);
  }
  return file;
}

std::vector<std::uint8_t> xm_of(const tracker::XmSong& s) { return tracker::write_xm(s); }

std::string be32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}

std::string chunk(const std::string& type, const std::string& data, std::uint32_t length) {
  const std::string body = type + data;
  const auto crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
  return be32(length) + body + be32(static_cast<std::uint32_t>(crc));
}

std::vector<std::uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vrede-hostile-inputs FOLDER\n");
    return 2;
  }
  const fs::path root = argv[1];
  try {
    fs::create_directories(root);
    write(root / "rows16m.mxm", empty_rows(1, 16u << 20, 256));
    write(root / "patterns256.mxm", empty_rows(256, 64u << 10, 256));

    tracker::XmSong notes;  // 256 patterns of 256 rows, every cell of 32 channels a note
    notes.channels = 32;
    for (int p = 0; p < 256; ++p) {
      notes.orders.push_back(static_cast<std::uint8_t>(p));
      tracker::XmPattern pattern;
      pattern.rows = 256;
      pattern.cells.assign(256 * 32, tracker::XmCell{49, 1, 0, 0, 0});
      notes.patterns.push_back(pattern);
    }
    tracker::XmInstrument one;
    one.samples.emplace_back().points.assign(1000, 100);
    notes.instruments.push_back(one);
    write(root / "cells.xm", xm_of(notes));

    tracker::XmSong samples;  // 128 instruments of 16 looping samples, 16 MiB of 8-bit data
    samples.channels = 4;
    samples.orders = {0};
    samples.patterns.resize(1);
    for (int i = 0; i < 128; ++i) {
      tracker::XmInstrument ins;
      for (int k = 0; k < 16; ++k) {
        tracker::XmSample& s = ins.samples.emplace_back();
        s.points.assign(8192, static_cast<std::int16_t>(k * 8 - 64));
        s.loop_type = 1;
        s.loop_length = 8000;
      }
      ins.keymap.fill(1);
      samples.instruments.push_back(ins);
    }
    write(root / "samples.xm", xm_of(samples));

    tracker::XmSong wide;  // one 16-bit sample of 8 Mi points
    wide.channels = 4;
    wide.orders = {0};
    wide.patterns.resize(1);
    tracker::XmInstrument big;
    tracker::XmSample& s16 = big.samples.emplace_back();
    s16.sixteen_bit = true;
    s16.points.assign(8u << 20, 1234);
    wide.instruments.push_back(big);
    write(root / "big16.xm", xm_of(wide));

    const std::string signature = "\x89PNG\r\n\x1a\n";
    auto ihdr = [&](std::uint32_t w, std::uint32_t h) {
      return chunk("IHDR", be32(w) + be32(h) + std::string("\x08\x03\x00\x00\x00", 5), 13);
    };
    const std::string pixels = chunk("PLTE", std::string(6, '\0'), 6) +
                               chunk("IDAT", std::string("\x78\x9c\x03\x00", 4), 4) + chunk("IEND", "", 0);
    write(root / "huge.png", bytes_of(signature + ihdr(65535, 65535) + pixels));
    write(root / "text.png", bytes_of(signature + ihdr(8, 4) + be32(0x7FFFFFFF) + "tEXt"));
    // A compressed text of 8 MiB in a few kilobytes, a hundred times.
    std::string zeros(8u << 20, '\0');
    std::vector<Bytef> packed(compressBound(zeros.size()));
    uLongf packed_size = packed.size();
    compress(packed.data(), &packed_size, reinterpret_cast<const Bytef*>(zeros.data()), zeros.size());
    const std::string ztxt = chunk("zTXt", std::string("Comment\0\0", 9) + std::string(packed.begin(), packed.begin() + packed_size),
                                   static_cast<std::uint32_t>(9 + packed_size));
    std::string bomb = signature + ihdr(8, 4);
    for (int k = 0; k < 100; ++k) bomb += ztxt;
    write(root / "ztxt.png", bytes_of(bomb + pixels));
    // For png2pcx --fit and make-show, which decode pictures scaled down: a
    // header of 30000 x 30000 (more pixels than they take), and whole RGB
    // pictures of one colour in a few kilobytes each: 4096 x 4096, 50
    // million pixels, and the shapes of a wide panorama and a tall strip.
    write(root / "photo-header.png", bytes_of(signature + chunk("IHDR", be32(30000) + be32(30000) + std::string("\x08\x02\x00\x00\x00", 5), 13) + pixels));
    auto flat_png = [&](const char* name, std::uint32_t width, std::uint32_t height) {
      std::string raw(static_cast<std::size_t>(height) * (3 * width + 1), '\0');
      std::vector<Bytef> deflated(compressBound(raw.size()));
      uLongf deflated_size = deflated.size();
      compress2(deflated.data(), &deflated_size, reinterpret_cast<const Bytef*>(raw.data()), raw.size(), 9);
      const std::string idat(deflated.begin(), deflated.begin() + deflated_size);
      write(root / name,
            bytes_of(signature + chunk("IHDR", be32(width) + be32(height) + std::string("\x08\x02\x00\x00\x00", 5), 13) +
                     chunk("IDAT", idat, static_cast<std::uint32_t>(idat.size())) + chunk("IEND", "", 0)));
    };
    flat_png("photo16m.png", 4096, 4096);
    flat_png("photo50m.png", 8660, 5774);
    flat_png("panorama.png", 16000, 1048);
    flat_png("strip.png", 500, 30000);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vrede-hostile-inputs: %s\n", e.what());
    return 1;
  }
  return 0;
}
