// The tracker conversions against a peer player: libxmp loads every XM that
// export writes with the song's length and order list, and plays the XM
// songs the tests write with the same channel volumes, tick by tick, as the
// player plays their import.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

#include "tests/support/tool_process.h"
#include "tests/support/xm_layouts.h"
#include "tests/tracker/openmpt_peer.h"
#include "tests/tracker/xm_fixture.h"
#include "tests/tracker/xmp_peer.h"
#include "tools/tracker/mxm_to_module.h"
#include "tools/tracker/song_export.h"
#include "tools/tracker/xm_reader.h"
#include "tools/tracker/xm_writer.h"

namespace {

using namespace xm_test;

std::vector<std::uint8_t> read(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Modules that export turns into XM: the default song, the module using the
// whole format in both pitch modes, and a few songs first imported from XM.
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> exported_modules();

TEST(XmpPeer, LoadsEveryExportWithTheSongsLengthAndOrders) {
  for (const auto& [name, mxm] : exported_modules()) {
    SCOPED_TRACE(name);
    const tracker::ExportResult x = tracker::export_mxm(mxm, name);
    ASSERT_TRUE(x.ok()) << x.error;
    const xmp_peer::Song peer = xmp_peer::play(x.xm, 0);
    ASSERT_EQ(peer.error, "");
    tracker::MxmReadResult read = tracker::mxm_to_module(mxm);
    const tools::Module m = read.module.value_or(tools::Module{});
    EXPECT_EQ(peer.orders, m.orders);
    EXPECT_EQ(peer.restart, static_cast<int>(m.restart));
    EXPECT_EQ(peer.channels, static_cast<int>(m.channels));
    const double ours = song_seconds(mxm);
    std::printf("%-50s %4zu orders  player %8.3f s  libxmp %8.3f s\n", name.c_str(), m.orders.size(), ours, peer.seconds);
    EXPECT_NEAR(peer.seconds, ours, 0.1) << "libxmp " << peer.seconds << " s, the player " << ours << " s";
  }
}

// How the ticks of one song compare: the position, the tick's start (to
// the millisecond libxmp counts in, from the first tick) and every channel's volume, libxmp's
// 0..64 against the player's final volume 0..128.
struct Agreement {
  unsigned ticks = 0, agree = 0;
  unsigned position = 0, time = 0, volume = 0;  // the ticks that differ, by what differs first
  unsigned one_step = 0;  // of those, ticks whose volumes are one step in 64 apart
  unsigned panning = 0, pitch = 0;  // ticks whose volumes agree but a panning or a pitch does not
  unsigned ended = 0;  // agreeing ticks on which a channel's sample had played out
  std::string first_difference;
};

// A channel's panning (within a step of rounding) or its pitch (within a
// 16th of a semitone) where the two differ: what differs, else nothing.
std::string panning_or_pitch(const Channel& ours, const xmp_peer::Frame& f, unsigned c, bool linear, Agreement& a) {
  if (std::isnan(f.semitones[c])) return {};  // nothing played on the channel yet
  if (std::abs(ours.panning - f.panning[c]) > 1) {
    ++a.panning;
    return "channel " + std::to_string(c) + " panning " + std::to_string(ours.panning) + ", libxmp " +
           std::to_string(f.panning[c]);
  }
  const double semitones = linear ? -ours.pitch / 256.0 : 12 * std::log2(6848.0 / ours.pitch);
  if (std::abs(semitones - f.semitones[c]) <= 1.0 / 16) return {};
  ++a.pitch;
  return "channel " + std::to_string(c) + " pitch " + std::to_string(semitones) + " semitones, libxmp " +
         std::to_string(f.semitones[c]);
}

Agreement compare_ticks(const std::vector<std::uint8_t>& mxm, const std::vector<std::uint8_t>& xm, unsigned channels,
                        unsigned ticks) {
  const bool linear = mxm.size() > 0x1A && (mxm[0x1A] & 1);
  Agreement a;
  const std::vector<Tick> ours = play(mxm, ticks);
  const xmp_peer::Song peer = xmp_peer::play(xm, ticks);
  EXPECT_EQ(peer.error, "");
  const std::size_t n = std::min(ours.size(), peer.frames.size());
  for (std::size_t k = 0; k < n; ++k) {
    const Tick& t = ours[k];
    const xmp_peer::Frame& f = peer.frames[k];
    ++a.ticks;
    std::string difference;
    // libxmp counts the frames of a pattern delay's repeats on from the
    // row's first pass; the player starts each repeat at tick 0.
    const int frame = f.speed ? f.frame % f.speed : f.frame;
    const double ms = platform::counts_to_seconds(t.time - ours[0].time) * 1000;
    bool ended = false;
    if (t.order != static_cast<unsigned>(f.order) || t.row != static_cast<unsigned>(f.row) ||
        t.tick != static_cast<unsigned>(frame)) {
      ++a.position;
      difference = "at " + std::to_string(t.order) + ":" + std::to_string(t.row) + "." + std::to_string(t.tick) +
                   ", libxmp at " + std::to_string(f.order) + ":" + std::to_string(f.row) + "." + std::to_string(frame);
    } else if (std::abs(ms - f.start_ms) > 1 + 0.0005 * f.start_ms) {
      // The player's ticks last 2983615 / tempo PIT counts, rounded down:
      // about 0.02% longer than libxmp's 2.5 / tempo seconds.
      ++a.time;
      difference = "starts at " + std::to_string(ms) + " ms, libxmp at " + std::to_string(f.start_ms) + " ms";
    }
    int widest = 0;  // the largest volume difference of the tick, in the player's steps
    for (unsigned c = 0; c < channels && difference.empty(); ++c) {
      // A sample without a loop that has played to its end is silent in
      // both: libxmp says volume 0, the player keeps its volume for a voice
      // that the card has stopped.
      if (f.ended[c]) {
        ended = true;
        continue;
      }
      const int off = std::abs(t.ch[c].volume - 2 * f.volume[c]);
      if (off > widest && off > 1)
        difference = "channel " + std::to_string(c) + " volume " + std::to_string(t.ch[c].volume) + "/128, libxmp " +
                     std::to_string(f.volume[c]) + "/64";
      widest = std::max(widest, off);
    }
    // The final volume has twice libxmp's range, so a step of rounding
    // either way is the same volume; two steps are one of libxmp's.
    if (widest == 2)
      ++a.one_step;
    else if (widest > 2)
      ++a.volume;
    for (unsigned c = 0; c < channels && difference.empty(); ++c)
      if (!f.ended[c]) difference = panning_or_pitch(t.ch[c], f, c, linear, a);
    if (ended && difference.empty()) ++a.ended;
    if (difference.empty())
      ++a.agree;
    else if (a.first_difference.empty())
      a.first_difference = "tick " + std::to_string(k) + " (" + std::to_string(t.order) + ":" + std::to_string(t.row) +
                           "." + std::to_string(t.tick) + "): " + difference;
  }
  return a;
}

// A song of two channels and 16 rows at speed 3, with one kind of
// behaviour added.
struct PeerSong {
  const char* name;
  std::function<void(tracker::XmSong&)> build;
  const char* differs = nullptr;  // why the two play it differently, for songs that show a difference
};

void put(tracker::XmSong& s, unsigned row, unsigned channel, tracker::XmCell c) {
  tracker::XmCell& at = cell(s, 0, row, channel);
  at = c;
}
void effect_on(tracker::XmSong& s, unsigned row, std::uint8_t e, std::uint8_t p) {
  cell(s, 0, row, 0).effect = e;
  cell(s, 0, row, 0).param = p;
}
void note_on(tracker::XmSong& s, unsigned row, unsigned channel = 0) { put(s, row, channel, {.note = 49, .instrument = 1}); }

// An envelope from (tick, value) points.
void envelope(tracker::XmEnvelope& e, std::initializer_list<tracker::XmEnvelopePoint> points, std::uint8_t type) {
  e.count = 0;
  for (const auto& p : points) e.points[e.count++] = p;
  e.type = type;
}

// Finetunes E5x on notes with and without an instrument, on samples with
// a finetune of their own (an odd one too), on a row without a note, and
// the notes after them at the sample's own tuning. In Amiga pitch mode a
// fine portamento moves the period, so that it tunes high notes further
// than low ones: higher notes and smaller differences there.
void finetunes(tracker::XmSong& s, bool linear) {
  s.linear = linear;
  s.instruments[0].samples[0].finetune = 40;
  s.instruments.push_back(s.instruments[0]);
  s.instruments[1].samples[0].finetune = 41;
  s.instruments[1].samples[0].relative_note = -5;
  const std::uint8_t low = linear ? 37 : 61, high = linear ? 61 : 73;
  put(s, 0, 0, {.note = 49, .instrument = 1, .effect = 14, .param = static_cast<std::uint8_t>(linear ? 0x5C : 0x59)});
  put(s, 2, 0, {.note = high, .effect = 14, .param = 0x5A});
  put(s, 4, 0, {.note = 49, .instrument = 1});
  put(s, 6, 0, {.note = low, .instrument = 1, .effect = 14, .param = static_cast<std::uint8_t>(linear ? 0x54 : 0x57)});
  put(s, 8, 0, {.effect = 14, .param = 0x5F});
  put(s, 10, 0, {.note = 49});
  put(s, 0, 1, {.note = 55, .instrument = 2, .effect = 14, .param = static_cast<std::uint8_t>(linear ? 0x5C : 0x59)});
  put(s, 3, 1, {.note = 55, .effect = 14, .param = static_cast<std::uint8_t>(linear ? 0x5F : 0x57)});
  put(s, 6, 1, {.note = 70, .instrument = 2, .effect = 14, .param = 0x55});
  put(s, 9, 1, {.note = 70, .instrument = 2});
}

// Songs that use only behaviour both players define the same way.
const PeerSong kSameSongs[] = {
    {"notes, sample volumes, two channels",
     [](tracker::XmSong& s) {
       s.instruments[0].samples[0].volume = 40;
       note_on(s, 0), note_on(s, 4), note_on(s, 9);
       put(s, 2, 1, {.note = 61, .instrument = 1});
     }},
    {"notes far beyond C-4 by relative note, and slides further",
     [](tracker::XmSong& s) {
       s.speed = 6;
       s.instruments.push_back(s.instruments[0]);
       s.instruments[0].samples[0].relative_note = 20;
       s.instruments[1].samples[0].relative_note = -12;
       put(s, 0, 0, {.note = 96, .instrument = 1});
       for (unsigned r = 1; r < 5; ++r) effect_on(s, r, 1, 0x10);
       put(s, 0, 1, {.note = 13, .instrument = 2});
       for (unsigned r = 1; r < 5; ++r) put(s, r, 1, {.effect = 2, .param = 0x10});
     }},
    {"volume column: set, slides, fine slides",
     [](tracker::XmSong& s) {
       note_on(s, 0), note_on(s, 8);
       cell(s, 0, 0, 0).volume = 0x30;
       cell(s, 0, 1, 0).volume = 0x64;
       cell(s, 0, 2, 0).volume = 0x72;
       cell(s, 0, 3, 0).volume = 0x83;
       cell(s, 0, 4, 0).volume = 0x95;
       put(s, 8, 1, {.note = 49, .instrument = 1, .volume = 0x50});
       cell(s, 0, 9, 1).volume = 0x10;
     }},
    {"effects C, A (with memory), EA, EB",
     [](tracker::XmSong& s) {
       note_on(s, 0);
       effect_on(s, 0, 12, 0x20), effect_on(s, 1, 10, 0x30), effect_on(s, 2, 10, 0x00), effect_on(s, 3, 10, 0x05);
       effect_on(s, 4, 14, 0xA3), effect_on(s, 5, 14, 0xB7), effect_on(s, 6, 10, 0x0E);
     }},
    {"global volume G, H",
     [](tracker::XmSong& s) {
       note_on(s, 0);
       put(s, 0, 1, {.note = 49, .instrument = 1, .effect = 16, .param = 0x20});
       cell(s, 0, 2, 1).effect = 17, cell(s, 0, 2, 1).param = 0x02;
       cell(s, 0, 5, 1).effect = 17, cell(s, 0, 5, 1).param = 0x30;
     }},
    {"note cut EC, note delay ED after a note",
     [](tracker::XmSong& s) {
       note_on(s, 0), note_on(s, 4), note_on(s, 1, 1);
       effect_on(s, 0, 14, 0xC2);
       put(s, 3, 1, {.note = 61, .instrument = 1, .effect = 14, .param = 0xD2});
       effect_on(s, 5, 14, 0xC0);
     }},
    {"volume envelope held at its sustain point",
     [](tracker::XmSong& s) {
       envelope(s.instruments[0].volume_envelope, {{0, 0}, {3, 64}, {10, 30}, {16, 50}},
                tracker::kXmEnvelopeOn | tracker::kXmEnvelopeSustain);
       s.instruments[0].volume_envelope.sustain = 2;
       note_on(s, 0), note_on(s, 2, 1);
     }},
    {"volume envelope released",
     [](tracker::XmSong& s) {
       envelope(s.instruments[0].volume_envelope, {{0, 0}, {3, 64}, {10, 30}, {16, 50}},
                tracker::kXmEnvelopeOn | tracker::kXmEnvelopeSustain);
       s.instruments[0].volume_envelope.sustain = 2;
       note_on(s, 0);
       put(s, 6, 0, {.note = 97});
     }},
    {"volume envelope to its end, no sustain",
     [](tracker::XmSong& s) {
       envelope(s.instruments[0].volume_envelope, {{0, 64}, {5, 10}, {9, 60}, {30, 20}}, tracker::kXmEnvelopeOn);
       note_on(s, 0), note_on(s, 7, 1), note_on(s, 12);
     }},
    {"orders, B, D, E6 loop, EE delay, F speed",
     [](tracker::XmSong& s) {
       s.patterns.resize(2);
       s.patterns[1].rows = 8;
       s.orders = {0, 1, 0};
       note_on(s, 0), note_on(s, 3);
       effect_on(s, 1, 14, 0x60);
       put(s, 2, 1, {.effect = 14, .param = 0x62});
       put(s, 3, 1, {.effect = 15, .param = 4});
       put(s, 4, 1, {.effect = 14, .param = 0xE1});
       put(s, 6, 1, {.effect = 13, .param = 0x02});
       cell(s, 1, 2, 0) = {.note = 50, .instrument = 1, .volume = 0x40};
       cell(s, 1, 4, 0) = {.effect = 11, .param = 2};
     }},
    {"key-off and K, no volume envelope (a cut added)",
     [](tracker::XmSong& s) {
       note_on(s, 0), note_on(s, 4, 1), note_on(s, 8);
       put(s, 6, 1, {.note = 97});
       effect_on(s, 10, 20, 1);
     }},
    {"volume envelope loop (the loop end takes the start's value)",
     [](tracker::XmSong& s) {
       envelope(s.instruments[0].volume_envelope, {{0, 64}, {4, 16}, {8, 48}, {12, 0}},
                tracker::kXmEnvelopeOn | tracker::kXmEnvelopeLoop);
       s.instruments[0].volume_envelope.loop_start = 1;
       s.instruments[0].volume_envelope.loop_end = 3;
       note_on(s, 0);
     }},
    {"pattern loop going back to a start row an earlier pattern set",
     [](tracker::XmSong& s) {
       s.patterns.resize(2);
       s.orders = {0, 1};
       note_on(s, 0);
       effect_on(s, 2, 14, 0x60);
       cell(s, 1, 5, 0) = {.note = 49, .instrument = 1, .effect = 14, .param = 0x62};
     }},
    {"volume-column panning C8, CF (as effect 8)",
     [](tracker::XmSong& s) {
       note_on(s, 0), note_on(s, 0, 1);
       cell(s, 0, 2, 0).volume = 0xC8;
       cell(s, 0, 4, 0).volume = 0xCF;
       cell(s, 0, 6, 1).volume = 0xC3;
     }},
    {"sample offset past the end of a sample without a loop",
     [](tracker::XmSong& s) {
       s.instruments[0].samples[0] = square(300);
       s.instruments[0].samples[0].loop_type = 0;
       s.instruments[0].samples[0].loop_length = 0;
       put(s, 0, 0, {.note = 49, .instrument = 1});
       put(s, 4, 0, {.note = 49, .instrument = 1, .effect = 9, .param = 2});
       put(s, 8, 0, {.note = 49, .instrument = 1, .effect = 9, .param = 1});
     }},
    {"finetune E5x (a fine portamento), linear",
     [](tracker::XmSong& s) { finetunes(s, true); }},
    {"finetune E5x (a fine portamento), Amiga",
     [](tracker::XmSong& s) { finetunes(s, false); }},
};

// Songs that show where the two differ, and why.
const PeerSong kDifferingSongs[] = {
    {"fade-out after a key-off, no sustain point",
     [](tracker::XmSong& s) {
       envelope(s.instruments[0].volume_envelope, {{0, 64}}, tracker::kXmEnvelopeOn);
       s.instruments[0].fadeout = 4000;
       note_on(s, 0);
       put(s, 4, 0, {.note = 97});
     },
     "the fade-out is heard from the tick after the key-off in the player, from the key-off's own tick in libxmp (with a sustain point both wait a tick)"},
    {"tremolo",
     [](tracker::XmSong& s) {
       s.speed = 6;
       note_on(s, 0);
       cell(s, 0, 0, 0).volume = 0x30;
       for (unsigned r = 0; r < 6; ++r) effect_on(s, r, 7, r ? 0 : 0x46);
     },
     "the tremolo's offsets are rounded differently: one step in 64 apart on some ticks"},
    {"note delay ED on a silent channel",
     [](tracker::XmSong& s) {
       note_on(s, 0);
       put(s, 2, 1, {.note = 49, .instrument = 1, .effect = 14, .param = 0xD2});
     },
     "the delayed note's default volume is written into its row's volume column, which acts from the row's first tick: on a silent channel unheard"},
    {"vibrato 4xy",
     [](tracker::XmSong& s) {
       s.speed = 6;
       note_on(s, 0);
       for (unsigned r = 1; r < 6; ++r) effect_on(s, r, 4, r == 1 ? 0x48 : 0);
     },
     "vibrato: the offset at the waveform's peaks is rounded differently (the full depth here, libxmp 15/16 of it)"},
    {"multi-retrigger R",
     [](tracker::XmSong& s) {
       s.speed = 6;
       note_on(s, 0);
       for (unsigned r = 0; r < 4; ++r) effect_on(s, r, 27, r < 2 ? 0x72 : 0x93);
     },
     "R: after the first retrigger the player repeats every y + 1 ticks, libxmp every y"},
    {"tempo F",
     [](tracker::XmSong& s) {
       note_on(s, 0);
       put(s, 5, 1, {.effect = 15, .param = 0x90});
     },
     "a new tempo: the player's timer takes it from the next tick, libxmp on the tick of the row that sets it"},
    {"volume slide A0F",
     [](tracker::XmSong& s) {
       note_on(s, 0);
       effect_on(s, 2, 10, 0x0F);
     },
     "A0F: libxmp slides on the row's first tick as well, the player only on the later ones"},
};

void print_row(const PeerSong& p, const Agreement& a) {
  std::printf("| %-50s | %5u | %5u | %s%s%s |\n", p.name, a.ticks, a.agree, a.first_difference.c_str(),
              p.differs ? "; " : "", p.differs ? p.differs : "");
}

Agreement compare_song(const PeerSong& p) {
  tracker::XmSong s = song(2, 16);
  p.build(s);
  return compare_ticks(imported(s), tracker::write_xm(s), s.channels, 400);
}

TEST(XmpPeer, PlaysSongsOfBehaviourBothDefineTheSameWayWithTheSameVolumesTickByTick) {
  std::printf("| %-50s | ticks | agree | first difference |\n", "song");
  for (const PeerSong& p : kSameSongs) {
    SCOPED_TRACE(p.name);
    const Agreement a = compare_song(p);
    print_row(p, a);
    EXPECT_GE(a.ticks, 40u);
    EXPECT_EQ(a.agree, a.ticks) << a.first_difference;
  }
  // Where the two define a behaviour differently: printed for the record.
  for (const PeerSong& p : kDifferingSongs) {
    SCOPED_TRACE(p.name);
    const Agreement a = compare_song(p);
    print_row(p, a);
    EXPECT_GE(a.ticks, 40u);
  }
}

// Whole modules exported to XM, for the record: how many ticks agree, and
// how many differ first in position, in time or in a channel's volume.
TEST(XmpPeer, PlaysExportedModulesTickByTickForTheRecord) {
  std::printf("| %-20s | ticks | agree | (played out) | position | time | volume 1/64 | volume more | panning | pitch | first difference |\n", "module");
  for (const auto& [name, mxm] : exported_modules()) {
    if (name.rfind("default", 0) != 0 && name.rfind("busy", 0) != 0) continue;
    SCOPED_TRACE(name);
    const tracker::ExportResult x = tracker::export_mxm(mxm, name);
    ASSERT_TRUE(x.ok()) << x.error;
    const tracker::MxmReadResult m = tracker::mxm_to_module(mxm);
    ASSERT_TRUE(m.module);
    const Agreement a = compare_ticks(mxm, x.xm, m.module->channels, 8000);
    std::printf("| %-20s | %5u | %5u | %12u | %8u | %4u | %11u | %11u | %7u | %5u | %s |\n", name.c_str(), a.ticks, a.agree,
                a.ended, a.position, a.time, a.one_step, a.volume, a.panning, a.pitch, a.first_difference.c_str());
    EXPECT_GT(a.ticks, 300u);
  }
}

// The layouts of XM versions 1.02 and 1.03: libxmp and libopenmpt play
// them as the song's 1.04 file, frame by frame and tick by tick, and the
// import is the same module.
TEST(XmpPeer, OlderLayoutsPlayAsTheirVersion104File) {
  auto same = [](const xmp_peer::Frame& a, const xmp_peer::Frame& b, int channels) {
    if (a.order != b.order || a.row != b.row || a.frame != b.frame || a.speed != b.speed) return false;
    for (int c = 0; c < channels; ++c) {
      const bool pitch = a.semitones[c] == b.semitones[c] || (std::isnan(a.semitones[c]) && std::isnan(b.semitones[c]));
      if (a.volume[c] != b.volume[c] || a.panning[c] != b.panning[c] || !pitch) return false;
    }
    return true;
  };
  for (const auto& [name, mxm] : exported_modules()) {
    if (name.rfind("busy", 0) != 0) continue;
    tracker::ExportResult x = tracker::export_mxm(mxm, name);
    ASSERT_TRUE(x.ok()) << x.error;
    // libxmp plays auto-vibrato type 3 as a random wave, different on every
    // load: a ramp instead.
    tracker::XmReadResult exported = tracker::parse_xm(x.xm);
    ASSERT_TRUE(exported.song) << exported.error;
    for (tracker::XmInstrument& ins : exported.song->instruments)
      if (ins.vibrato_type == 3) ins.vibrato_type = 2;
    x.xm = tracker::write_xm(*exported.song);
    const xmp_peer::Song xmp = xmp_peer::play(x.xm, 2000);
    const openmpt_peer::Song mpt = openmpt_peer::play(x.xm, 500);
    const tracker::ImportResult ours = tracker::import_xm(x.xm, {}, {});
    ASSERT_TRUE(ours.ok()) << ours.error;
    for (const std::uint16_t version : {0x0102, 0x0103}) {
      SCOPED_TRACE(name + ", version " + tracker::xm_version_text(version));
      const std::vector<std::uint8_t> old = xm_layouts::older_layout(x.xm, version);
      const xmp_peer::Song xmp_old = xmp_peer::play(old, 2000);
      ASSERT_EQ(xmp_old.error, "");
      ASSERT_EQ(xmp_old.frames.size(), xmp.frames.size());
      for (std::size_t f = 0; f < xmp.frames.size(); ++f)
        ASSERT_TRUE(same(xmp_old.frames[f], xmp.frames[f], xmp.channels)) << "libxmp frame " << f;
      const openmpt_peer::Song mpt_old = openmpt_peer::play(old, 500);
      ASSERT_EQ(mpt_old.error, "");
      ASSERT_EQ(mpt_old.ticks.size(), mpt.ticks.size());
      for (std::size_t t = 0; t < mpt.ticks.size(); ++t) {
        EXPECT_EQ(mpt_old.ticks[t].order, mpt.ticks[t].order) << "libopenmpt tick " << t;
        EXPECT_EQ(mpt_old.ticks[t].row, mpt.ticks[t].row) << "libopenmpt tick " << t;
        EXPECT_EQ(mpt_old.ticks[t].crossings, mpt.ticks[t].crossings) << "libopenmpt tick " << t;
      }
      const tracker::ImportResult r = tracker::import_xm(old, {}, {});
      ASSERT_TRUE(r.ok()) << r.error;
      EXPECT_EQ(r.mxm, ours.mxm);
      EXPECT_EQ(r.format, "XM version " + tracker::xm_version_text(version));
    }
  }
}

std::vector<std::pair<std::string, std::vector<std::uint8_t>>> exported_modules() {
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> out;
  out.emplace_back("default song", read(tool_process::default_data_dir() / "vrede.mxm"));
  out.emplace_back("busy, linear", busy_module(true).build());
  out.emplace_back("busy, Amiga", busy_module(false).build());
  for (const PeerSong& p : kSameSongs) {
    tracker::XmSong s = song(2, 16);
    p.build(s);
    out.emplace_back(p.name, imported(s));
  }
  return out;
}

// Songs as a tracker saves them (the default song and the module using the
// whole format, exported and saved without export's block of settings, and
// the test songs above), imported as their cells stand (--literal: the
// import before it wrote songs to play as their tracker does) and as import
// writes them, each compared tick by tick with libxmp: for the record, and
// the README's table.
TEST(XmpPeer, ImportsOfTrackerSongsTickByTickForTheRecord) {
  struct Song {
    std::string name;
    std::vector<std::uint8_t> xm;
  };
  std::vector<Song> songs;
  for (const auto& [name, mxm] : exported_modules()) {
    if (name.rfind("default", 0) != 0 && name.rfind("busy", 0) != 0) continue;
    tracker::XmReadResult r = tracker::parse_xm(tracker::export_mxm(mxm, name).xm);
    ASSERT_TRUE(r.song);
    r.song->extras.reset();
    songs.push_back({name, tracker::write_xm(*r.song)});
  }
  auto add_tests = [&](const auto& list) {
    for (const PeerSong& p : list) {
      tracker::XmSong s = song(2, 16);
      p.build(s);
      songs.push_back({std::string("test: ") + p.name, tracker::write_xm(s)});
    }
  };
  add_tests(kSameSongs);
  add_tests(kDifferingSongs);
  std::printf("| %-50s | import | ticks | agree | position | volume | panning | pitch | first difference |\n", "song");
  Agreement totals[2];
  for (const Song& s : songs) {
    for (int literal = 1; literal >= 0; --literal) {
      const tracker::ImportResult r = tracker::import_xm(s.xm, {.lossy = true, .literal = literal == 1});
      ASSERT_TRUE(r.ok()) << s.name << ": " << r.error;
      const unsigned channels = tracker::parse_xm(s.xm).song->channels;
      const Agreement a = compare_ticks(r.mxm, s.xm, channels, 8000);
      if (s.name.rfind("test: ", 0) != 0)
        std::printf("| %-50s | %-6s | %5u | %5u | %8u | %6u | %7u | %5u | %s |\n", s.name.c_str(), literal ? "before" : "after",
                    a.ticks, a.agree, a.position + a.time, a.one_step + a.volume, a.panning, a.pitch, a.first_difference.c_str());
      Agreement& t = totals[literal];
      t.ticks += a.ticks, t.agree += a.agree, t.position += a.position + a.time, t.volume += a.one_step + a.volume;
      t.panning += a.panning, t.pitch += a.pitch;
    }
  }
  for (int literal = 1; literal >= 0; --literal) {
    const Agreement& t = totals[literal];
    std::printf("| %-50s | %-6s | %5u | %5u | %8u | %6u | %7u | %5u | |\n", "all of them", literal ? "before" : "after",
                t.ticks, t.agree, t.position, t.volume, t.panning, t.pitch);
  }
  EXPECT_GE(totals[0].agree, totals[1].agree);
}

}  // namespace
