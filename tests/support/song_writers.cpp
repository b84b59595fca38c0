/*
 * Turns small in-memory songs into the bytes of MOD, S3M and IT files. A maker such as mod_song
 * gives a one-pattern song with a square-wave sample, cell() grows the pattern list and hands out
 * cells to fill, and a writer such as write_mod lays the whole file out in a byte vector. Channel
 * and row counts fix a pattern's size when it is made, so they have to be settled before cells are
 * filled. MOD goes out in one pass, while S3M and IT reserve pointer tables and sample headers
 * first and fill them in once the offsets are known.
 */
#include "tests/support/song_writers.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace foreign_test {
namespace {

// MOD stores its 16-bit fields high byte first: 428 (0x01AC) goes out as 01 AC. S3M and IT are
// little-endian and use put16, which gives AC 01.
void put16be(std::vector<std::uint8_t>& out, unsigned v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v));
}
void put16(std::vector<std::uint8_t>& out, unsigned v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}
// Writes exactly `width` bytes, cutting longer text and filling shorter text with zeros, so the
// fields after it keep their fixed offsets. Text that fills the field gets no ending zero.
void put_text(std::vector<std::uint8_t>& out, const std::string& text, std::size_t width) {
  for (std::size_t k = 0; k < width; ++k) out.push_back(k < text.size() ? static_cast<std::uint8_t>(text[k]) : 0);
}
// Only grows the buffer: a size already reached leaves it as it is.
void pad_to(std::vector<std::uint8_t>& out, std::size_t size) {
  if (out.size() < size) out.resize(size, 0);
}

int semitone_of(const char* name) {
  // The entries follow the letters from A, but count semitones from C: "F#4" takes entry 5, which
  // is 5, and the sharp makes it 6. The octave is left to the callers, whose formats allow
  // different ranges.
  static const int kSemitone[7] = {9, 11, 0, 2, 4, 5, 7};  // A..G
  if (std::strlen(name) != 3 || name[0] < 'A' || name[0] > 'G') throw std::invalid_argument(name);
  return kSemitone[name[0] - 'A'] + (name[1] == '#' ? 1 : 0);
}

}  // namespace

std::vector<std::int8_t> square_wave(std::uint32_t length) {
  std::vector<std::int8_t> data(length);
  // One cycle is 16 points, so a length that is a multiple of 16, such as the 64 the makers use,
  // loops without a jump in phase.
  for (std::uint32_t k = 0; k < length; ++k) data[k] = static_cast<std::int8_t>(k % 16 < 8 ? 100 : -100);
  return data;
}

ModCell& ModSong::cell(unsigned pattern, unsigned row, unsigned channel) {
  // A pattern past the end is made together with the missing ones before it, blank and sized by
  // the present channel count. at() checks only against the whole pattern, so `channel` has to
  // stay below `channels`: with 4 channels, row 0 and channel 4 would be the first cell of row 1.
  if (patterns.size() <= pattern) patterns.resize(pattern + 1, std::vector<ModCell>(64 * channels));
  return patterns[pattern].at(row * channels + channel);
}

std::uint16_t pt_period(const char* name) {
  static const std::uint16_t kPeriods[36] = {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
                                             428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
                                             214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113};
  const int octave = name[2] - '1';
  if (octave < 0 || octave > 2) throw std::invalid_argument(name);
  // "C-2" is octave 1 and semitone 0, so entry 12, period 428.
  return kPeriods[octave * 12 + semitone_of(name)];
}

ModSong mod_song(unsigned channels) {
  ModSong s;
  s.channels = channels;
  s.patterns.assign(1, std::vector<ModCell>(64 * channels));
  s.samples.push_back({.data = square_wave(64), .loop_start = 0, .loop_length = 64});
  return s;
}

// The format holds no offsets, so a reader finds everything by size. The title (20 bytes), 31
// sample headers of 30 bytes and 130 bytes of order data put the mark at 1080 and the first
// pattern at 1084; adding or dropping a byte before that breaks the file.
std::vector<std::uint8_t> write_mod(const ModSong& song) {
  std::vector<std::uint8_t> out;
  put_text(out, "test song", 20);
  for (std::size_t k = 0; k < 31; ++k) {
    // The 31 header slots are always written; those past the song's samples come from a default
    // sample with no data.
    const ModSample s = k < song.samples.size() ? song.samples[k] : ModSample{};
    put_text(out, s.data.empty() ? "" : "sample " + std::to_string(k + 1), 22);
    // Lengths and loop points count 16-bit words, while the data loop at the end writes single
    // bytes. An even number of points keeps the two in step, so that the next sample starts where
    // the reader expects it.
    put16be(out, static_cast<unsigned>(s.data.size() / 2));
    out.push_back(s.finetune & 15);
    out.push_back(s.volume);
    // A loop of one word means no loop in MOD, so a sample without one gets start 0 and length 1,
    // not length 0.
    const bool loops = s.loop_length > 2;
    put16be(out, loops ? s.loop_start / 2 : 0);
    put16be(out, loops ? s.loop_length / 2 : 1);
  }
  out.push_back(static_cast<std::uint8_t>(song.orders.size()));
  out.push_back(127);
  for (std::size_t k = 0; k < 128; ++k) out.push_back(k < song.orders.size() ? song.orders[k] : 0);
  // The mark has to fill four characters, hence the two spellings: 6 channels give "6CHN", 12 give
  // "12CH".
  const std::string mark = song.channels == 4 ? "M.K."
                           : song.channels < 10 ? std::to_string(song.channels) + "CHN"
                                                : std::to_string(song.channels) + "CH";
  put_text(out, mark, 4);
  // MOD does not store its pattern count; readers take the highest order plus one. Orders {0, 2}
  // therefore write three patterns, with any the song lacks left blank, and patterns above the
  // highest order are not written.
  unsigned patterns = 0;
  for (const std::uint8_t o : song.orders) patterns = std::max(patterns, o + 1u);
  for (unsigned p = 0; p < patterns; ++p)
    for (unsigned k = 0; k < 64 * song.channels; ++k) {
      const ModCell c = p < song.patterns.size() ? song.patterns[p][k] : ModCell{};
      // The sample number is split around the 12-bit period. Sample 17 (0x11), period 428 (0x1AC),
      // effect 0xC and param 0x20 become 11 AC 1C 20. A period above 0xFFF would run into the
      // sample's high bits.
      out.push_back(static_cast<std::uint8_t>((c.sample & 0xF0) | (c.period >> 8)));
      out.push_back(static_cast<std::uint8_t>(c.period));
      out.push_back(static_cast<std::uint8_t>(((c.sample & 15) << 4) | (c.effect & 15)));
      out.push_back(c.param);
    }
  for (const ModSample& s : song.samples)
    for (const std::int8_t v : s.data) out.push_back(static_cast<std::uint8_t>(v));
  return out;
}

S3mCell& S3mSong::cell(unsigned pattern, unsigned row, unsigned channel) {
  if (patterns.size() <= pattern) patterns.resize(pattern + 1, std::vector<S3mCell>(64 * channels));
  return patterns[pattern].at(row * channels + channel);
}

std::uint8_t s3m_note(const char* name) {
  const int octave = name[2] - '0';
  if (octave < 0 || octave > 7) throw std::invalid_argument(name);
  // The octave goes in the high four bits and the semitone in the low four: "F#5" is 0x56.
  return static_cast<std::uint8_t>(octave << 4 | semitone_of(name));
}

S3mSong s3m_song(unsigned channels) {
  S3mSong s;
  s.channels = channels;
  s.patterns.assign(1, std::vector<S3mCell>(64 * channels));
  s.samples.push_back({.data = square_wave(64)});
  return s;
}

namespace {

// Packs a pattern row by row: a byte with the channel in its low five bits and flags above them,
// then only the fields the flags announce, in a fixed order, and a zero to end the row. Channel 1
// with note 0x40, instrument 1 and command D0F becomes A1 40 01 04 0F.
std::vector<std::uint8_t> packed_s3m_pattern(const S3mSong& song, const std::vector<S3mCell>& cells) {
  std::vector<std::uint8_t> rows;
  for (unsigned r = 0; r < 64; ++r) {
    for (unsigned ch = 0; ch < song.channels; ++ch) {
      const S3mCell& c = cells[r * song.channels + ch];
      std::uint8_t what = static_cast<std::uint8_t>(ch);
      // Note and instrument share one flag, so an instrument alone goes out with note 255, which
      // is no note.
      if (c.note != 255 || c.instrument) what |= 0x20;
      if (c.volume >= 0) what |= 0x40;
      if (c.command) what |= 0x80;
      // A blank cell has to be skipped: on channel 0 its byte would be 0 and end the row early.
      if (what == ch) continue;
      rows.push_back(what);
      if (what & 0x20) rows.insert(rows.end(), {c.note, c.instrument});
      if (what & 0x40) rows.push_back(static_cast<std::uint8_t>(c.volume));
      if (what & 0x80) rows.insert(rows.end(), {static_cast<std::uint8_t>(c.command - 'A' + 1), c.info});
    }
    rows.push_back(0);
  }
  std::vector<std::uint8_t> out;
  // The length counts its own two bytes: a blank pattern is 64 row ends, so 66.
  put16(out, static_cast<unsigned>(rows.size() + 2));
  out.insert(out.end(), rows.begin(), rows.end());
  return out;
}

// Rounds up to a multiple of 16, because S3M pointers count 16-byte units: 97 becomes 112, and 96
// stays.
std::size_t paragraph(std::size_t offset) { return (offset + 15) / 16 * 16; }

}  // namespace

std::vector<std::uint8_t> write_s3m(const S3mSong& song) {
  const std::size_t orders = song.orders.size(), instruments = song.samples.size(), patterns = song.patterns.size();
  std::vector<std::uint8_t> out;
  put_text(out, "test song", 28);
  out.insert(out.end(), {0x1A, 16, 0, 0});
  put16(out, static_cast<unsigned>(orders));
  put16(out, static_cast<unsigned>(instruments));
  put16(out, static_cast<unsigned>(patterns));
  put16(out, song.fast_slides ? 0x40 : 0);
  put16(out, 0x1320);  // Scream Tracker 3.20
  put16(out, 2);       // unsigned samples
  put_text(out, "SCRM", 4);
  out.insert(out.end(), {song.global_volume, song.speed, song.tempo, static_cast<std::uint8_t>((song.stereo ? 0x80 : 0) | 48), 0, 252});
  pad_to(out, 0x40);
  // Channels 0, 1, 2, 3 get the settings 0, 8, 1, 9, alternating between the two groups of eight;
  // 255 marks a slot the song does not use. From channel 16 on the settings repeat.
  for (unsigned ch = 0; ch < 32; ++ch) out.push_back(ch < song.channels ? static_cast<std::uint8_t>(ch % 2 ? 8 + ch / 2 % 8 : ch / 2 % 8) : 255);
  out.insert(out.end(), song.orders.begin(), song.orders.end());
  // The pointers are filled in at the end, when the offsets are known; until then they are zeros
  // that hold the place. Instruments come first in the table, then patterns.
  const std::size_t pointers = out.size();
  pad_to(out, pointers + 2 * (instruments + patterns));
  for (unsigned ch = 0; ch < 32; ++ch) {
    const bool given = ch < song.panning.size();
    // Without a given position, even channels get 3 and odd ones 12, both with the 0x20 bit that
    // given positions carry too.
    out.push_back(static_cast<std::uint8_t>(given ? 0x20 | (song.panning[ch] & 15) : ch % 2 ? 0x2C : 0x23));
  }
  std::vector<std::size_t> instrument_at, pattern_at;
  for (std::size_t i = 0; i < instruments; ++i) {
    pad_to(out, paragraph(out.size()));
    instrument_at.push_back(out.size());
    // Room for one header, whose 80 bytes are built below once the sample's data has an offset.
    pad_to(out, out.size() + 80);
  }
  for (const std::vector<S3mCell>& p : song.patterns) {
    pad_to(out, paragraph(out.size()));
    pattern_at.push_back(out.size());
    const std::vector<std::uint8_t> packed = packed_s3m_pattern(song, p);
    out.insert(out.end(), packed.begin(), packed.end());
  }
  for (std::size_t i = 0; i < instruments; ++i) {
    const S3mSample& s = song.samples[i];
    pad_to(out, paragraph(out.size()));
    const std::size_t data_at = out.size();
    // The samples are stored unsigned, as the header's format field says: -100 becomes 28 and 100
    // becomes 228.
    for (const std::int8_t v : s.data) out.push_back(static_cast<std::uint8_t>(v + 128));
    std::vector<std::uint8_t> header;
    header.push_back(1);
    put_text(header, "", 12);
    // The data pointer is 24 bits in 16-byte units, with its top byte ahead of the low two: offset
    // 0x123450 gives 01, then 45 23.
    header.push_back(static_cast<std::uint8_t>(data_at >> 20));
    put16(header, static_cast<unsigned>((data_at >> 4) & 0xFFFF));
    put32(header, static_cast<std::uint32_t>(s.data.size()));
    put32(header, 0);
    // The loop runs from 0 to the sample's end; these bounds are written even when the loop flag
    // below is off.
    put32(header, static_cast<std::uint32_t>(s.data.size()));
    header.insert(header.end(), {s.volume, 0, 0, static_cast<std::uint8_t>(s.loop ? 1 : 0)});
    put32(header, s.c2spd);
    pad_to(header, header.size() + 12);
    put_text(header, "sample " + std::to_string(i + 1), 28);
    put_text(header, "SCRS", 4);
    // The header must come to exactly the 80 bytes reserved, or it would overwrite what follows.
    std::copy(header.begin(), header.end(), out.begin() + static_cast<std::ptrdiff_t>(instrument_at[i]));
  }
  for (std::size_t i = 0; i < instruments; ++i) {
    // A 16-bit pointer holds the offset divided by 16, low byte first: 0x1230 is stored as 23 01.
    // Instruments and patterns thus have to start below 1 MiB, which is helped by the sample data
    // coming last.
    out[pointers + 2 * i] = static_cast<std::uint8_t>(instrument_at[i] >> 4);
    out[pointers + 2 * i + 1] = static_cast<std::uint8_t>(instrument_at[i] >> 12);
  }
  for (std::size_t p = 0; p < patterns; ++p) {
    out[pointers + 2 * (instruments + p)] = static_cast<std::uint8_t>(pattern_at[p] >> 4);
    out[pointers + 2 * (instruments + p) + 1] = static_cast<std::uint8_t>(pattern_at[p] >> 12);
  }
  return out;
}

}  // namespace foreign_test

namespace foreign_test {

ItCell& ItSong::cell(unsigned pattern, unsigned row, unsigned channel) {
  // New patterns take the present `rows` as well as `channels`. packed_it_pattern reads rows x
  // channels cells from every pattern, so a change to either after it_song means remaking the
  // first pattern too.
  if (patterns.size() <= pattern) patterns.resize(pattern + 1, std::vector<ItCell>(rows * channels));
  return patterns[pattern].at(row * channels + channel);
}

int it_note(const char* name) {
  const int octave = name[2] - '0';
  if (octave < 0 || octave > 9) throw std::invalid_argument(name);
  return octave * 12 + semitone_of(name);
}

ItSong it_song(unsigned channels) {
  ItSong s;
  s.channels = channels;
  s.patterns.assign(1, std::vector<ItCell>(s.rows * channels));
  s.samples.push_back({.data = square_wave(64)});
  return s;
}

namespace {

// Writes 82 bytes whatever the envelope holds: 6 of settings, 25 slots of 3 and a closing zero.
// The point count must not exceed 25.
void put_it_envelope(std::vector<std::uint8_t>& out, const ItEnvelope& e) {
  std::uint8_t flags = e.on ? 1 : 0;
  if (e.loop_start >= 0) flags |= 2;
  if (e.sustain_start >= 0) flags |= 4;
  out.push_back(flags);
  out.push_back(static_cast<std::uint8_t>(e.points.size()));
  // An unset position of -1 is written as 0; the flags tell the reader to ignore it.
  out.push_back(static_cast<std::uint8_t>(std::max(e.loop_start, 0)));
  out.push_back(static_cast<std::uint8_t>(std::max(e.loop_end, 0)));
  out.push_back(static_cast<std::uint8_t>(std::max(e.sustain_start, 0)));
  out.push_back(static_cast<std::uint8_t>(std::max(e.sustain_end, 0)));
  for (std::size_t k = 0; k < 25; ++k) {
    const auto p = k < e.points.size() ? e.points[k] : std::pair<std::uint16_t, std::int8_t>{0, 0};
    // In the file the value comes before the tick, the reverse of the pair's order.
    out.push_back(static_cast<std::uint8_t>(p.second));
    put16(out, p.first);
  }
  out.push_back(0);
}

std::vector<std::uint8_t> it_instrument(const ItInstrument& ins) {
  std::vector<std::uint8_t> out;
  put_text(out, "IMPI", 4);
  put_text(out, "", 12);
  out.insert(out.end(), {0, ins.new_note_action, 0, 0});
  put16(out, ins.fadeout);
  out.insert(out.end(), {0, 60, ins.global_volume, 32 | 128, 0, 0});
  put16(out, 0x0214);
  out.insert(out.end(), {0, 0});
  put_text(out, "instrument", 26);
  out.insert(out.end(), {0xFF, 0, 0, 0});
  put16(out, 0xFFFF);
  for (unsigned n = 0; n < 120; ++n) {
    // Each of the 120 notes has a pair, the note to play and its sample. Notes play as themselves,
    // and an entry left at 0 falls back to sample 1.
    out.push_back(static_cast<std::uint8_t>(n));
    out.push_back(ins.sample_of[n] ? ins.sample_of[n] : 1);
  }
  put_it_envelope(out, ins.volume);
  put_it_envelope(out, ins.panning);
  put_it_envelope(out, ins.pitch);
  // The fields so far take 550 bytes: 64 of settings, 240 of keyboard and three envelopes of 82.
  pad_to(out, 554);
  return out;
}

std::vector<std::uint8_t> packed_it_pattern(const ItSong& song, const std::vector<ItCell>& cells) {
  std::vector<std::uint8_t> data;
  for (unsigned r = 0; r < song.rows; ++r) {
    for (unsigned ch = 0; ch < song.channels; ++ch) {
      const ItCell& c = cells[r * song.channels + ch];
      std::uint8_t mask = 0;
      if (c.note >= 0) mask |= 1;
      if (c.instrument) mask |= 2;
      if (c.volume >= 0) mask |= 4;
      if (c.command) mask |= 8;
      if (!mask) continue;
      // Channels count from 1 here, since a zero ends the row. The top bit says that a mask byte
      // follows; it is always set, so no cell leans on an earlier mask. Note 60 with instrument 1
      // on channel 0 becomes 81 03 3C 01.
      data.push_back(static_cast<std::uint8_t>((ch + 1) | 0x80));
      data.push_back(mask);
      if (mask & 1) data.push_back(static_cast<std::uint8_t>(c.note));
      if (mask & 2) data.push_back(c.instrument);
      if (mask & 4) data.push_back(static_cast<std::uint8_t>(c.volume));
      if (mask & 8) data.insert(data.end(), {static_cast<std::uint8_t>(c.command - 'A' + 1), c.info});
    }
    data.push_back(0);
  }
  std::vector<std::uint8_t> out;
  // Unlike S3M's, this length leaves out the pattern's own 8-byte header: a blank pattern of 64
  // rows has length 64 and takes 72 bytes.
  put16(out, static_cast<unsigned>(data.size()));
  put16(out, song.rows);
  put32(out, 0);
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

}  // namespace

std::vector<std::uint8_t> write_it(const ItSong& song) {
  const std::size_t orders = song.orders.size() + 1;  // the list ends with 255
  const std::size_t instruments = song.instruments.size(), samples = song.samples.size(), patterns = song.patterns.size();
  std::vector<std::uint8_t> out;
  put_text(out, "IMPM", 4);
  put_text(out, "test song", 26);
  put16(out, 0x1004);
  put16(out, static_cast<unsigned>(orders));
  put16(out, static_cast<unsigned>(instruments));
  put16(out, static_cast<unsigned>(samples));
  put16(out, static_cast<unsigned>(patterns));
  put16(out, 0x0214);
  put16(out, 0x0214);
  // Bit 4 follows the instrument list, so a song without instruments is read in sample mode, its
  // cells naming samples directly.
  put16(out, 1 | (instruments ? 4 : 0) | (song.linear ? 8 : 0));
  put16(out, 0);
  out.insert(out.end(), {song.global_volume, song.mix_volume, song.speed, song.tempo, 128, 0});
  put16(out, 0);
  put32(out, 0);
  put32(out, 0);
  for (unsigned ch = 0; ch < 64; ++ch)
    out.push_back(ch >= song.channels              ? 32 | 128
                  : ch < song.channel_panning.size() ? song.channel_panning[ch]
                  : ch % 2                           ? 48
                                                     : 16);
  for (unsigned ch = 0; ch < 64; ++ch) out.push_back(ch < song.channel_volume.size() ? song.channel_volume[ch] : 64);
  out.insert(out.end(), song.orders.begin(), song.orders.end());
  out.push_back(255);
  const std::size_t table = out.size();
  // One 4-byte slot for each instrument, then each sample, then each pattern. With 2 instruments
  // and 1 sample, the first pattern's slot is index 3, 12 bytes into the table.
  pad_to(out, table + 4 * (instruments + samples + patterns));
  const auto set_pointer = [&](std::size_t index, std::size_t at) {
    // Pointers are plain byte offsets, low byte first, so nothing here needs aligning as in S3M.
    // The slot is reached by index because `out` may move in memory as it grows.
    for (int b = 0; b < 4; ++b) out[table + 4 * index + b] = static_cast<std::uint8_t>(at >> (8 * b));
  };
  for (std::size_t i = 0; i < instruments; ++i) {
    set_pointer(i, out.size());
    const std::vector<std::uint8_t> ins = it_instrument(song.instruments[i]);
    out.insert(out.end(), ins.begin(), ins.end());
  }
  std::vector<std::size_t> sample_header;
  for (std::size_t i = 0; i < samples; ++i) {
    set_pointer(instruments + i, out.size());
    // Instruments hold no file offsets and go out whole, but a sample header needs its data's
    // offset, so 0x50 bytes are kept for it here.
    sample_header.push_back(out.size());
    pad_to(out, out.size() + 0x50);
  }
  for (std::size_t p = 0; p < patterns; ++p) {
    set_pointer(instruments + samples + p, out.size());
    const std::vector<std::uint8_t> packed = packed_it_pattern(song, song.patterns[p]);
    out.insert(out.end(), packed.begin(), packed.end());
  }
  for (std::size_t i = 0; i < samples; ++i) {
    const ItSample& s = song.samples[i];
    const std::size_t data_at = out.size();
    // 16-bit data takes the place of the 8-bit data; when both are given, only the 16-bit points
    // are written.
    const bool wide = !s.data16.empty();
    for (const std::int8_t v : s.data)
      if (!wide) out.push_back(static_cast<std::uint8_t>(v));
    for (const std::int16_t v : s.data16) put16(out, static_cast<std::uint16_t>(v));
    std::vector<std::uint8_t> h;
    put_text(h, "IMPS", 4);
    put_text(h, "", 12);
    // The flags add up: a looping 16-bit sample has 1 + 2 + 16 = 19.
    h.insert(h.end(), {0, s.global_volume, static_cast<std::uint8_t>(1 | (wide ? 2 : 0) | (s.loop ? 16 : 0)), s.volume});
    put_text(h, "sample " + std::to_string(i + 1), 26);
    h.push_back(1);  // signed
    h.push_back(static_cast<std::uint8_t>(s.panning >= 0 ? 128 | s.panning : 32));
    // Length and loop end count points, not bytes: 64 points of 16 bits take 128 bytes but are
    // written as 64.
    const auto points = static_cast<std::uint32_t>(wide ? s.data16.size() : s.data.size());
    put32(h, points);
    put32(h, 0);
    put32(h, points);
    put32(h, s.c5speed);
    put32(h, 0);
    put32(h, 0);
    put32(h, static_cast<std::uint32_t>(data_at));
    h.insert(h.end(), {0, 0, 0, 0});
    std::copy(h.begin(), h.end(), out.begin() + static_cast<std::ptrdiff_t>(sample_header[i]));
  }
  return out;
}

}  // namespace foreign_test
