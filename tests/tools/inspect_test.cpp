// The module listing behind `vrede-tool inspect`: what a module holds, the
// sync values and where they are written, patterns as tracker rows, and the
// refusal of any image the player would refuse.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "driver/driver.h"
#include "player/player.h"
#include "tools/analysis/module_listing.h"
#include "tools/writers/mxm_builder.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tool_process.h"

namespace fs = std::filesystem;
using namespace tools;

namespace {

// Three channels, Amiga pitch, delta-coded samples; instrument 1 has an
// 8-bit sample with a back-and-forth loop, instrument 2 two 16-bit samples
// split over the keyboard and shaped envelopes. Pattern 0 is at orders 0
// and 2, pattern 1 at order 1; both set sync values.
Module fixture_module() {
  Module m;
  m.channels = 3;
  m.speed = 5;
  m.tempo = 150;
  m.linear = false;
  m.delta_coded = true;
  m.orders = {0, 1, 0};
  m.restart = 1;

  Sample bidi;
  bidi.points = {0, 10, 20, 30, 20, 10, 0, -10};
  bidi.loop = Loop::bidirectional;
  bidi.loop_start = 2;
  bidi.loop_end = 6;
  bidi.default_volume = 48;
  bidi.default_panning = 200;
  bidi.transpose = -128;
  m.instruments.push_back(Instrument::single(bidi));

  Instrument two;
  two.samples.push_back(Sample::square16(32, 8));
  Sample once = Sample::square16(10, 4);
  once.loop = Loop::none;
  two.samples.push_back(once);
  two.map(note("C-4"), note("B-7"), 1);
  two.fadeout = 1024;
  two.autovib = {.wave = 2, .sweep = 10, .depth = 6, .rate = 3};
  two.volume_envelope = Envelope::at_ticks({{0, 64}, {10, 40}, {20, 50}, {40, 0}});
  two.volume_envelope.sustain = 1;
  two.volume_envelope.loop_start = 1;
  two.volume_envelope.loop_end = 2;
  m.instruments.push_back(two);

  Pattern p0{4};
  p0.put(0, {.channel = 0, .note = note("C-4"), .instrument = 1, .volume = 0x30, .effect = effect::F, .param = 6});
  p0.put(1, {.channel = 1, .note = kKeyOff});
  p0.put(2, {.channel = 2, .effect = effect::S, .param = 0x70});
  p0.put(3, {.channel = 1, .effect = effect::sync_nibble, .param = 5});
  p0.put(3, {.channel = 2, .note = note("F#5"), .instrument = 2, .effect = effect::note_delay, .param = 2});
  Pattern p1{2};
  p1.put(1, {.channel = 0, .effect = effect::S, .param = 9});
  p1.put(1, {.channel = 2, .effect = effect::S, .param = 10});
  m.patterns = {p0, p1};
  return m;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The listing's lines, which must all be plain ASCII.
std::vector<std::string> listing_lines(const std::vector<std::uint8_t>& image, const ListingOptions& options = {}) {
  const ModuleListing listing = list_module("song.mxm", image, options);
  EXPECT_EQ(listing.error, "");
  for (unsigned char c : listing.text) EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << int{c};
  return lines_of(listing.text);
}

bool has_line(const std::vector<std::string>& lines, const std::string& wanted) {
  for (const auto& line : lines)
    if (line == wanted) return true;
  return false;
}

// The line that begins with `start`, or "".
std::string line_starting(const std::vector<std::string>& lines, const std::string& start) {
  for (const auto& line : lines)
    if (line.rfind(start, 0) == 0) return line;
  return "";
}

using tool_process::tool;

// Runs a command; its standard output, its standard error and its exit status.
struct ToolRun {
  std::string out, err;
  int status;
};
ToolRun run(const std::string& command) {
  const test_support::TempFolder folder("vrede-inspect-err");
  const fs::path err = folder.path() / "err";
  ToolRun result;
  const auto r = tool_process::run_shell(command + " 2>" + err.string());
  result.out = r.out;
  result.status = r.status;
  std::ifstream in(err);
  result.err.assign(std::istreambuf_iterator<char>(in), {});
  return result;
}

}  // namespace

TEST(ModuleListing, ShowsTheHeaderInstrumentsAndSamples) {
  const auto lines = listing_lines(fixture_module().build());
  EXPECT_EQ(lines[0], "song.mxm: MXM module, " + std::to_string(fixture_module().layout().file_size) + " bytes");
  EXPECT_TRUE(has_line(lines, "  channels            3"));
  EXPECT_TRUE(has_line(lines, "  restart position    1 (the order the song goes on with after its last order)"));
  EXPECT_TRUE(has_line(lines, "  initial tempo       150 (19890 PIT counts per tick, 59.99 ticks per second)"));
  EXPECT_TRUE(has_line(lines, "    bit 0             clear: Amiga pitch mode (periods)"));
  EXPECT_TRUE(has_line(lines, "    bit 2             set: the sample data are delta-coded (decoded at load)"));
  EXPECT_TRUE(has_line(lines, "  patterns            2 named by the order list: 0 1"));
  EXPECT_TRUE(has_line(lines, "    0:   0   1   0"));

  // Instrument 1's one sample: 6 points up to the loop end, looping back and forth over 2..6.
  const std::string bidi = line_starting(lines, "         0  8-bit ");
  EXPECT_NE(bidi.find("       6  bidirectional 2..6"), std::string::npos) << bidi;
  EXPECT_NE(bidi.find("    48      200    -128 (-0.50)"), std::string::npos) << bidi;
  EXPECT_NE(bidi.find("000000  000002  000006  0x18"), std::string::npos) << bidi;
  // Instrument 2: a looping and a one-shot 16-bit sample, split at C-4.
  EXPECT_TRUE(has_line(lines, "    keymap          C-0..B-3 -> sample 0, C-4..B-7 -> sample 1"));
  EXPECT_NE(line_starting(lines, "         0  16-bit       32  forward 0..32 "), "");
  EXPECT_NE(line_starting(lines, "         1  16-bit       10  none "), "");
  EXPECT_TRUE(has_line(lines, "    fade-out        1024 per tick after key-off (silent 32 ticks after it)"));
  EXPECT_TRUE(has_line(lines, "    auto-vibrato    square, depth 6, rate 3 per tick, sweep 10 ticks"));
  EXPECT_TRUE(has_line(lines,
                       "    volume env      4 points, tick:value 0:64 10:40 20:50 40:0; sustain at point 1; "
                       "loop from point 2 back to point 1 [end 3, sustain 1, loop 1..2]"));
  EXPECT_TRUE(has_line(lines, "    panning env     1 point, holds 32 (centre, panning unchanged) [end 0, sustain "
                              "255, loop 0..255]"));
}

TEST(ModuleListing, ListsEverySyncValueWithItsOrderAndRow) {
  const auto lines = listing_lines(fixture_module().build());
  std::size_t at = 0;
  while (at < lines.size() && lines[at].rfind("Sync values", 0) != 0) ++at;
  ASSERT_LT(at + 7, lines.size());
  const std::vector<std::string> expected = {
      "  order   row  channel  effect  value",
      "      0     2        2  S70       112",
      "      0     3        1  EF5         5",
      "      1     1        0  S09         9  (channel 2 sets it later in the same row)",
      "      1     1        2  S0A        10",
      "      2     2        2  S70       112",
      "      2     3        1  EF5         5",
  };
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(lines[at + 1 + i], expected[i]);
  EXPECT_EQ(lines.size(), at + 1 + expected.size());  // and no more
}

// A pattern read once however many orders name it: its sync rows are found
// again for each order, whether few (kept) or on every row (read again).
// The text comes in pieces, the same as when it is collected whole.
TEST(ModuleListing, SyncRowsDenseOrSparseAreListedAtEveryOrderNamingThem) {
  for (const bool dense : {true, false}) {
    SCOPED_TRACE(dense ? "a sync on every row" : "one sync in many rows");
    Module m;
    m.channels = 4;
    m.instruments.push_back(Instrument::single(Sample::square8(16, 4)));
    Pattern p{3000};
    for (unsigned r = dense ? 0 : 2500; r < (dense ? 3000u : 2501u); ++r)
      p.put(r, {.channel = 3, .effect = effect::S, .param = static_cast<std::uint8_t>(r % 256)});
    m.patterns = {p};
    m.orders = {0, 0, 0};
    const auto image = m.build();
    const ListingOptions options{.patterns = true, .order = {}};
    std::string streamed;
    unsigned pieces = 0;
    EXPECT_EQ(list_module("song.mxm", image, options, [&](std::string_view text) {
      streamed += text;
      ++pieces;
    }), "");
    EXPECT_GT(pieces, 1u);
    EXPECT_EQ(streamed, list_module("song.mxm", image, options).text);

    const auto lines = lines_of(streamed);
    const auto syncs = std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
      return l.find("        3  S") != std::string::npos;
    });
    EXPECT_EQ(syncs, dense ? 9000 : 3);
    EXPECT_TRUE(has_line(lines, "      2  2500        3  SC4       196"));
    EXPECT_TRUE(has_line(lines, "2500 | --- .. .. ... | --- .. .. ... | --- .. .. ... | --- .. .. SC4"));
  }
}

TEST(ModuleListing, PatternsAsTrackerRows) {
  const auto image = fixture_module().build();
  const auto all = listing_lines(image, {.patterns = true, .order = {}});
  EXPECT_TRUE(has_line(all, "Pattern 0: 4 rows, file offset 1872, at orders 0, 2"));
  EXPECT_TRUE(has_line(all, "row | ch 0          | ch 1          | ch 2"));
  EXPECT_TRUE(has_line(all, "  0 | C-4 01 30 F06 | --- .. .. ... | --- .. .. ..."));
  EXPECT_TRUE(has_line(all, "  1 | --- .. .. ... | === .. .. ... | --- .. .. ..."));
  EXPECT_TRUE(has_line(all, "  3 | --- .. .. ... | --- .. .. EF5 | F#5 02 .. ED2"));
  EXPECT_NE(line_starting(all, "Pattern 1: 2 rows"), "");

  // --order: only the pattern played at that position.
  const auto one = listing_lines(image, {.order = 1});
  EXPECT_NE(line_starting(one, "Pattern 1: 2 rows"), "");
  EXPECT_EQ(line_starting(one, "Pattern 0:"), "");
  EXPECT_TRUE(has_line(one, "  1 | --- .. .. S09 | --- .. .. ... | --- .. .. S0A"));
  // Without either option no rows are listed.
  EXPECT_EQ(line_starting(listing_lines(image), "Pattern "), "");

  const ModuleListing beyond = list_module("song.mxm", image, {.order = 3});
  EXPECT_EQ(beyond.error, "song.mxm: order 3 is not in the song (it has orders 0..2)");
  EXPECT_EQ(beyond.text, "");
}

// Each damaged image is one the player refuses; the listing refuses it too,
// in one line that names the module and the fault.
TEST(ModuleListing, RefusesWhatThePlayerRefuses) {
  const Module m = fixture_module();
  const ModuleLayout layout = m.layout();
  const std::uint32_t p0 = layout.pattern_offsets[0];
  const std::uint32_t ins2 = layout.instrument_offsets[1];
  struct Case {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&)> damage;
    const char* message;
  };
  const Case cases[] = {
      {"no signature", [](auto& f) { f[3] = '!'; }, "not an MXM module"},
      {"shorter than the header", [](auto& f) { f.resize(1000); }, "cut short: 1000 bytes"},
      {"restart past the end", [](auto& f) { put_u32(f, 0x008, 3); }, "restart position 3 is not below"},
      {"no channels", [](auto& f) { put_u32(f, 0x00C, 0); }, "channel count 0 is not 1..32"},
      {"tempo 0", [](auto& f) { f[0x019] = 0; }, "initial tempo is 0"},
      {"sample data cut off", [](auto& f) { f.resize(f.size() - 1); }, "the sample data ("},
      {"a row without its end", [&](auto& f) { f[p0 + 4 + 6] = 0x01; },  // row 0's zero byte
       "pattern 0 (order 0) has an entry for channel 1 in row 0 that is out of channel order"},
      {"a pattern in the sample data", [&](auto& f) { put_u32(f, 0x350 + 4, layout.sample_data_offset); },
       "pattern 1 (order 1) "},
      {"an envelope point of 0 ticks", [&](auto& f) { put_u16(f, ins2 + 0x6E + 4, 0); },
       "instrument 2 (file offset "},
      {"an unknown auto-vibrato waveform", [&](auto& f) { f[ins2 + 0x66] = 4; }, "auto-vibrato waveform 4 is not"},
  };
  const std::vector<std::uint8_t> good = m.build();
  for (const Case& c : cases) {
    std::vector<std::uint8_t> image = good;
    c.damage(image);
    std::vector<std::uint8_t> copy = image;
    player::player_reset_state();
    ASSERT_EQ(driver::player_load(player::kPortSourceDirect, player::kLongestSlice, copy.data(), copy.size()), 0u)
        << c.what;

    player::player_state.sync_value = 77;  // the listing leaves the player's state as it found it
    const std::vector<std::uint8_t> before = image;
    const ModuleListing listing = list_module("bad.mxm", image);
    EXPECT_EQ(player::player_state.sync_value, 77) << c.what;
    EXPECT_EQ(image, before) << c.what;
    EXPECT_EQ(listing.text, "") << c.what;
    EXPECT_EQ(listing.error.rfind("bad.mxm: ", 0), 0u) << c.what << ": " << listing.error;
    EXPECT_NE(listing.error.find(c.message), std::string::npos) << c.what << ": " << listing.error;
    EXPECT_EQ(listing.error.find('\n'), std::string::npos) << c.what;
  }
}

// Every cut of the file and every byte of its header, patterns and
// instrument records set to 0xFF or 0x00: the listing either lists or
// refuses, always agreeing with the player, and never reads outside the
// image (each image is a heap block of exactly its size, for the sanitizer).
// Besides the whole module, two that end in their patterns or their
// instrument records (no sample data, its offset moved to 0), so that the
// cuts go through those records.
TEST(ModuleListing, AnyDamageIsListedOrRefusedWithinTheImage) {
  auto check = [](const std::vector<std::uint8_t>& bytes, const std::string& what) {
    auto image = std::make_unique<std::uint8_t[]>(bytes.size());
    if (!bytes.empty()) std::memcpy(image.get(), bytes.data(), bytes.size());
    std::vector<std::uint8_t> copy = bytes;
    const bool player_takes =
        driver::player_load(player::kPortSourceDirect, player::kLongestSlice, copy.data(), copy.size()) == 1;
    const ModuleListing listing = list_module("x.mxm", {image.get(), bytes.size()}, {.patterns = true, .order = {}});
    EXPECT_EQ(listing.error.empty(), player_takes) << what << ": " << listing.error;
    EXPECT_NE(listing.text.empty(), listing.error.empty()) << what;
  };

  Module patterns_last = fixture_module();
  patterns_last.instruments.clear();
  Module instruments_last = fixture_module();
  for (Instrument& ins : instruments_last.instruments) ins.samples.clear();
  std::vector<std::vector<std::uint8_t>> modules = {fixture_module().build(), patterns_last.build(),
                                                    instruments_last.build()};
  put_u32(modules[1], 0x01C, 0);
  put_u32(modules[2], 0x01C, 0);

  for (std::size_t m = 0; m < modules.size(); ++m) {
    const std::vector<std::uint8_t>& good = modules[m];
    const std::size_t records_end = m == 0 ? fixture_module().layout().sample_data_offset : good.size();
    const std::string name = "module " + std::to_string(m) + ": ";
    for (std::size_t size = 0; size < good.size(); size += (size < records_end ? 1 : 97))
      check({good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size)}, name + "cut to " + std::to_string(size));
    for (std::size_t at = 0; at < records_end; ++at)
      for (std::uint8_t value : {std::uint8_t{0xFF}, std::uint8_t{0x00}}) {
        std::vector<std::uint8_t> bytes = good;
        if (bytes[at] == value) continue;
        bytes[at] = value;
        check(bytes, name + "byte " + std::to_string(at) + " = " + std::to_string(value));
      }
  }
}

TEST(InspectCommand, ListsTheDefaultSongAndRefusesADamagedFile) {
  const fs::path song = tool_process::default_data_dir() / "vrede.mxm";
  ASSERT_TRUE(fs::exists(song));
  const ToolRun listed = run(tool() + " inspect " + song.string() + " --patterns");
  EXPECT_EQ(listed.status, 0) << listed.err;
  EXPECT_EQ(listed.err, "");
  const auto lines = lines_of(listed.out);
  EXPECT_EQ(lines[0].rfind(song.string() + ": MXM module, ", 0), 0u) << lines[0];
  // The value that ends the show is set somewhere in the song.
  bool end_value = false;
  for (const auto& line : lines) end_value = end_value || (line.size() > 5 && line.substr(line.size() - 5) == "  112");
  EXPECT_TRUE(end_value);
  EXPECT_NE(line_starting(lines, "Pattern 0: "), "");
  EXPECT_EQ(run(tool() + " inspect " + song.string() + " --patterns").out, listed.out);  // deterministic

  std::vector<std::uint8_t> damaged = fixture_module().build();
  damaged[0x019] = 0;  // tempo 0
  const test_support::TempFolder folder("vrede-inspect");
  const fs::path bad = folder.path() / "bad.mxm";
  std::ofstream(bad, std::ios::binary)
      .write(reinterpret_cast<const char*>(damaged.data()), static_cast<std::streamsize>(damaged.size()));
  const ToolRun refused = run(tool() + " inspect " + bad.string());
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, "vrede-tool: " + bad.string() + ": initial tempo is 0\n");
}
