// The MXM builder's files: note names, packed rows, the header, instrument
// and sample layout; and the image check of a sample across a bank.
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

}  // namespace
