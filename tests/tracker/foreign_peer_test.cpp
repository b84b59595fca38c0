// MOD, S3M and IT songs written by the tests, imported and played by the
// player, against libxmp playing the same files: the position, every
// channel's volume and its pitch, tick by tick, over the song's first play
// (when a song comes round libxmp starts it over, with its first global
// volume and speed).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "tests/support/song_writers.h"
#include "tests/tracker/peer_agreement.h"
#include "tests/tracker/xm_fixture.h"
#include "tests/tracker/xmp_peer.h"
#include "tools/tracker/song_import.h"

namespace {

using namespace foreign_test;

// Also checks that the song comes round where libxmp's first play ends.
peer_agreement::Agreement compare(const std::vector<std::uint8_t>& song, unsigned channels, unsigned ticks) {
  // An import that fails ends the comparison here with an empty agreement. The check is EXPECT
  // with its own return because gtest's ASSERT macros return nothing, which a function with a
  // result cannot do.
  const tracker::ImportResult r = tracker::import_song(song, {.lossy = true});
  EXPECT_TRUE(r.ok()) << r.error;
  if (!r.ok()) return {};
  const xmp_peer::Song peer = xmp_peer::play(song, ticks);
  EXPECT_EQ(peer.error, "");
  // The length is measured on the imported song and held against libxmp's seconds, apart from the
  // comparison by ticks, so a wrong jump or loop shows here as well, with 0.1 s allowed for
  // rounding.
  EXPECT_NEAR(xm_test::song_seconds(r.mxm), peer.seconds, 0.1) << "the song's length";
  // Which pitch scale the imported song uses is read from the import itself, so linear and Amiga
  // songs go through the same comparison.
  return peer_agreement::compare(xm_test::play(r.mxm, ticks), peer_agreement::linear_pitch(r.mxm), peer, channels);
}

// One row of a table. `write` is kept as a function, so the file's bytes are built only when
// run_table reaches the row, not when the static tables are set up. A null `differs` is a promise:
// run_table then demands that volumes and pitches agree on every tick compared.
struct PeerSong {
  const char* name;
  std::function<std::vector<std::uint8_t>()> write;
  unsigned channels;
  const char* differs = nullptr;  // why the two play it differently
};

// A MOD cell stores a period rather than a note number, hence pt_period. Effect 0 with parameter 0
// is an empty effect; effect 0 with another parameter is an arpeggio.
ModCell note(const char* name, std::uint8_t sample = 1, std::uint8_t effect = 0, std::uint8_t param = 0) {
  return {.period = pt_period(name), .sample = sample, .effect = effect, .param = param};
}
// With neither period nor sample given, the row acts on the note already sounding in the channel.
ModCell fx(std::uint8_t effect, std::uint8_t param) { return {.effect = effect, .param = param}; }

// Adds one sample behind those mod_song() brings, then lets `build` fill in cells or orders before
// the bytes are written. The volume of 40, between silence and the full 64, makes it visible when
// a player takes the volume from the sample.
std::vector<std::uint8_t> mod(const std::function<void(ModSong&)>& build) {
  ModSong s = mod_song();
  s.samples.push_back({.data = square_wave(128), .finetune = 5, .volume = 40, .loop_start = 0, .loop_length = 128});
  build(s);
  return write_mod(s);
}

const PeerSong kModSongs[] = {
    {"MOD: notes, sample volumes, an instrument alone, finetune",
     [] {
       return mod([](ModSong& s) {
         // The arguments of cell() are pattern, row and channel, here and in the S3M and IT songs.
         s.cell(0, 0, 0) = note("C-2");
         s.cell(0, 0, 1) = note("E-2", 2);
         s.cell(0, 2, 0) = fx(0xC, 0x20);
         // A sample number without a note sets the volume back to the sample's own, undoing the
         // 0x20 (32) of row 2, and does not start a new note.
         s.cell(0, 4, 0) = {.sample = 1};
         s.cell(0, 5, 1) = note("G-3");
         s.cell(0, 6, 1) = {.sample = 2};
         s.cell(0, 8, 2) = note("C-1", 2);
         // Effect C wins over the sample's volume: the note starts at 0x10, which is 16.
         s.cell(0, 9, 3) = note("B-3", 1, 0xC, 0x10);
       });
     },
     4},
    {"MOD: volume slides A, A00, fine EA, EB",
     [] {
       return mod([](ModSong& s) {
         s.cell(0, 0, 0) = note("C-2", 1, 0xA, 0x04);
         // ProTracker's A has no memory, so A00 holds the volume instead of going on with the 4 of
         // the row before.
         s.cell(0, 1, 0) = fx(0xA, 0x00);
         s.cell(0, 2, 0) = fx(0xA, 0x30);
         s.cell(0, 3, 0) = fx(0xE, 0xB8);
         s.cell(0, 4, 0) = fx(0xE, 0xB0);
         s.cell(0, 5, 0) = fx(0xE, 0xA3);
         s.cell(0, 6, 0) = fx(0xA, 0x0F);
         // Both digits are set: ProTracker looks at the upper one first, so this slides up by 2
         // and ignores the 1.
         s.cell(0, 8, 1) = note("C-2", 2, 0xA, 0x21);
       });
     },
     4},
    {"MOD: portamentos 1, 2, 100, fine E1, E2, tone portamento 3, 5",
     [] {
       return mod([](ModSong& s) {
         s.cell(0, 0, 0) = note("C-2", 1, 0x1, 0x04);
         s.cell(0, 1, 0) = fx(0x1, 0x00);
         s.cell(0, 2, 0) = fx(0x2, 0x08);
         s.cell(0, 3, 0) = fx(0xE, 0x13);
         s.cell(0, 4, 0) = fx(0xE, 0x10);
         s.cell(0, 5, 0) = fx(0xE, 0x24);
         s.cell(0, 0, 1) = note("C-2");
         // A note beside effect 3 is a target, not a new start: the pitch of the C-2 moves towards
         // G-2 by 8 period units a tick.
         s.cell(0, 2, 1) = note("G-2", 1, 0x3, 0x08);
         s.cell(0, 3, 1) = fx(0x3, 0x00);
         // Effect 5 takes its parameter for the volume slide (down 2) and goes on towards the
         // target at the remembered speed of 8.
         s.cell(0, 4, 1) = fx(0x5, 0x02);
         s.cell(0, 6, 1) = note("C-1", 1, 0x3, 0x20);
         s.cell(0, 7, 1) = fx(0x5, 0x00);
       });
     },
     4,
     "E10 and E20: libxmp slides by the last parameter again, ProTracker (and so the import) not at all"},
    {"MOD: vibrato 4, 6, tremolo 7",
     [] {
       return mod([](ModSong& s) {
         s.cell(0, 0, 0) = note("C-2", 1, 0x4, 0x46);
         s.cell(0, 1, 0) = fx(0x4, 0x00);
         s.cell(0, 2, 0) = fx(0x6, 0x02);
         s.cell(0, 3, 0) = fx(0x4, 0x83);
         // A MOD cell holds one effect, so the volume of 0x30 (48) is set on this row and the
         // tremolo can start only on the next. Below 64 there is room for it to swing upwards.
         s.cell(0, 0, 1) = note("C-2", 1, 0xC, 0x30);
         s.cell(0, 1, 1) = fx(0x7, 0x48);
         s.cell(0, 2, 1) = fx(0x7, 0x00);
       });
     },
     4,
     "on the first tick of a vibrato or tremolo row that goes on, libxmp (as ProTracker) plays the note's own pitch "
     "and volume, the player the waveform's value at its position"},
    {"MOD: arpeggio at speed 6",
     [] {
       return mod([](ModSong& s) {
         // The offsets go round by tick, 0, +3, +7, so a row of six ticks plays the cycle twice.
         s.cell(0, 0, 0) = note("C-2", 1, 0x0, 0x37);
         s.cell(0, 1, 0) = fx(0x0, 0x47);
         // A zero first digit keeps the note's own pitch for two ticks of three: 0, 0, +12.
         s.cell(0, 3, 0) = fx(0x0, 0x0C);
       });
     },
     4},
    {"MOD: B, D, E6 loop, EE delay, F speed and tempo",
     [] {
       return mod([](ModSong& s) {
         // Pattern 0 stands twice in the orders. The second time it starts with the speed and
         // tempo the first pass left behind, since nothing sets them back.
         s.orders = {0, 1, 0};
         s.cell(0, 0, 0) = note("C-2");
         s.cell(0, 1, 0) = fx(0xE, 0x60);
         // E60 marked row 1, so E62 here goes back twice and rows 1 to 3 are heard three times in
         // all.
         s.cell(0, 3, 0) = fx(0xE, 0x62);
         s.cell(0, 4, 1) = fx(0xF, 0x03);
         // The row is repeated twice more. At the speed of 3 set one row earlier that makes 3 x 3
         // = 9 ticks.
         s.cell(0, 5, 1) = fx(0xE, 0xE2);
         // Parameters of F below 0x20 set the speed, the others the tempo: 0x03 above is 3 ticks a
         // row, 0x90 here is 144 beats a minute.
         s.cell(0, 6, 1) = fx(0xF, 0x90);
         // D reads its parameter as two decimal digits: 0x10 is row 10, not 16, of the next
         // pattern, so the note on row 16 there is still to come.
         s.cell(0, 8, 1) = fx(0xD, 0x10);
         s.cell(1, 16, 0) = note("E-2", 2);
         // Jumps to order 2, which is pattern 0 again.
         s.cell(1, 20, 1) = fx(0xB, 0x02);
       });
     },
     4},
    {"MOD: note cut EC, delay ED, retrigger E9, offset 9",
     [] {
       return mod([](ModSong& s) {
         s.cell(0, 0, 0) = note("C-2", 1, 0xE, 0xC3);
         s.cell(0, 1, 0) = note("C-2", 2, 0xC, 0x10);
         s.cell(0, 2, 0) = note("D-2", 1, 0xE, 0xD2);
         // Retrigger and sample offset alter where the sample is read, not its volume or pitch.
         // Since only position, volume and pitch are compared, these rows check that the two
         // effects leave those alone.
         s.cell(0, 3, 0) = note("C-2", 1, 0xE, 0x92);
         s.cell(0, 4, 1) = note("C-2", 1, 0x9, 0x01);
         s.cell(0, 5, 1) = note("C-2", 1, 0x9, 0x00);
       });
     },
     4,
     "a delayed note with an instrument: the import sets its sample's volume from the row's first tick (the player "
     "keeps the channel's volume at the delayed tick), libxmp from the delayed tick"},
};

// A cell of instrument 1. A volume of -1 leaves the volume column empty, so the instrument's own
// volume applies; 0 would be a real volume, silence.
S3mCell s3m(const char* name, char command = 0, std::uint8_t info = 0, int volume = -1) {
  return {.note = s3m_note(name), .instrument = 1, .volume = volume, .command = command, .info = info};
}
S3mCell cmd(char command, std::uint8_t info) { return {.command = command, .info = info}; }

std::vector<std::uint8_t> s3m(const std::function<void(S3mSong&)>& build) {
  S3mSong s = s3m_song();
  s.samples.push_back({.data = square_wave(128), .volume = 40, .c2spd = 9000});
  build(s);
  return write_s3m(s);
}

const PeerSong kS3mSongs[] = {
    {"S3M: notes, volume column, an instrument alone, C4 rates, note cut",
     [] {
       return s3m([](S3mSong& s) {
         s.cell(0, 0, 0) = s3m("C-4");
         s.cell(0, 0, 1) = {.note = s3m_note("E-5"), .instrument = 2};
         s.cell(0, 2, 0) = {.volume = 20};
         s.cell(0, 4, 0) = {.instrument = 2};
         s.cell(0, 5, 1) = s3m("G-3", 0, 0, 50);
         // In S3M, note 254 is the note cut.
         s.cell(0, 6, 1) = {.note = 254};
         s.cell(0, 8, 2) = s3m("C-6");
       });
     },
     4},
    {"S3M: volume slides D, fine DxF, DFx, shared memory",
     [] {
       return s3m([](S3mSong& s) {
         s.cell(0, 0, 0) = s3m("C-4", 'D', 0x04);
         s.cell(0, 1, 0) = cmd('D', 0x00);
         s.cell(0, 2, 0) = cmd('D', 0x30);
         s.cell(0, 3, 0) = cmd('D', 0xF2);
         s.cell(0, 4, 0) = cmd('D', 0x00);
         s.cell(0, 5, 0) = cmd('D', 0x4F);
         s.cell(0, 6, 0) = cmd('E', 0x02);
         // Scream Tracker keeps one parameter memory for many effects, so D00 picks up the 02 of
         // the E on the row before and slides the volume down by 2, not up by the 4 of row 5.
         s.cell(0, 7, 0) = cmd('D', 0x00);
         s.cell(0, 0, 1) = s3m("C-4", 'D', 0x02, 64);
         s.cell(0, 3, 1) = cmd('K', 0x00);
       });
     },
     4},
    {"S3M: an instrument alone, then the channel's first note without one",
     [] {
       return s3m([](S3mSong& s) {
         s.cell(0, 0, 0) = {.instrument = 2};
         s.cell(0, 1, 0) = {.note = s3m_note("C-4")};
         s.cell(0, 0, 1) = {.instrument = 1, .volume = 0};
         s.cell(0, 2, 1) = {.note = s3m_note("E-4"), .volume = 30};
         // The volume of 10 is set before the channel has played a note. The note on row 2 names
         // no instrument, so it keeps 10 instead of going back to the sample's volume.
         s.cell(0, 0, 2) = {.instrument = 1, .volume = 10};
         s.cell(0, 2, 2) = {.note = s3m_note("G-4")};
       });
     },
     4},
    {"S3M: D0F and DF0, which slide on the first tick too",
     [] {
       return s3m([](S3mSong& s) {
         // The slide counts on the first tick too: 64 becomes 49, then 34, 19, 4, and stops at 0.
         // Upwards from 10 on row 2 it is 25, 40, 55, and then held at 64.
         s.cell(0, 0, 0) = s3m("C-4", 'D', 0x0F, 64);
         s.cell(0, 2, 0) = s3m("C-4", 'D', 0xF0, 10);
         s.cell(0, 4, 0) = cmd('D', 0xF0);
         s.cell(0, 0, 1) = s3m("C-4", 'K', 0x0F, 50);
         s.cell(0, 2, 1) = s3m("C-4", 'L', 0xF0, 10);
       });
     },
     4},
    {"S3M: fast volume slides",
     [] {
       S3mSong s = s3m_song();
       // With this flag plain slides move on the first tick as well: D04 over a row of six ticks
       // takes off 24 instead of 20.
       s.fast_slides = true;
       s.cell(0, 0, 0) = s3m("C-4", 'D', 0x04);
       s.cell(0, 2, 0) = cmd('D', 0x20);
       s.cell(0, 4, 0) = s3m("C-4", 'D', 0x03, 30);
       return write_s3m(s);
     },
     4},
    {"S3M: portamentos E, F, fine, extra fine, G, L",
     [] {
       return s3m([](S3mSong& s) {
         s.cell(0, 0, 0) = s3m("C-4", 'F', 0x04);
         s.cell(0, 1, 0) = cmd('F', 0x00);
         s.cell(0, 2, 0) = cmd('E', 0x08);
         // An upper digit of F is a fine slide, made once on the first tick; E, as on the next
         // row, is extra fine, a quarter of that for each unit.
         s.cell(0, 3, 0) = cmd('E', 0xF3);
         s.cell(0, 4, 0) = cmd('F', 0xE5);
         s.cell(0, 0, 1) = s3m("C-4");
         s.cell(0, 2, 1) = s3m("G-4", 'G', 0x08);
         s.cell(0, 3, 1) = cmd('G', 0x00);
         s.cell(0, 4, 1) = cmd('L', 0x02);
       });
     },
     4},
    {"S3M: vibrato H, fine vibrato U, K, tremolo R, arpeggio J",
     [] {
       return s3m([](S3mSong& s) {
         s.cell(0, 0, 0) = s3m("C-4", 'H', 0x46);
         s.cell(0, 1, 0) = cmd('H', 0x00);
         s.cell(0, 2, 0) = cmd('U', 0x48);
         s.cell(0, 3, 0) = cmd('K', 0x02);
         s.cell(0, 0, 1) = s3m("C-4", 'R', 0x48, 40);
         s.cell(0, 0, 2) = s3m("C-4", 'J', 0x37);
         s.cell(0, 1, 2) = cmd('J', 0x00);
       });
     },
     4},
    {"S3M: A speed, T tempo, B, C, SB loop, SE delay, V global volume",
     [] {
       return s3m([](S3mSong& s) {
         s.orders = {0, 1};
         s.cell(0, 0, 0) = s3m("C-4");
         s.cell(0, 1, 0) = cmd('S', 0xB0);
         s.cell(0, 3, 0) = cmd('S', 0xB2);
         s.cell(0, 4, 1) = cmd('A', 0x03);
         s.cell(0, 5, 1) = cmd('S', 0xE2);
         s.cell(0, 6, 1) = cmd('T', 0x90);
         // Global volume runs to 64 in S3M, so 0x20 halves every channel from here on.
         s.cell(0, 7, 1) = cmd('V', 0x20);
         s.cell(0, 8, 1) = cmd('C', 0x10);
         s.cell(1, 16, 0) = s3m("E-4");
         s.cell(1, 20, 1) = cmd('B', 0x00);
       });
     },
     4},
    {"S3M: order marks, +++ passed over and --- ending the song, a jump past a mark",
     [] {
       return s3m([](S3mSong& s) {
         // Jumps count the marks as orders: 0 is pattern 0, 2 is pattern 1, 4 is pattern 2. The
         // break in pattern 0 lands on the mark at 1 and passes on to 2; B04 goes straight to 4;
         // the last break meets the 255 at 5, so the pattern 1 at 6 is not reached.
         s.orders = {0, 254, 1, 254, 2, 255, 1};
         s.cell(0, 0, 0) = s3m("C-4");
         s.cell(0, 8, 1) = cmd('C', 0x00);
         s.cell(1, 0, 0) = s3m("E-4");
         s.cell(1, 4, 1) = cmd('B', 0x04);
         s.cell(2, 0, 0) = s3m("G-4");
         s.cell(2, 6, 1) = cmd('C', 0x00);
       });
     },
     4},
    {"S3M: note cut SC, delay SD, retrigger Q, offset O, panning X, S8",
     [] {
       return s3m([](S3mSong& s) {
         s.cell(0, 0, 0) = s3m("C-4", 'S', 0xC3);
         s.cell(0, 1, 0) = {.note = s3m_note("C-4"), .instrument = 2, .volume = 16};
         s.cell(0, 2, 0) = s3m("D-4", 'S', 0xD2);
         s.cell(0, 3, 0) = s3m("C-4", 'Q', 0x02);
         s.cell(0, 4, 0) = cmd('Q', 0x00);
         s.cell(0, 4, 1) = s3m("C-4", 'O', 0x01);
         // Panning is not compared: the X here and the S8 below only have to leave volume and
         // pitch unchanged.
         s.cell(0, 5, 1) = cmd('X', 0x20);
         s.cell(0, 6, 1) = cmd('S', 0x8C);
       });
     },
     4,
     "a delayed note with an instrument: the import sets its sample's volume from the row's first tick, libxmp from "
     "the delayed tick"},
};

ItCell it(const char* name, std::uint8_t instrument = 1, char command = 0, std::uint8_t info = 0, int volume = -1) {
  return {.note = it_note(name), .instrument = instrument, .volume = volume, .command = command, .info = info};
}
ItCell it_cmd(char command, std::uint8_t info) { return {.command = command, .info = info}; }

// Overloaded with the cell helper, as s3m is. `linear` chooses between linear and Amiga slides and
// is set before `build` runs.
std::vector<std::uint8_t> it(const std::function<void(ItSong&)>& build, bool linear = true) {
  ItSong s = it_song();
  s.linear = linear;
  s.samples.push_back({.data = square_wave(128), .volume = 40, .c5speed = 10000});
  build(s);
  return write_it(s);
}

// An instrument of both samples (the second from C-6 up) with a volume
// envelope, its sustain point and loop, and a fade-out.
ItInstrument enveloped(bool sustain, bool loop) {
  ItInstrument ins;
  // Entries are indexed by note, of which IT has 120; 72 is C-6. Lower notes keep the sample that
  // ItInstrument starts with.
  for (unsigned n = 72; n < 120; ++n) ins.sample_of[n] = 2;
  ins.fadeout = 32;
  // Each point is a tick and a value up to 64.
  ins.volume = {.on = true, .points = {{0, 64}, {4, 20}, {10, 48}, {16, 8}, {24, 40}}};
  // Sustain and loop name points by index, not by tick: point 2 is tick 10, value 48. With start
  // and end the same, the envelope stands still there until the note off.
  if (sustain) ins.volume.sustain_start = ins.volume.sustain_end = 2;
  // The comma keeps both assignments under the `if`. The loop runs from tick 10 to tick 24.
  if (loop) ins.volume.loop_start = 2, ins.volume.loop_end = 4;
  return ins;
}

const PeerSong kItSongs[] = {
    {"IT: notes, volume column, an instrument alone, C5 rates, note off and cut",
     [] {
       return it([](ItSong& s) {
         s.cell(0, 0, 0) = it("C-5");
         s.cell(0, 0, 1) = it("E-6", 2);
         s.cell(0, 2, 0) = {.volume = 20};
         s.cell(0, 4, 0) = {.instrument = 2};
         s.cell(0, 5, 1) = it("G-4", 1, 0, 0, 50);
         s.cell(0, 6, 1) = {.note = 254};
         s.cell(0, 8, 2) = it("C-7");
         // Unlike in S3M, where 255 is an empty note, in IT it is a note off; 254 is the cut.
         s.cell(0, 10, 2) = {.note = 255};
       });
     },
     4,
     "an instrument number alone: libxmp plays the new instrument's sample on at the note's pitch (its C5 rate), the "
     "player keeps the sample heard"},
    {"IT: the volume column's slides, fine slides, vibrato, tone portamento",
     [] {
       return it([](ItSong& s) {
         s.cell(0, 0, 0) = it("C-5", 1, 0, 0, 32);
         // The volume column packs a command and its amount into one number: from 65 fine up, 75
         // fine down, 85 slide up, 95 slide down, 193 tone portamento, 203 vibrato. So 68 is a
         // fine slide up by 3 and 99 a slide down by 4.
         s.cell(0, 1, 0) = {.volume = 65 + 3};
         s.cell(0, 2, 0) = {.volume = 75 + 5};
         s.cell(0, 3, 0) = {.volume = 85 + 2};
         s.cell(0, 4, 0) = {.volume = 95 + 4};
         s.cell(0, 0, 1) = it("C-5");
         // The column's vibrato gives only a depth, so this H sets the speed of 4 first for the
         // 203 + 5 on the next row.
         s.cell(0, 1, 1) = {.command = 'H', .info = 0x40};
         s.cell(0, 2, 1) = {.volume = 203 + 5};
         // The column's portamento amounts stand for fixed speeds; 4 means the same as G10. The
         // bare 193 on the next row goes on at that speed.
         s.cell(0, 4, 1) = it("G-5", 1, 0, 0, 193 + 4);
         s.cell(0, 5, 1) = {.volume = 193};
       });
     },
     4,
     "the first tick of a vibrato row: libxmp (as Impulse Tracker) moves the vibrato on before it plays that tick, "
     "the player plays the position it has"},
    {"IT: D, K, L with their memory, E, F with theirs, fine, extra fine, G, H, J",
     [] {
       return it([](ItSong& s) {
         s.cell(0, 0, 0) = it("C-5", 1, 'D', 0x04);
         s.cell(0, 1, 0) = it_cmd('D', 0x00);
         s.cell(0, 2, 0) = it_cmd('D', 0xF2);
         s.cell(0, 3, 0) = it_cmd('K', 0x00);
         s.cell(0, 4, 0) = it_cmd('D', 0x30);
         s.cell(0, 0, 1) = it("C-5", 1, 'F', 0x04);
         // E and F share one memory in IT, so E00 slides down by the 4 that F was given.
         s.cell(0, 1, 1) = it_cmd('E', 0x00);
         s.cell(0, 2, 1) = it_cmd('E', 0xF3);
         s.cell(0, 3, 1) = it_cmd('F', 0xE5);
         s.cell(0, 4, 1) = it("G-5", 1, 'G', 0x10);
         s.cell(0, 5, 1) = it_cmd('L', 0x02);
         s.cell(0, 0, 2) = it("C-5", 1, 'J', 0x47);
         s.cell(0, 1, 2) = it_cmd('J', 0x00);
       });
     },
     4},
    {"IT: the same in Amiga slides",
     [] {
       // Only the pitch slides are repeated, since they alone depend on the mode: in Amiga periods
       // one step is a larger interval for a high note than for a low one.
       return it(
           [](ItSong& s) {
             s.cell(0, 0, 1) = it("C-5", 1, 'F', 0x04);
             s.cell(0, 1, 1) = it_cmd('E', 0x00);
             s.cell(0, 2, 1) = it_cmd('E', 0xF3);
             s.cell(0, 3, 1) = it_cmd('F', 0xE5);
             s.cell(0, 4, 1) = it("G-5", 1, 'G', 0x10);
           },
           false);
     },
     4},
    {"IT: instruments of two samples, envelopes with sustain, a loop, fade-out, global volumes",
     [] {
       return it([](ItSong& s) {
         s.instruments = {enveloped(true, false), enveloped(false, true), enveloped(true, true)};
         s.instruments[1].global_volume = 64;
         // Half of a sample's full 64. The second instrument is at 64 of 128 as well, so its notes
         // play at a quarter.
         for (ItSample& sample : s.samples) sample.global_volume = 32;
         s.cell(0, 0, 0) = it("C-5", 1);
         s.cell(0, 6, 0) = {.note = 255};
         s.cell(0, 0, 1) = it("C-6", 2);
         s.cell(0, 2, 2) = it("C-5", 3);
         s.cell(0, 10, 2) = {.note = 255};
         s.cell(0, 16, 2) = it("D-6", 3);
       });
     },
     4,
     "the global volumes below full are carried by the volume envelope, whose values are whole steps: a step or two "
     "apart at low volumes; the fade-out after a note off starts one tick sooner in the player"},
    {"IT: A, T, B, C, SB loop, SE delay, V, W global volume",
     [] {
       return it([](ItSong& s) {
         s.orders = {0, 1};
         s.cell(0, 0, 0) = it("C-5");
         s.cell(0, 1, 0) = it_cmd('S', 0xB0);
         s.cell(0, 3, 0) = it_cmd('S', 0xB2);
         s.cell(0, 4, 1) = it_cmd('A', 0x03);
         s.cell(0, 5, 1) = it_cmd('S', 0xE2);
         s.cell(0, 6, 1) = it_cmd('T', 0x90);
         s.cell(0, 7, 1) = it_cmd('V', 0x40);
         s.cell(0, 8, 1) = it_cmd('W', 0x02);
         // IT reads the row of C as a plain number: 0x12 is row 18, where S3M's decimal digits
         // would give 12. The E-5 therefore sounds on the first row played of pattern 1.
         s.cell(0, 10, 1) = it_cmd('C', 0x12);
         s.cell(1, 18, 0) = it("E-5");
         s.cell(1, 20, 1) = it_cmd('B', 0x00);
       });
     },
     4},
};

// Every song keeps its position on every tick; the volumes of every song of
// the table agree on at least `volume_percent` of the channel-ticks, and
// those of the songs without a difference on all of them.
void run_table(const PeerSong* songs, std::size_t count, unsigned volume_percent) {
  // Prints a table row for each song before the checks, so the figures of a failing song are in
  // the log too. The position column counts the ticks that disagree, while volumes and pitches
  // show compared and agreeing counts.
  std::printf("| %-60s | ticks | position | volumes | agree | pitches | agree | first difference |\n", "song");
  for (std::size_t k = 0; k < count; ++k) {
    const PeerSong& p = songs[k];
    SCOPED_TRACE(p.name);
    const peer_agreement::Agreement a = compare(p.write(), p.channels, 2000);
    std::printf("| %-60s | %5u | %8u | %7u | %5u | %7u | %5u | %s%s%s |\n", p.name, a.ticks,
                a.position.compared - a.position.agree, a.volume.compared, a.volume.agree, a.pitch.compared,
                a.pitch.agree, a.first_difference.c_str(), p.differs ? "; " : "", p.differs ? p.differs : "");
    // Without a least length an empty comparison would pass, as 0 of 0 agree.
    EXPECT_GE(a.ticks, 60u);
    EXPECT_EQ(a.position.agree, a.position.compared) << a.position.first;
    // The whole-number division rounds the bound down: of 250 volumes at 97 percent, 242 must
    // agree.
    EXPECT_GE(a.volume.agree, a.volume.compared * volume_percent / 100) << a.volume.first;
    // For a song with a known difference, position and the volume share are the whole demand; its
    // pitches are printed but not checked.
    if (p.differs) continue;
    EXPECT_EQ(a.volume.agree, a.volume.compared) << a.volume.first;
    EXPECT_EQ(a.pitch.agree, a.pitch.compared) << a.pitch.first;
  }
}

TEST(ForeignPeer, ModSongsPlayAsLibxmpPlaysThemTickByTick) { run_table(kModSongs, std::size(kModSongs), 97); }
TEST(ForeignPeer, S3mSongsPlayAsLibxmpPlaysThemTickByTick) { run_table(kS3mSongs, std::size(kS3mSongs), 97); }
// An IT instrument's global volumes make whole envelope steps of finer ones.
TEST(ForeignPeer, ItSongsPlayAsLibxmpPlaysThemTickByTick) { run_table(kItSongs, std::size(kItSongs), 80); }

}  // namespace
