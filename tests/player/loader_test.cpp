// player_load: magic, header copy, address tables, delta decoding, the port
// source and the upload.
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

// --- player_load -------------------------------------------------------

TEST_F(LoaderTest, WrongMagicIsRefusedAndTheImageStaysAsItWas) {
  std::vector<std::uint8_t> image = small_module().build();
  // One wrong byte among the first four is enough for the refusal. The rest of the image is
  // intact, so nothing else can cause it.
  image[3] = 1;
  const std::vector<std::uint8_t> before = image;
  // The port and slice length are chosen to be recognisable in the state afterwards, since both
  // are stored before the magic is checked.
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
  // Entry 200 shows that the loader converts the whole table, not just the patterns the orders
  // name. Its offset is turned into an address but never followed, so it need not lie inside the
  // image.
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
  // The sample block's position stays an offset from the start of the image, unlike the table
  // entries below, which become addresses.
  EXPECT_EQ(ps.header.sample_data_offset, l.sample_data_offset);
  EXPECT_EQ(ps.header.pattern_table[0], base + l.pattern_offsets[0]);
  EXPECT_EQ(ps.header.pattern_table[1], base + l.pattern_offsets[1]);
  EXPECT_EQ(ps.header.pattern_table[200], base + 0x1234);
  // An unused entry becomes the image's own address, not null, so a null test cannot tell whether
  // an entry is in use.
  EXPECT_EQ(ps.header.pattern_table[255], base);  // unused, offset 0
  EXPECT_EQ(ps.header.instrument_table[0], base + l.instrument_offsets[0]);
  EXPECT_EQ(ps.header.instrument_table[127], base);
  EXPECT_EQ(ps.volume_table[256], 0xEFFF);  // tables built
  EXPECT_EQ(ps.waveform_tables[0][64], 64);
}

// Writes raw bytes of the sample block of a built (uncoded) module and
// marks it delta-coded.
void store_delta_block(std::vector<std::uint8_t>& image, const std::vector<std::uint8_t>& bytes) {
  // Only the front of the block is replaced, and the bytes behind it are summed as well once the
  // flag is set. The copy has no bounds check: the bytes given must fit into the image.
  const std::uint32_t at = read_u32(&image[header_offset::sample_data_offset]);
  std::copy(bytes.begin(), bytes.end(), image.begin() + at);
  image[header_offset::flags] |= kFlagDeltaCoded;
}

TEST_F(LoaderTest, DeltaDecodingRunsOverEachPartAsOneStream) {
  // 6 bytes of 8-bit data and then words: 0x05 0x03 0xFE | 0x80 0x80 0x00
  // are one byte stream; the words start again from 0.
  std::vector<std::uint8_t> image = small_module().build();
  // Sums wrap at the width of their part: 0x08 + 0xFE is 0x106 and leaves 0x06, while 0x0100 +
  // 0xFF00 leaves 0x0000. Sample boundaries do not restart a sum, but the change from bytes to
  // words does.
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
  // 0x80 + 0x80 wraps to 0x00. Decoding a second time would change the bytes again, which the
  // comparison after the second load would show.
  store_delta_block(image, {0x80, 0x80});
  ASSERT_EQ(player_load(kNoCard, kLongestSlice, image.data(), image.size()), 1u);
  const std::uint32_t at = ps.header.sample_data_offset;
  EXPECT_EQ(image[at], 0x80);
  EXPECT_EQ(image[at + 1], 0x00);
  const std::vector<std::uint8_t> once = image;
  ASSERT_EQ(player_load(kNoCard, kLongestSlice, image.data(), image.size()), 1u);
  // The first load cleared the flag in the image, so the second skips the decoding. Equality also
  // shows that the addresses are written to the player state and not into the image's own tables.
  EXPECT_EQ(image, once);
  EXPECT_EQ(ps.header.flags & kFlagDeltaCoded, 0);
}

TEST_F(LoaderTest, BuilderDeltaCodingRoundTripsThroughTheLoader) {
  tools::Module plain = small_module();
  tools::Module coded = plain;
  coded.delta_coded = true;
  std::vector<std::uint8_t> a = plain.build();
  std::vector<std::uint8_t> b = coded.build();
  // Makes sure the two files differ to begin with, as the equality after loading would otherwise
  // prove nothing.
  EXPECT_NE(a, b);
  ASSERT_EQ(player_load(kNoCard, kLongestSlice, b.data(), b.size()), 1u);
  EXPECT_EQ(a, b);  // decoded, flag cleared: the very bytes of the uncoded file
}

TEST_F(LoaderTest, PortSource) {
  std::vector<std::uint8_t> image = small_module().build();
  // A port other than 0 comes first, so that the next load shows a direct 0 replacing it. The
  // block is not delta-coded, so one image can be loaded repeatedly without changing.
  player_load(kPortSourceDirect | 0x240, kLongestSlice, image.data(), image.size());
  EXPECT_EQ(ps.gus_port, 0x240u);
  player_load(kPortSourceDirect | 0, kLongestSlice, image.data(), image.size());
  EXPECT_EQ(ps.gus_port, 0u);
  // No card in this machine: no ULTRASND entry in the environment.
  player_load(platform::dos_psp_selector(), kLongestSlice, image.data(), image.size());
  EXPECT_EQ(ps.gus_port, 0u);
}

// Does not use the fixture, because this test needs a machine configured with a card before the
// player state is reset.
TEST(LoaderWithCard, FindsThePortInTheEnvironmentAndUploadsTheDecodedSamples) {
  platform::MachineConfig config = player_test::machine_with_card();
  config.card_port = 0x260;
  // The first field is the port in hexadecimal and has to agree with card_port above, or the
  // loader would look for the card at the wrong address.
  config.ultrasnd = "260,1,1,11,5";
  platform::Machine machine{config};
  player_reset_state();
  tools::Module m = small_module();
  m.delta_coded = true;
  std::vector<std::uint8_t> image = m.build();
  ASSERT_EQ(player_load(platform::dos_psp_selector(), kLongestSlice, image.data(), image.size()), 1u);
  EXPECT_EQ(player_state.gus_port, 0x260u);
  const std::uint8_t* block = &image[player_state.header.sample_data_offset];
  // For this module that is 6 bytes and 13 words, 32 bytes in all.
  const std::uint32_t bytes = player_state.header.sample8_bytes + 2 * player_state.header.sample16_words;
  ASSERT_NE(machine.gf1(), nullptr);
  // The block in the image is already decoded at this point, so a match from card address 0 shows
  // that decoding came before the upload.
  EXPECT_EQ(std::memcmp(machine.gf1()->memory(), block, bytes), 0);
  // Checks against the module itself: the third point of the 8-bit sample is 30. Its coded byte
  // would be 50, the step up from -20.
  EXPECT_EQ(static_cast<std::int8_t>(machine.gf1()->memory()[2]), 30);
}

}  // namespace
