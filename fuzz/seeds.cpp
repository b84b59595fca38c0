// Writes the fuzz targets' first corpora, made by the project's own writers:
// small modules with every kind of field the player reads (two sample
// widths, loops, envelopes with sustain and loop, every effect), pictures
// with runs and single pixels, palette PNGs, XM songs exported from the
// modules (also in the older layouts, with ADPCM-packed samples and cut
// short), and MOD, S3M and IT songs of the tests' writers for the songs that
// import reads with libxmp. Usage: vrede-fuzz-seeds FOLDER
// (it fills FOLDER/module, FOLDER/player, FOLDER/pcx, FOLDER/png and FOLDER/xm).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/song_writers.h"
#include "tests/support/xm_layouts.h"
#include "tools/tracker/song_export.h"
#include "tools/writers/mxm_builder.h"
#include "tools/writers/pcx_writer.h"
#include "host/files/png_file.h"

namespace {

namespace fs = std::filesystem;

// Builds an instrument with both sample widths, one looped both ways and one transposed, and with
// both envelopes filled. song() puts it first in its list, so cells name it as instrument 1.
tools::Instrument lead() {
  tools::Sample s8;
  s8.points = {10, -20, 30, -40, 50, -60, 70, -80};
  s8.loop = tools::Loop::bidirectional;
  s8.loop_start = 2;
  // The end equals the number of points, so the loop covers the last six of the eight. Shortening
  // the points means moving this too.
  s8.loop_end = 8;
  s8.default_volume = 48;
  s8.default_panning = 200;
  tools::Sample s16 = tools::Sample::square16(32, 8, 12000);
  s16.transpose = -256;
  tools::Instrument ins;
  ins.samples = {s8, s16};
  ins.map(tools::note("C-5"), tools::kHighestNote, 1);
  ins.fadeout = 1024;
  ins.autovib = {.wave = 1, .sweep = 8, .depth = 6, .rate = 12};
  ins.volume_envelope = tools::Envelope::at_ticks({{0, 64}, {3, 40}, {9, 52}, {20, 0}});
  // Sustain and loop name points by index from 0, not by tick: the hold is at tick 3 with value
  // 40, and the loop runs from there to tick 9.
  ins.volume_envelope.sustain = 1;
  ins.volume_envelope.loop_start = 1;
  ins.volume_envelope.loop_end = 2;
  ins.panning_envelope = tools::Envelope::at_ticks({{0, 0}, {6, 64}, {12, 32}});
  return ins;
}

// Rows that go through the notes, the volume column and every effect with a
// few parameters.
tools::Module song(bool linear, bool delta_coded) {
  tools::Module m;
  m.channels = 4;
  m.speed = 3;
  m.linear = linear;
  m.delta_coded = delta_coded;
  m.instruments = {lead(), tools::Instrument::single(tools::Sample::square8(64, 16))};
  tools::Pattern a{64}, b{16};
  // The multipliers spread the values over 64 rows while keeping the output repeatable. Row 10,
  // for example, gets channel 2, instrument 1, note 75 and volume 34. Every ninth row, from row 8,
  // is a key-off instead of a note.
  for (std::uint32_t r = 0; r < 64; ++r) {
    // Each effect number turns up only while kEffectCount is at most 64, the number of rows here.
    const auto effect = static_cast<std::uint8_t>(r % player::kEffectCount);
    // Extended effects get a parameter of 0 to 15, the others any byte. For row 10 that is 70 % 16
    // = 6 or 370 % 256 = 114.
    const auto param = static_cast<std::uint8_t>(effect >= player::effect::first_extended ? (r * 7) % 16 : (r * 37) % 256);
    a.put(r, {.channel = static_cast<std::uint8_t>(r % 4),
              .note = static_cast<std::uint8_t>(r % 9 == 8 ? tools::kKeyOff : 25 + (r * 5) % 60),
              .instrument = static_cast<std::uint8_t>(1 + r % 2),
              .volume = static_cast<std::uint8_t>((r * 29) % 256),
              .effect = effect,
              .param = param});
  }
  b.put(0, {.channel = 1, .note = tools::note("C-4"), .instrument = 2});
  b.put(4, {.channel = 2, .effect = tools::effect::S, .param = 5});
  // By the usual tracker convention, parameter 0 marks the start of the loop and a later non-zero
  // one gives the number of repeats, so both cells stay on channel 3 with the start first.
  b.put(8, {.channel = 3, .effect = tools::effect::pattern_loop, .param = 0});
  b.put(12, {.channel = 3, .effect = tools::effect::pattern_loop, .param = 2});
  m.patterns = {a, b};
  // The long pattern comes round again after the short one, so it is also entered with the
  // channels as pattern 1 left them.
  m.orders = {0, 1, 0};
  return m;
}

// A minimal module of one channel, two rows and a single note. What is not set here, the orders
// among them, stays at the builder's defaults.
tools::Module tiny() {
  tools::Module m;
  m.channels = 1;
  m.patterns = {tools::Pattern{2}};
  m.patterns[0].put(0, {.channel = 0, .note = tools::note("A-4"), .instrument = 1});
  m.instruments = {tools::Instrument::single(tools::Sample::square8(16, 4))};
  return m;
}

// Replaces a file that is already there but does not create its folder. A failed open leaves the
// stream in a failed state, so the test after the write reports that as well; main turns the
// exception into exit status 1.
void write(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error(path.string() + ": cannot be written");
}

// A MOD and an S3M with notes, instruments alone and a few effects.
foreign_test::ModSong foreign_song_mod() {
  foreign_test::ModSong s = foreign_test::mod_song();
  s.orders = {0, 1};
  // A MOD period is inversely related to pitch: 214 sounds an octave above 428, and 856 an octave
  // below.
  s.cell(0, 0, 0) = {.period = 428, .sample = 1, .effect = 0xA, .param = 0x02};
  s.cell(0, 2, 1) = {.period = 214, .sample = 1, .effect = 0xE, .param = 0x62};
  // No period is given, so this cell names a sample without starting a new note.
  s.cell(0, 4, 2) = {.sample = 1, .effect = 0x4, .param = 0x46};
  s.cell(1, 1, 3) = {.period = 856, .sample = 1, .effect = 0x3, .param = 0x10};
  return s;
}

foreign_test::S3mSong foreign_song_s3m() {
  foreign_test::S3mSong s = foreign_test::s3m_song();
  s.orders = {0, 0};
  s.cell(0, 0, 0) = {.note = foreign_test::s3m_note("C-4"), .instrument = 1, .volume = 40, .command = 'D', .info = 0x0F};
  // In S3M a zero parameter to D repeats the last one, so this row depends on the 0x0F in the row
  // before.
  s.cell(0, 1, 0) = {.command = 'D', .info = 0};
  // Note 254 is the S3M note-off, not a pitch.
  s.cell(0, 2, 1) = {.note = 254};
  s.cell(0, 3, 2) = {.note = foreign_test::s3m_note("G-5"), .instrument = 1, .command = 'Q', .info = 0x42};
  return s;
}

// An IT of an instrument with envelopes, the volume column and effects.
foreign_test::ItSong foreign_song_it() {
  foreign_test::ItSong s = foreign_test::it_song();
  foreign_test::ItInstrument ins;
  ins.fadeout = 16;
  ins.volume = {.on = true, .points = {{0, 64}, {8, 20}, {16, 40}}, .loop_start = 1, .loop_end = 2, .sustain_start = 0, .sustain_end = 0};
  ins.panning = {.on = true, .points = {{0, -10}, {8, 20}}};
  s.instruments = {ins};
  s.cell(0, 0, 0) = {.note = foreign_test::it_note("C-5"), .instrument = 1, .volume = 40, .command = 'D', .info = 0x0F};
  // In IT, volume column values above 64 are commands: 203 lies in the vibrato range, and the 150
  // further down is a panning of 22. K with 0 continues the slide set by D in the row before.
  s.cell(0, 1, 0) = {.volume = 203, .command = 'K', .info = 0};
  s.cell(0, 2, 1) = {.note = 255};
  // C leaves the pattern for row 16 of the next one, as IT reads the parameter as plain
  // hexadecimal.
  s.cell(0, 3, 2) = {.note = foreign_test::it_note("G-6"), .instrument = 1, .volume = 150, .command = 'C', .info = 0x10};
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vrede-fuzz-seeds FOLDER\n");
    return 2;
  }
  const fs::path root = argv[1];
  try {
    // All folders are made before the first write, since write() needs them. Folders that exist
    // already are no error, so the program can be run again on the same root.
    for (const char* target : {"module", "player", "pcx", "png", "xm"}) fs::create_directories(root / target);
    // The two flags change together, so two songs cover both values of each.
    const std::vector<std::pair<const char*, tools::Module>> modules = {
        {"song-linear.mxm", song(true, false)}, {"song-amiga-delta.mxm", song(false, true)}, {"tiny.mxm", tiny()}};
    for (const auto& [name, module] : modules) {
      write(root / "module" / name, module.build());
      write(root / "player" / name, module.build());
      // The XM seeds are derived from the module just written, and a failed export stops the whole
      // run, leaving the files written so far.
      const tracker::ExportResult song = tracker::export_mxm(module.build(), "seed");
      if (!song.ok()) throw std::runtime_error(std::string(name) + ": " + song.error);
      const std::string stem = fs::path(name).stem().string();
      write(root / "xm" / (stem + ".xm"), song.xm);
      // The older layouts, ADPCM-packed samples and files cut short, which
      // the reader takes as players do.
      write(root / "xm" / (stem + "-1.03.xm"), xm_layouts::older_layout(song.xm, 0x0103));
      write(root / "xm" / (stem + "-1.02.xm"), xm_layouts::older_layout(song.xm, 0x0102));
      write(root / "xm" / (stem + "-adpcm.xm"), xm_layouts::adpcm_packed(song.xm));
      for (const unsigned percent : {40u, 90u}) {
        std::vector<std::uint8_t> cut = xm_layouts::older_layout(song.xm, 0x0103);
        // Multiplying before dividing keeps the percentage in whole numbers: 1001 bytes at 40
        // percent become 400. Each layout is cut from a full copy, not from the piece cut before.
        cut.resize(cut.size() * percent / 100);
        write(root / "xm" / (stem + "-1.03-cut" + std::to_string(percent) + ".xm"), cut);
        cut = song.xm;
        cut.resize(cut.size() * percent / 100);
        write(root / "xm" / (stem + "-cut" + std::to_string(percent) + ".xm"), cut);
      }
    }
    // These share the XM folder because that target hands the same bytes to the general song
    // import, not only to the XM reader.
    write(root / "xm" / "song.mod", foreign_test::write_mod(foreign_song_mod()));
    write(root / "xm" / "song.s3m", foreign_test::write_s3m(foreign_song_s3m()));
    write(root / "xm" / "song.it", foreign_test::write_it(foreign_song_it()));

    std::string error;
    std::array<std::uint8_t, 768> palette{};
    // The product wraps at 256, so byte 37 becomes 259 - 256 = 3.
    for (std::size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<std::uint8_t>(i * 7);
    const struct {
      const char* name;
      std::uint16_t width, height;
    } pictures[] = {{"small", 8, 4}, {"wide", 320, 3}, {"odd", 13, 7}};
    // Both formats get the same pixels and palette. The sizes stay within 320 x 200, beyond which
    // the readers refuse a picture.
    for (const auto& p : pictures) {
      std::vector<std::uint8_t> pixels(static_cast<std::size_t>(p.width) * p.height);
      // Five pixels of their own index alternate with ten of 0xC7: 0 to 4, then a run over 5 to
      // 14, then 15 to 19. As the PCX reader takes bytes from 0xC0 up as counts, 0xC7 can only be
      // stored behind a count byte.
      for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i / 5 % 3 ? 0xC7 : i);
      if (!tools::pcx_write_file(root / "pcx" / (std::string(p.name) + ".pcx"), p.width, p.height, pixels.data(),
                                 palette, error))
        throw std::runtime_error(error);
      host::PaletteImage image;
      image.width = p.width;
      image.height = p.height;
      image.pixels = pixels;
      image.palette8 = palette;
      image.colours = p.width == 13 ? 17 : 256;
      if (!host::write_palette_png(root / "png" / (std::string(p.name) + ".png"), image, error))
        throw std::runtime_error(error);
    }
  } catch (const std::exception& e) {
    // Failures from any step end here with status 1, while a wrong argument count gives 2.
    std::fprintf(stderr, "vrede-fuzz-seeds: %s\n", e.what());
    return 1;
  }
  return 0;
}
