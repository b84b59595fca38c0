// The MXM builder's files and player_load: magic, header copy, address
// tables, delta decoding, the port source, the upload, the refusal of
// images the player could not play safely; then player_start and the
// small operations.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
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
#include "tests/support/player_fixture.h"
#include "tools/writers/mxm_builder.h"

namespace {

using namespace player;
using namespace driver;
using player_test::PlayerTest;
using tools::Cell;

constexpr std::uint32_t kNoCard = kPortSourceDirect | 0;

// Two channels, two orders over two patterns, one instrument with an 8-bit
// and a 16-bit sample, a three-point volume envelope.
tools::Module small_module() {
  tools::Module m;
  m.channels = 2;
  m.speed = 6;
  m.tempo = 125;
  m.orders = {0, 1};
  tools::Pattern p0{4};
  p0.put(0, {.channel = 0, .note = tools::note("C-4"), .instrument = 1, .volume = tools::volcol::set(32)});
  p0.put(2, {.channel = 1, .effect = tools::effect::S, .param = 7});
  tools::Pattern p1{2};
  p1.put(1, {.channel = 1, .note = tools::kKeyOff});
  m.patterns = {p0, p1};

  tools::Sample s8;
  s8.points = {10, -20, 30, -40, 50};
  s8.default_volume = 40;
  s8.default_panning = 200;
  tools::Sample s16 = tools::Sample::square16(8, 4, 1000);
  s16.transpose = -256;
  tools::Instrument ins;
  ins.samples = {s8, s16};
  ins.map(tools::note("C-5"), tools::kHighestNote, 1);
  ins.fadeout = 512;
  ins.autovib = {.wave = 2, .sweep = 10, .depth = 8, .rate = 4};
  ins.volume_envelope = tools::Envelope::at_ticks({{0, 64}, {4, 32}, {12, 0}});
  ins.volume_envelope.sustain = 1;
  m.instruments = {ins};
  return m;
}

// --- What the builder writes --------------------------------------------

TEST(MxmBuilder, NoteNames) {
  static_assert(tools::note("C-4") == 49);
  static_assert(tools::note("C-0") == 1);
  static_assert(tools::note("B-7") == 96);
  static_assert(tools::note("C#4") == 50);
  static_assert(tools::note("Db4") == 50);
  static_assert(tools::note("A-4") == 58);
  static_assert(tools::note("off") == 97);
  EXPECT_THROW(tools::note("H-4"), tools::MxmBuildError);
  EXPECT_THROW(tools::note("Cb0"), tools::MxmBuildError);
  EXPECT_THROW(tools::note("C-8"), tools::MxmBuildError);
  static_assert(tools::effect::S == 28 && tools::effect::F == 15 && tools::effect::note_delay == 49);
}

TEST(MxmBuilder, PacksRowsAsTheFormatDoes) {
  // Channel 0 plays note 49 with instrument 1; channel 3 has volume byte
  // 0x40 and effect 15 with parameter 6.
  tools::Pattern p{2};
  p.put(0, {.channel = 3, .volume = 0x40, .effect = 15, .param = 6});
  p.put(0, {.channel = 0, .note = 49, .instrument = 1});
  p.put(1, {.channel = 2});  // an entry without cells
  const std::vector<std::uint8_t> expected = {2, 0, 0, 0, 0x20, 0x31, 0x01, 0xC3, 0x40, 0x0F, 0x06, 0x00, 0x02, 0x00};
  EXPECT_EQ(tools::pack_pattern(p, 4), expected);
  EXPECT_THROW(tools::pack_pattern(p, 3), tools::MxmBuildError);  // channel 3 of 3
  EXPECT_THROW(p.put(0, {.channel = 0, .note = 1}), tools::MxmBuildError);  // channel 0 twice
  tools::Pattern bare{1};
  bare.put(0, {.channel = 0});
  EXPECT_THROW(tools::pack_pattern(bare, 4), tools::MxmBuildError);  // would read as the row's end
}

TEST(MxmBuilder, WritesHeaderInstrumentAndSampleLayout) {
  const tools::Module m = small_module();
  const std::vector<std::uint8_t> f = m.build();
  const tools::ModuleLayout l = m.layout();
  ASSERT_EQ(f.size(), l.file_size);

  EXPECT_EQ(std::memcmp(f.data(), "MXM\0", 4), 0);
  EXPECT_EQ(read_u32(&f[0x004]), 2u);  // song length
  EXPECT_EQ(read_u32(&f[0x00C]), 2u);  // channels
  EXPECT_EQ(read_u32(&f[0x014]), 1u);  // instruments
  EXPECT_EQ(f[0x018], 6);
  EXPECT_EQ(f[0x019], 125);
  EXPECT_EQ(f[0x01A], kFlagLinear);
  EXPECT_EQ(static_cast<std::int32_t>(read_u32(&f[0x028])), -15360);
  EXPECT_EQ(static_cast<std::int32_t>(read_u32(&f[0x02C])), 15360);
  EXPECT_EQ(f[0x030], 64);  // left, right, right, left
  EXPECT_EQ(f[0x031], 192);
  EXPECT_EQ(f[0x051], 1);  // order 1 plays pattern 1
  EXPECT_EQ(read_u32(&f[0x350]), 1872u);
  EXPECT_EQ(read_u32(&f[0x350]), l.pattern_offsets[0]);
  EXPECT_EQ(read_u32(&f[0x354]), l.pattern_offsets[1]);
  EXPECT_EQ(read_u32(&f[0x150]), l.instrument_offsets[0]);

  const MxmInstrument ins{&f[l.instrument_offsets[0]]};
  EXPECT_EQ(ins.sample_count(), 2u);
  EXPECT_EQ(ins.keymap(0), 0);
  EXPECT_EQ(ins.keymap(59), 0);  // B-4
  EXPECT_EQ(ins.keymap(60), 1);  // C-5
  EXPECT_EQ(ins.keymap(95), 1);
  EXPECT_EQ(ins.fadeout(), 512);
  EXPECT_EQ(ins.autovib_wave(), 2);
  EXPECT_EQ(ins.autovib_sweep(), 10);
  EXPECT_EQ(ins.autovib_depth(), 8);
  EXPECT_EQ(ins.autovib_rate(), 4);
  const MxmEnvelope vol = ins.volume_envelope();
  EXPECT_EQ(vol.end(), 2);
  EXPECT_EQ(vol.sustain(), 1);
  EXPECT_EQ(vol.loop_end(), 0xFF);  // no loop: a point the walk never reaches
  EXPECT_EQ(vol.length(0), 4);
  EXPECT_EQ(vol.length(1), 8);
  EXPECT_EQ(vol.value(2), 0);
  const MxmEnvelope pan = ins.panning_envelope();
  EXPECT_EQ(pan.end(), 0);
  EXPECT_EQ(pan.value(0), 32);

  // The 8-bit sample at the start of the block, without loop: it ends on its
  // last point and one guard point follows it.
  const MxmSample a = ins.sample(0);
  EXPECT_EQ(a.start_address(), 0u);
  EXPECT_EQ(a.loop_address(), 0u);
  EXPECT_EQ(a.end_address(), 4u);
  EXPECT_EQ(a.voice_mode(), 0);
  EXPECT_EQ(a.default_volume(), 40);
  EXPECT_EQ(a.default_panning(), 200);
  // The 16-bit sample after 6 bytes of 8-bit data: byte address 6, point
  // address 3; looped over its 8 points, so it ends (and loops) at point 11.
  const MxmSample b = ins.sample(1);
  EXPECT_EQ(b.start_address(), 3u);
  EXPECT_EQ(b.loop_address(), 3u);
  EXPECT_EQ(b.end_address(), 11u);
  EXPECT_EQ(b.voice_mode(), 0x0C);
  EXPECT_EQ(b.transpose(), -256);

  // The block: 6 bytes, then 9 words (8 points and the loop's guard point),
  // padded to whole 16-byte slices with zero words.
  EXPECT_EQ(l.sample8_bytes, 6u);
  EXPECT_EQ((l.sample8_bytes + 2 * l.sample16_words) % 16, 0u);
  EXPECT_EQ(read_u32(&f[0x020]), 6u);
  EXPECT_EQ(read_u32(&f[0x024]), l.sample16_words);
  const std::uint8_t* block = &f[read_u32(&f[0x01C])];
  EXPECT_EQ(static_cast<std::int8_t>(block[1]), -20);
  EXPECT_EQ(static_cast<std::int8_t>(block[5]), 50);  // guard: the last point again
  EXPECT_EQ(static_cast<std::int16_t>(read_u16(block + 6)), 1000);
  EXPECT_EQ(static_cast<std::int16_t>(read_u16(block + 6 + 4)), -1000);
  EXPECT_EQ(static_cast<std::int16_t>(read_u16(block + 6 + 16)), 1000);  // guard: the loop start
}

TEST(MxmBuilder, SixteenBitSamplesStayInsideOneBank) {
  tools::Module m;
  m.patterns = {tools::Pattern{1}};
  tools::Sample big;
  big.points.assign(0x3FFF0, 1);  // fills most of the first 256 KiB bank
  tools::Sample small = tools::Sample::square16(64, 8);
  m.instruments = {tools::Instrument::single(tools::Sample::square8(16, 4)), tools::Instrument::single(small)};
  m.instruments[0].samples[0] = big;
  const tools::ModuleLayout l = m.layout();
  // 0x3FFF0 + 1 bytes, an even pad byte, then the 16-bit sample would cross
  // 0x40000: it moves to the next bank, point address 0x40000 | 0.
  EXPECT_EQ(l.samples[1][0].block_offset, 0x40000u);
  EXPECT_EQ(l.samples[1][0].start_address, 0x40000u);
  EXPECT_EQ(l.samples[1][0].end_address, 0x40000u + 64);
  EXPECT_EQ(tools::card_address16(0x40006), 0x40003u);
  EXPECT_EQ(tools::card_address16(0x3FFFE), 0x1FFFFu);
}

// The check takes the builder's placement and refuses a 16-bit sample that
// begins in one bank and ends in the next: the card's position would wrap
// inside the bank instead of going on.
TEST(ImageCheck, SixteenBitSampleAcrossABankIsRefused) {
  tools::Module m;
  m.patterns = {tools::Pattern{1}};
  tools::Sample big;
  big.points.assign(0x3FFF0, 1);
  m.instruments = {tools::Instrument::single(big), tools::Instrument::single(tools::Sample::square16(64, 8))};
  std::vector<std::uint8_t> image = m.build();
  EXPECT_EQ(module_image_problem(image.data(), image.size()), "");
  const tools::ModuleLayout l = m.layout();
  const std::size_t header = l.instrument_offsets[1] + 0x100;
  image[header] = 0xFF;  // start address 0x1FFFF: the last point of bank 0
  image[header + 1] = 0xFF;
  image[header + 2] = 0x01;
  EXPECT_EQ(module_image_problem(image.data(), image.size()),
            "instrument 2 (file offset " + std::to_string(l.instrument_offsets[1]) +
                "): sample 0 (16-bit) crosses a 256 KiB bank of card memory");
}

// --- player_load -------------------------------------------------------

class LoaderTest : public PlayerTest {};

TEST_F(LoaderTest, WrongMagicIsRefusedAndTheImageStaysAsItWas) {
  std::vector<std::uint8_t> image = small_module().build();
  image[3] = 1;
  const std::vector<std::uint8_t> before = image;
  EXPECT_EQ(player_load(kPortSourceDirect | 0x220, 1234, image.data(), image.size()), 0u);
  EXPECT_EQ(image, before);
  EXPECT_EQ(ps.gus_port, 0x220u);  // the first two steps stand
  EXPECT_EQ(ps.max_slice, 1234u);
  EXPECT_EQ(ps.master_volume, 64);
  EXPECT_EQ(ps.header.song_length, 0u);  // nothing copied
  EXPECT_EQ(ps.volume_table[256], 0);    // no tables built
}

TEST_F(LoaderTest, CopiesTheHeaderAndTurnsEveryTableEntryIntoAnAddress) {
  tools::Module m = small_module();
  m.restart = 1;
  m.keep_panning = true;
  std::vector<std::uint8_t> image = m.build();
  tools::put_u32(image, 0x350 + 4 * 200, 0x1234);  // an entry no order uses
  ASSERT_EQ(player_load(kNoCard, kLongestSlice, image.data(), image.size()), 1u);
  const auto base = reinterpret_cast<std::uintptr_t>(image.data());
  const tools::ModuleLayout l = m.layout();
  EXPECT_EQ(ps.header.song_length, 2u);
  EXPECT_EQ(ps.header.restart_position, 1u);
  EXPECT_EQ(ps.header.channel_count, 2u);
  EXPECT_EQ(ps.header.flags, kFlagLinear | kFlagKeepPanning);
  EXPECT_EQ(ps.header.pitch_min, -15360);
  EXPECT_EQ(ps.header.initial_panning[1], 192);
  EXPECT_EQ(ps.header.order_table[1], 1);
  EXPECT_EQ(ps.header.sample_data_offset, l.sample_data_offset);
  EXPECT_EQ(ps.header.pattern_table[0], base + l.pattern_offsets[0]);
  EXPECT_EQ(ps.header.pattern_table[1], base + l.pattern_offsets[1]);
  EXPECT_EQ(ps.header.pattern_table[200], base + 0x1234);
  EXPECT_EQ(ps.header.pattern_table[255], base);  // unused, offset 0
  EXPECT_EQ(ps.header.instrument_table[0], base + l.instrument_offsets[0]);
  EXPECT_EQ(ps.header.instrument_table[127], base);
  EXPECT_EQ(ps.volume_table[256], 0xEFFF);  // tables built
  EXPECT_EQ(ps.waveform_tables[0][64], 64);
}

// Writes raw bytes of the sample block of a built (uncoded) module and
// marks it delta-coded.
void store_delta_block(std::vector<std::uint8_t>& image, const std::vector<std::uint8_t>& bytes) {
  const std::uint32_t at = read_u32(&image[header_offset::sample_data_offset]);
  std::copy(bytes.begin(), bytes.end(), image.begin() + at);
  image[header_offset::flags] |= kFlagDeltaCoded;
}

TEST_F(LoaderTest, DeltaDecodingRunsOverEachPartAsOneStream) {
  // 6 bytes of 8-bit data and then words: 0x05 0x03 0xFE | 0x80 0x80 0x00
  // are one byte stream; the words start again from 0.
  std::vector<std::uint8_t> image = small_module().build();
  store_delta_block(image, {0x05, 0x03, 0xFE, 0x80, 0x80, 0x00, 0x00, 0x01, 0x00, 0xFF, 0x02, 0x00});
  ASSERT_EQ(player_load(kNoCard, kLongestSlice, image.data(), image.size()), 1u);
  const std::uint8_t* block = &image[ps.header.sample_data_offset];
  const std::vector<std::uint8_t> decoded(block, block + 12);
  // 0x05, 0x08, 0x06, then 0x86, 0x06, 0x06; words 0x0100, 0x0000, 0x0002.
  const std::vector<std::uint8_t> expected = {0x05, 0x08, 0x06, 0x86, 0x06, 0x06,
                                              0x00, 0x01, 0x00, 0x00, 0x02, 0x00};
  EXPECT_EQ(decoded, expected);
  EXPECT_EQ(image[header_offset::flags] & kFlagDeltaCoded, 0);
  EXPECT_EQ(ps.header.flags & kFlagDeltaCoded, kFlagDeltaCoded);  // the copy was taken before
}

TEST_F(LoaderTest, EightBitExampleAndSecondLoadDecodesOnce) {
  std::vector<std::uint8_t> image = small_module().build();
  store_delta_block(image, {0x80, 0x80});
  ASSERT_EQ(player_load(kNoCard, kLongestSlice, image.data(), image.size()), 1u);
  const std::uint32_t at = ps.header.sample_data_offset;
  EXPECT_EQ(image[at], 0x80);
  EXPECT_EQ(image[at + 1], 0x00);
  const std::vector<std::uint8_t> once = image;
  ASSERT_EQ(player_load(kNoCard, kLongestSlice, image.data(), image.size()), 1u);
  EXPECT_EQ(image, once);
  EXPECT_EQ(ps.header.flags & kFlagDeltaCoded, 0);
}

TEST_F(LoaderTest, BuilderDeltaCodingRoundTripsThroughTheLoader) {
  tools::Module plain = small_module();
  tools::Module coded = plain;
  coded.delta_coded = true;
  std::vector<std::uint8_t> a = plain.build();
  std::vector<std::uint8_t> b = coded.build();
  EXPECT_NE(a, b);
  ASSERT_EQ(player_load(kNoCard, kLongestSlice, b.data(), b.size()), 1u);
  EXPECT_EQ(a, b);  // decoded, flag cleared: the very bytes of the uncoded file
}

TEST_F(LoaderTest, PortSource) {
  std::vector<std::uint8_t> image = small_module().build();
  player_load(kPortSourceDirect | 0x240, kLongestSlice, image.data(), image.size());
  EXPECT_EQ(ps.gus_port, 0x240u);
  player_load(kPortSourceDirect | 0, kLongestSlice, image.data(), image.size());
  EXPECT_EQ(ps.gus_port, 0u);
  // No card in this machine: no ULTRASND entry in the environment.
  player_load(platform::dos_psp_selector(), kLongestSlice, image.data(), image.size());
  EXPECT_EQ(ps.gus_port, 0u);
}

TEST(LoaderWithCard, FindsThePortInTheEnvironmentAndUploadsTheDecodedSamples) {
  platform::MachineConfig config = player_test::machine_with_card();
  config.card_port = 0x260;
  config.ultrasnd = "260,1,1,11,5";
  platform::Machine machine{config};
  player_reset_state();
  tools::Module m = small_module();
  m.delta_coded = true;
  std::vector<std::uint8_t> image = m.build();
  ASSERT_EQ(player_load(platform::dos_psp_selector(), kLongestSlice, image.data(), image.size()), 1u);
  EXPECT_EQ(player_state.gus_port, 0x260u);
  const std::uint8_t* block = &image[player_state.header.sample_data_offset];
  const std::uint32_t bytes = player_state.header.sample8_bytes + 2 * player_state.header.sample16_words;
  ASSERT_NE(machine.gf1(), nullptr);
  EXPECT_EQ(std::memcmp(machine.gf1()->memory(), block, bytes), 0);
  EXPECT_EQ(static_cast<std::int8_t>(machine.gf1()->memory()[2]), 30);
}

// --- Refusals -----------------------------------------------------------

struct Damage {
  const char* what;
  std::function<void(std::vector<std::uint8_t>&, const tools::ModuleLayout&)> apply;
  bool refused;
  const char* says = nullptr;  // words of the check's message, where the case shows them
};

std::uint32_t instrument_at(const tools::ModuleLayout& l) { return l.instrument_offsets[0]; }
std::uint32_t sample_at(const tools::ModuleLayout& l, unsigned s) { return instrument_at(l) + 0x100 + 16 * s; }
void put_u24(std::vector<std::uint8_t>& f, std::size_t at, std::uint32_t value) {
  for (int b = 0; b < 3; ++b) f[at + b] = static_cast<std::uint8_t>(value >> (8 * b));
}
std::uint32_t vol_env(const tools::ModuleLayout& l) { return instrument_at(l) + 0x6A; }
std::uint32_t pan_env(const tools::ModuleLayout& l) { return instrument_at(l) + 0x9E; }

// An envelope's end, sustain, loop start, loop end bytes and its lengths.
void set_envelope(std::vector<std::uint8_t>& f, std::uint32_t at, std::uint8_t end, std::uint8_t loop_start,
                  std::uint8_t loop_end, std::vector<std::uint16_t> lengths) {
  f[at] = end;
  f[at + 2] = loop_start;
  f[at + 3] = loop_end;
  for (std::size_t p = 0; p < lengths.size(); ++p) tools::put_u16(f, at + 4 + 4 * p, lengths[p]);
}

TEST_F(LoaderTest, RefusesImagesThatWouldLeadOutsideThemselves) {
  using F = std::vector<std::uint8_t>;
  using L = tools::ModuleLayout;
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
         tools::put_u32(f, 0x01C, l.pattern_offsets[1]);
         tools::put_u32(f, 0x020, 4);
         tools::put_u32(f, 0x024, 0);
       }, true},
      {"coded sample block over the instrument", [](F& f, const L& l) {
         tools::put_u32(f, 0x01C, instrument_at(l) - 2);
         tools::put_u32(f, 0x020, 4);
         tools::put_u32(f, 0x024, 0);
       }, true},
      // (The instrument keeps no samples here, whose addresses would lie
      // outside the moved block.)
      {"coded sample block ending where a pattern begins", [](F& f, const L& l) {
         tools::put_u32(f, instrument_at(l), 0);
         tools::put_u32(f, 0x01C, l.pattern_offsets[0] - 4);
         tools::put_u32(f, 0x020, 4);
         tools::put_u32(f, 0x024, 0);
       }, false},
      {"empty coded sample block inside a pattern", [](F& f, const L& l) {
         tools::put_u32(f, instrument_at(l), 0);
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
         std::fill(f.begin() + instrument_at(l) + 4, f.begin() + instrument_at(l) + 100, 0);
         f[sample_at(l, 1) + 10] = 200;
         f[sample_at(l, 1) + 9] = 0xFF;
       }, false},
  };
  const tools::Module m = small_module();
  const tools::ModuleLayout layout = m.layout();
  for (const Damage& d : cases) {
    player_reset_state();
    std::vector<std::uint8_t> image = m.build();
    image[header_offset::flags] |= kFlagDeltaCoded;
    d.apply(image, layout);
    const std::vector<std::uint8_t> before = image;
    const std::uint32_t result = player_load(kNoCard, kLongestSlice, image.data(), image.size());
    EXPECT_EQ(result, d.refused ? 0u : 1u) << d.what;
    if (d.says) {
      EXPECT_THAT(module_image_problem(before.data(), before.size()), testing::HasSubstr(d.says)) << d.what;
    }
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
  tools::Module m = small_module();
  m.instruments.push_back(m.instruments[0]);
  m.instruments[1].volume_envelope.loop_start = 0;
  m.instruments[1].volume_envelope.loop_end = 1;
  m.patterns[1] = tools::Pattern{3};
  m.patterns[1].put(0, {.channel = 0, .note = tools::note("C-6"), .instrument = 2, .effect = tools::effect::pattern_break, .param = 0x02});
  m.patterns[1].put(1, {.channel = 1, .note = tools::note("D-3"), .instrument = 1, .volume = 0xF3});
  m.patterns[1].put(2, {.channel = 0, .effect = tools::effect::position_jump, .param = 0});
  m.speed = 2;
  const std::vector<std::uint8_t> good = m.build();
  std::mt19937 random{12345};
  unsigned accepted = 0;
  for (int trial = 0; trial < 400; ++trial) {
    std::vector<std::uint8_t> image = good;
    const int flips = 1 + static_cast<int>(random() % 4);
    for (int f = 0; f < flips; ++f) {
      // In the song's settings, the offset tables, or the body.
      const unsigned region = random() % 3;
      const std::size_t at = region == 0   ? random() % 0x60
                             : region == 1 ? 0x150 + random() % 0x600
                                           : 0x750 + random() % (image.size() - 0x750);
      image[at] = static_cast<std::uint8_t>(random());
    }
    player_reset_state();
    if (!player_load(kNoCard, kLongestSlice, image.data(), image.size())) continue;
    ++accepted;
    player_start(random() % 3);
    for (int t = 0; t < 300; ++t) sequencer_tick();
    player_stop();
  }
  EXPECT_GT(accepted, 50u);  // the damage does not only hit what the checks refuse
}

// --- Start, stop and the small operations --------------------------------

TEST_F(LoaderTest, StartSetsUpTheSongAndTheTimer) {
  tools::Module m = small_module();
  m.panning[0] = 10;
  m.panning[31] = 250;
  std::vector<std::uint8_t> image = m.build();
  ASSERT_EQ(player_load(kNoCard, kLongestSlice, image.data(), image.size()), 1u);
  ps.channels[5].volume = 33;  // cleared by the start
  ps.pattern_delay = 3;        // kept
  ps.master_volume = 20;       // kept
  player_start(0);
  EXPECT_EQ(ps.timer_period, 23868u);
  EXPECT_EQ(ps.speed, 6);
  EXPECT_EQ(ps.tick, 5);
  EXPECT_EQ(ps.order, 0u);
  EXPECT_EQ(ps.next_order, 0);
  EXPECT_EQ(ps.row, 0u);
  EXPECT_EQ(ps.next_row, 0u);
  EXPECT_EQ(ps.global_volume, 64);
  EXPECT_EQ(ps.sync_value, 0);
  EXPECT_EQ(ps.pattern_delay, 3);
  EXPECT_EQ(ps.master_volume, 20);
  EXPECT_EQ(ps.channels[5].volume, 0);
  EXPECT_EQ(ps.channels[0].panning, 10);
  EXPECT_EQ(ps.channels[1].panning, 192);
  EXPECT_EQ(ps.channels[31].panning, 250);
  EXPECT_EQ(ps.slice_length, 65536u);  // the timer's first slice
  EXPECT_EQ(machine.vector(8), machine.code_pointer(driver::timer_interrupt));
  player_stop();
  EXPECT_NE(machine.vector(8), machine.code_pointer(driver::timer_interrupt));
}

TEST_F(LoaderTest, SpeedZeroStartsTheTickCounterAt255) {
  tools::Module m = small_module();
  m.speed = 0;
  std::vector<std::uint8_t> image = m.build();
  ASSERT_EQ(player_load(kNoCard, kLongestSlice, image.data(), image.size()), 1u);
  player_start(0);
  EXPECT_EQ(ps.tick, 255);
  player_stop();
}

// Speed 0 is played, not refused: the first tick reads row 0 as at any
// speed, and the tick counter then wraps, so rows come 256 ticks apart
// until a speed command sets a pace.
TEST_F(LoaderTest, SpeedZeroReadsRowZeroAtOnceAndLaterRows256TicksApart) {
  for (const bool sets_speed : {false, true}) {
    tools::Module m = small_module();
    m.speed = 0;
    if (sets_speed) m.patterns[0].put(0, {.channel = 1, .effect = tools::effect::speed_tempo, .param = 3});
    std::vector<std::uint8_t> image = m.build();
    player_reset_state();
    ASSERT_EQ(player_load(kNoCard, kLongestSlice, image.data(), image.size()), 1u);
    player_start(0);
    sequencer_tick();
    EXPECT_EQ(ps.row, 0u);
    const unsigned ticks_per_row = sets_speed ? 3 : 256;
    for (unsigned t = 1; t < ticks_per_row; ++t) sequencer_tick();
    EXPECT_EQ(ps.row, 0u) << sets_speed;
    sequencer_tick();
    EXPECT_EQ(ps.row, 1u) << sets_speed;
    player_stop();
  }
}

// A pattern that many orders name is walked once, and a fault in it is
// reported at the first order that names it.
TEST_F(LoaderTest, APatternNamedByManyOrdersIsCheckedOnceAndReportedAtItsFirstOrder) {
  tools::Module m = small_module();
  m.orders.assign(256, 0);
  m.orders[0] = 1;
  std::vector<std::uint8_t> image = m.build();
  EXPECT_EQ(module_image_problem(image.data(), image.size()), "");
  image[m.layout().pattern_offsets[0] + 5] = 98;
  EXPECT_EQ(module_image_problem(image.data(), image.size()),
            "pattern 0 (order 1) has note value 98 in row 0, channel 0 (notes are 0..97)");
}

TEST_F(LoaderTest, PositionVolumeAndSync) {
  ps.order = 2;
  ps.row = 17;
  EXPECT_EQ(player_get_position(), 0x0211);
  ps.order = 300;
  ps.row = 5;
  EXPECT_EQ(player_get_position(), 0x2C05);
  player_set_volume(32);
  EXPECT_EQ(ps.master_volume, 32);
  player_set_volume(200);  // held to the top of the range
  EXPECT_EQ(ps.master_volume, 64);
  ps.sync_value = 0x70;
  EXPECT_EQ(player_get_sync(), 0x70);
}

TEST_F(LoaderTest, ClockFollowsThePitFromTheStart) {
  std::vector<std::uint8_t> image = small_module().build();
  ASSERT_EQ(player_load(kNoCard, kLongestSlice, image.data(), image.size()), 1u);
  const platform::Counts t0 = machine.now();
  player_start(0);
  machine.advance_to(t0 + 1000);
  const std::uint32_t early = player_get_clock();
  EXPECT_EQ(early, 0xFFFF0000u - 23868u + 1000u);
  // One period after the first tick (the first slice is 65536 counts) the
  // clock passes 0.
  machine.advance_to(t0 + 65536 + 23868 + 100);
  EXPECT_EQ(player_get_clock(), 100u);
  EXPECT_TRUE(machine.interrupt_flag());  // restored after the read
  player_stop();
  ps.sync_value = 9;
  EXPECT_EQ(player_get_sync(), 9);  // frozen state stays readable
}

}  // namespace
