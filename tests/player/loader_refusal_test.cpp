// player_load's refusal of images the player could not play safely, and
// damaged images that are either refused or play inside the image.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "driver/timer.h"
#include "platform/dos.h"
#include "platform/gf1.h"
#include "platform/machine.h"
#include "player/image_check.h"
#include "player/mxm_format.h"
#include "player/player.h"
#include "player/sequencer.h"
#include "tests/player/loader_fixture.h"
#include "tools/writers/mxm_builder.h"

namespace {

using namespace player;
using namespace driver;
using namespace loader_test;
using tools::Cell;

// --- Refusals -----------------------------------------------------------

struct Damage {
  const char* what;
  // This is a plain function pointer, so the lambdas in the table must capture nothing. They get
  // the layout of the undamaged module, whose offsets stay right because the cases overwrite or
  // cut off bytes and never insert any.
  void (*apply)(std::vector<std::uint8_t>&, const tools::ModuleLayout&);
  // True expects player_load to return 0 and leave the image alone, false expects it to return 1.
  bool refused;
  const char* says = nullptr;  // words of the check's message, where the case shows them
};

std::uint32_t instrument_at(const tools::ModuleLayout& l) { return l.instrument_offsets[0]; }
// A sample header takes 16 bytes and the first begins 0x100 into the instrument record, so sample
// 1 is at 0x110. The cases write its start at +0, loop start at +3, end at +6, voice mode at +9
// and default volume at +10.
std::uint32_t sample_at(const tools::ModuleLayout& l, unsigned s) { return instrument_at(l) + 0x100 + 16 * s; }
void put_u24(std::vector<std::uint8_t>& f, std::size_t at, std::uint32_t value) {
  // The low byte goes first and the value's top byte is dropped: 0x100000 is stored as 00 00 10.
  // Exactly three bytes may change, because the next address or the voice mode follows directly.
  for (int b = 0; b < 3; ++b) f[at + b] = static_cast<std::uint8_t>(value >> (8 * b));
}
// The two envelopes are 0x34 bytes apart: four control bytes and 12 points of four bytes each. So
// 11 is the highest point an end byte can name, and the cases try 12.
std::uint32_t vol_env(const tools::ModuleLayout& l) { return instrument_at(l) + 0x6A; }
std::uint32_t pan_env(const tools::ModuleLayout& l) { return instrument_at(l) + 0x9E; }

// An envelope's end, sustain, loop start, loop end bytes and its lengths.
void set_envelope(std::vector<std::uint8_t>& f, std::uint32_t at, std::uint8_t end, std::uint8_t loop_start,
                  std::uint8_t loop_end, std::vector<std::uint16_t> lengths) {
  // The sustain byte at +1 is not written here, so it keeps the 1 that small_module gives the
  // volume envelope.
  f[at] = end;
  f[at + 2] = loop_start;
  f[at + 3] = loop_end;
  // Point p has its length at 4 + 4 * p and its value in the word after, which stays as built.
  // Points beyond the list keep their lengths too: {4, 0} touches points 0 and 1 alone.
  for (std::size_t p = 0; p < lengths.size(); ++p) tools::put_u16(f, at + 4 + 4 * p, lengths[p]);
}

// Several refusals are paired with the nearest value that must still load: sample volume 65 and
// 64, E6 with 16 and 15, an 8-bit end of 32 and 31. Moving such a limit by one in either direction
// fails one case of the pair.
TEST_F(LoaderTest, RefusesImagesThatWouldLeadOutsideThemselves) {
  using F = std::vector<std::uint8_t>;
  using L = tools::ModuleLayout;
  // Offsets below 0x750 are header fields: song length at 0x004, channel count at 0x00C, the
  // sample block's offset at 0x01C, its 8-bit bytes at 0x020 and 16-bit words at 0x024, instrument
  // offsets from 0x150 and pattern offsets from 0x350. The orders name patterns 0 and 1, so the
  // entry at 0x354 is in use and the one at 0x358 is not; with one instrument the same holds for
  // 0x150 and 0x154. A pattern opens with a four-byte row count, so its first row is at +4.
  const std::vector<Damage> cases = {
      {"intact", [](F&, const L&) {}, false},
      {"shorter than the header", [](F& f, const L&) { f.resize(1000); }, true},
      {"no channels", [](F& f, const L&) { tools::put_u32(f, 0x00C, 0); }, true},
      {"33 channels", [](F& f, const L&) { tools::put_u32(f, 0x00C, 33); }, true},
      {"129 instruments", [](F& f, const L&) { tools::put_u32(f, 0x014, 129); }, true},
      {"song length 0", [](F& f, const L&) { tools::put_u32(f, 0x004, 0); }, true},
      {"song length 257", [](F& f, const L&) { tools::put_u32(f, 0x004, 257); }, true},
      {"restart at the song length", [](F& f, const L&) { tools::put_u32(f, 0x008, 2); }, true},
      {"tempo 0", [](F& f, const L&) { f[0x019] = 0; }, true},
      {"used pattern past the end", [](F& f, const L&) { tools::put_u32(f, 0x354, static_cast<std::uint32_t>(f.size()) - 2); }, true},
      {"unused pattern entry anywhere", [](F& f, const L&) { tools::put_u32(f, 0x358, 0xFFFFFFF0u); }, false},
      {"pattern of no rows", [](F& f, const L& l) { tools::put_u32(f, l.pattern_offsets[1], 0); }, true},
      {"rows running past the image", [](F& f, const L& l) { tools::put_u32(f, l.pattern_offsets[1], 100000); }, true},
      {"note 98", [](F& f, const L& l) { f[l.pattern_offsets[0] + 5] = 98; }, true},
      // Row 0 of pattern 0 is 0x60 49 1 0x30 0; made into channel 1, then channel 0.
      {"channels out of order", [](F& f, const L& l) {
         // 0x41 and 0x40 each announce a volume, for channel 1 and then channel 0, and 0x00 ends
         // the row. The five bytes replace five, so the later rows stay in place and the channel
         // order is the one thing wrong.
         const std::vector<std::uint8_t> row = {0x41, 0x30, 0x40, 0x30, 0x00};
         std::copy(row.begin(), row.end(), f.begin() + l.pattern_offsets[0] + 4);
       }, true},
      {"channel at the channel count", [](F& f, const L& l) { f[l.pattern_offsets[0] + 4] = 0x62; }, true},
      {"instrument record past the end", [](F& f, const L&) { tools::put_u32(f, 0x150, static_cast<std::uint32_t>(f.size()) - 0x80); }, true},
      {"unused instrument entry anywhere", [](F& f, const L&) { tools::put_u32(f, 0x154, 0xFFFFFFF0u); }, false},
      {"sample headers past the end", [](F& f, const L& l) { tools::put_u32(f, instrument_at(l), 0x10000000); }, true},
      {"sample block past the end", [](F& f, const L&) { tools::put_u32(f, 0x024, 0x80000000u); }, true},
      {"sample block offset past the end", [](F& f, const L&) { tools::put_u32(f, 0x01C, 0xFFFFFFFFu); }, true},
      // Decoding in place would rewrite what was checked: a row count of 2
      // would become 0x02020202, a sample count as large.
      {"coded sample block over a used pattern", [](F& f, const L& l) {
         // The block's four bytes are exactly the row count of pattern 1. Stored as 02 00 00 00,
         // it gets a 2 in every byte once each byte is added to the sum before it.
         tools::put_u32(f, 0x01C, l.pattern_offsets[1]);
         tools::put_u32(f, 0x020, 4);
         tools::put_u32(f, 0x024, 0);
       }, true},
      {"coded sample block over the instrument", [](F& f, const L& l) {
         // Two bytes lie before the record and two inside it, so a partial overlap is tried: it
         // reaches the low half of the sample count, the record's first field.
         tools::put_u32(f, 0x01C, instrument_at(l) - 2);
         tools::put_u32(f, 0x020, 4);
         tools::put_u32(f, 0x024, 0);
       }, true},
      // (The instrument keeps no samples here, whose addresses would lie
      // outside the moved block.)
      {"coded sample block ending where a pattern begins", [](F& f, const L& l) {
         tools::put_u32(f, instrument_at(l), 0);
         // The block runs from four bytes before pattern 0 to the byte just before it, so the two
         // touch without sharing a byte. Counting the end offset as part of the block would
         // wrongly refuse this image.
         tools::put_u32(f, 0x01C, l.pattern_offsets[0] - 4);
         tools::put_u32(f, 0x020, 4);
         tools::put_u32(f, 0x024, 0);
       }, false},
      {"empty coded sample block inside a pattern", [](F& f, const L& l) {
         tools::put_u32(f, instrument_at(l), 0);
         // The offset falls in the middle of the row count, but with no bytes and no words there
         // is nothing to decode, so the position does no harm.
         tools::put_u32(f, 0x01C, l.pattern_offsets[1] + 2);
         tools::put_u32(f, 0x020, 0);
         tools::put_u32(f, 0x024, 0);
       }, false},
      {"auto-vibrato waveform 4", [](F& f, const L& l) { f[instrument_at(l) + 0x66] = 4; }, true},
      {"volume envelope end 12", [](F& f, const L& l) { f[vol_env(l)] = 12; }, true},
      {"panning envelope end 12", [](F& f, const L& l) { f[pan_env(l)] = 12; }, true},
      {"zero-length segment", [](F& f, const L& l) { set_envelope(f, vol_env(l), 2, 0, 0xFF, {4, 0}); }, true},
      {"zero length at the end point", [](F& f, const L& l) { set_envelope(f, vol_env(l), 1, 0, 0xFF, {4, 0}); }, false},
      {"loop back past the end", [](F& f, const L& l) { set_envelope(f, vol_env(l), 2, 5, 1, {4, 8}); }, true},
      {"loop back to the end", [](F& f, const L& l) { set_envelope(f, vol_env(l), 2, 2, 1, {4, 8}); }, false},
      {"loop over a 1-tick segment", [](F& f, const L& l) { set_envelope(f, vol_env(l), 2, 200, 1, {4, 1}); }, false},
      {"loop end at the end point", [](F& f, const L& l) { set_envelope(f, vol_env(l), 2, 200, 2, {4, 8}); }, false},
      {"sustain never reached", [](F& f, const L& l) { f[vol_env(l) + 1] = 250; }, false},
      {"instrument number above the count", [](F& f, const L& l) { f[l.pattern_offsets[0] + 6] = 99; }, false},
      // Values outside the format's ranges. The block is 32 bytes: the 8-bit
      // sample 0 at 0..4 (a guard byte at 5), the looping 16-bit sample 1 at
      // points 3..11, zero words up to point 15.
      {"pitch limits the wrong way round", [](F& f, const L&) { tools::put_u32(f, 0x028, 20000); }, true, "lower pitch limit 20000"},
      {"equal pitch limits", [](F& f, const L&) { tools::put_u32(f, 0x028, 15360); }, false},
      {"odd 8-bit part before 16-bit data", [](F& f, const L&) { tools::put_u32(f, 0x020, 5); }, true, "odd card addresses"},
      {"E6 with value 16", [](F& f, const L& l) { f[l.pattern_offsets[0] + 11] = 42; f[l.pattern_offsets[0] + 12] = 16; }, true, "effect E6 with value 16 in row 2, channel 1"},
      {"E6 with value 15", [](F& f, const L& l) { f[l.pattern_offsets[0] + 11] = 42; f[l.pattern_offsets[0] + 12] = 15; }, false},
      {"main command with value 255", [](F& f, const L& l) { f[l.pattern_offsets[0] + 12] = 255; }, false},
      {"volume envelope value 65", [](F& f, const L& l) { tools::put_u16(f, vol_env(l) + 4 + 4 * 1 + 2, 65); }, true, "volume envelope's point 1 has the value 65"},
      {"envelope value past the end point", [](F& f, const L& l) { tools::put_u16(f, vol_env(l) + 4 + 4 * 5 + 2, 200); }, false},
      {"panning envelope value 65", [](F& f, const L& l) { tools::put_u16(f, pan_env(l) + 4 + 2, 65); }, true, "panning envelope's point 0"},
      {"sample volume 65", [](F& f, const L& l) { f[sample_at(l, 0) + 10] = 65; }, true, "sample 0 has the default volume 65"},
      {"sample volume 64", [](F& f, const L& l) { f[sample_at(l, 0) + 10] = 64; }, false},
      {"voice mode with a stop bit", [](F& f, const L& l) { f[sample_at(l, 0) + 9] = 0x01; }, true, "voice mode 0x01"},
      {"voice mode with the direction bit", [](F& f, const L& l) { f[sample_at(l, 1) + 9] |= 0x40; }, true},
      {"8-bit end past the uploaded data", [](F& f, const L& l) { put_u24(f, sample_at(l, 0) + 6, 32); }, true, "end address 0x000020 outside the uploaded data (card bytes 0..31)"},
      {"8-bit end on the last uploaded byte", [](F& f, const L& l) { put_u24(f, sample_at(l, 0) + 6, 31); }, false},
      {"8-bit start beyond 1 MiB", [](F& f, const L& l) { put_u24(f, sample_at(l, 0), 0x100000); }, true},
      {"start after the end", [](F& f, const L& l) { put_u24(f, sample_at(l, 0), 5); }, true, "starts after its end"},
      {"loop start after the end of a looping sample", [](F& f, const L& l) { put_u24(f, sample_at(l, 1) + 3, 12); }, true, "loop start after its end"},
      {"loop address after the end of a sample without loop", [](F& f, const L& l) { put_u24(f, sample_at(l, 0) + 3, 10); }, false},
      {"16-bit start in the 8-bit data", [](F& f, const L& l) { put_u24(f, sample_at(l, 1), 2); }, true, "outside the uploaded 16-bit data (card bytes 6..31)"},
      {"16-bit end past the uploaded data", [](F& f, const L& l) { put_u24(f, sample_at(l, 1) + 6, 16); }, true},
      {"16-bit end on the last uploaded word", [](F& f, const L& l) { put_u24(f, sample_at(l, 1) + 6, 15); }, false},
      {"16-bit address with bit 17 set", [](F& f, const L& l) { put_u24(f, sample_at(l, 1), 0x20003); }, true},
      {"16-bit data with no 16-bit part", [](F& f, const L&) { tools::put_u32(f, 0x020, 32); tools::put_u32(f, 0x024, 0); }, true},
      {"damaged sample that no note plays", [](F& f, const L& l) {
         // The 96 bytes from +4 give the sample number for each note. Zeroed, they send every note
         // to sample 0 and leave sample 1 unplayed.
         std::fill(f.begin() + instrument_at(l) + 4, f.begin() + instrument_at(l) + 100, 0);
         // In a sample that is played, a volume above 64 or a voice mode with the stop bit is
         // refused, as the cases above show.
         f[sample_at(l, 1) + 10] = 200;
         f[sample_at(l, 1) + 9] = 0xFF;
       }, false},
  };
  const tools::Module m = small_module();
  // One layout serves all cases, since m does not change and each image is built from it anew.
  const tools::ModuleLayout layout = m.layout();
  for (const Damage& d : cases) {
    // An accepted case leaves its header in the player state. Without the reset, the zero song
    // length expected after a refusal would fail on the previous case's 2.
    player_reset_state();
    std::vector<std::uint8_t> image = m.build();
    // The flag is set before the damage so that the loader would decode the block in place, which
    // the overlap cases depend on. The samples were not built as deltas, but no case looks at
    // their decoded values.
    image[header_offset::flags] |= kFlagDeltaCoded;
    d.apply(image, layout);
    // Taken after the damage and before the load, because an accepted load decodes the block and
    // clears the flag. Both the comparison and the message check below need the bytes the loader
    // was given.
    const std::vector<std::uint8_t> before = image;
    const std::uint32_t result = player_load(kNoCard, kLongestSlice, image.data(), image.size());
    EXPECT_EQ(result, d.refused ? 0u : 1u) << d.what;
    // The return value does not tell why an image was refused. Asking the check for its message
    // shows that the case failed on the intended rule and not on some other effect of the damage.
    if (d.says) {
      const std::string problem = module_image_problem(before.data(), before.size());
      EXPECT_NE(problem.find(d.says), std::string::npos) << d.what << ": the problem reads \"" << problem << "\"";
    }
    // The zero song length shows that the header was not copied into the player state before the
    // refusal.
    if (d.refused) {
      EXPECT_EQ(image, before) << d.what << ": a refused image stays as it was";
      EXPECT_EQ(ps.header.song_length, 0u) << d.what;
      EXPECT_EQ(ps.master_volume, 64) << d.what;
    }
  }
}

// Damaged copies of a module with every feature the checks look at: each is
// either refused or plays without the player leaving the image (run under
// the address sanitizer this shows any read outside).
TEST_F(LoaderTest, DamagedImagesAreRefusedOrPlayInsideTheImage) {
  // Starts from the small module and adds an envelope loop, a second instrument and commands that
  // change the play position, so that damaged bytes have more ways to lead the player astray.
  tools::Module m = small_module();
  m.instruments.push_back(m.instruments[0]);
  m.instruments[1].volume_envelope.loop_start = 0;
  // The loop end is also the sustain point, since the copied envelope sustains at 1. The walk
  // therefore holds there until key-off and loops afterwards.
  m.instruments[1].volume_envelope.loop_end = 1;
  m.patterns[1] = tools::Pattern{3};
  m.patterns[1].put(0, {.channel = 0, .note = tools::note("C-6"), .instrument = 2, .effect = tools::effect::pattern_break, .param = 0x02});
  m.patterns[1].put(1, {.channel = 1, .note = tools::note("D-3"), .instrument = 1, .volume = 0xF3});
  m.patterns[1].put(2, {.channel = 0, .effect = tools::effect::position_jump, .param = 0});
  // At two ticks a row, the 300 ticks below cover about 150 rows, many times the seven rows of the
  // two patterns, unless the damage changes the speed.
  m.speed = 2;
  const std::vector<std::uint8_t> good = m.build();
  // The fixed seed gives the same sequence on every run, so a failing trial can be repeated.
  std::mt19937 random{12345};
  unsigned accepted = 0;
  for (int trial = 0; trial < 400; ++trial) {
    std::vector<std::uint8_t> image = good;
    // One to four bytes are overwritten, not single bits flipped. A draw may hit the same place
    // twice or write the value already there, so an image can come out undamaged.
    const int flips = 1 + static_cast<int>(random() % 4);
    for (int f = 0; f < flips; ++f) {
      // In the song's settings, the offset tables, or the body.
      const unsigned region = random() % 3;
      // Each region gets about a third of the draws whatever its size; the 0x600 bytes of offset
      // tables would otherwise take a large share. Bytes 0x60 to 0x14F are left alone.
      const std::size_t at = region == 0   ? random() % 0x60
                             : region == 1 ? 0x150 + random() % 0x600
                                           : 0x750 + random() % (image.size() - 0x750);
      image[at] = static_cast<std::uint8_t>(random());
    }
    player_reset_state();
    if (!player_load(kNoCard, kLongestSlice, image.data(), image.size())) continue;
    ++accepted;
    // This draw happens for accepted images only, so a change in what the loader refuses also
    // shifts the damage of all later trials.
    player_start(random() % 3);
    for (int t = 0; t < 300; ++t) sequencer_tick();
    // The player's tables hold addresses inside this image, which is destroyed at the end of the
    // trial, so playing has to end first.
    player_stop();
  }
  EXPECT_GT(accepted, 50u);  // the damage does not only hit what the checks refuse
}

}  // namespace
