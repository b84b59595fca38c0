// export, then import of what it wrote (with its cues): the module plays
// exactly as before, the trace of the two the same line for line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/tool_process.h"
#include "tools/writers/mxm_builder.h"

namespace fs = std::filesystem;

namespace {

std::string tool() { return tool_process::program("vrede-tool"); }

class RoundTrip : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("vrede-roundtrip-" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string path(const char* name) const { return (dir / name).string(); }
  void write(const char* name, const std::vector<std::uint8_t>& bytes) const {
    std::ofstream(path(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  static std::vector<std::uint8_t> read(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Exports `module`, imports the XM with the cues export wrote; returns the
  // imported module's path.
  std::string round_trip(const std::string& module) const {
    const auto out = tool_process::run_shell(tool() + " export " + module + " -o " + path("song.xm") + " --cues " +
                                             path("song.cues") + " 2>&1");
    EXPECT_EQ(out.status, 0) << out.out;
    const auto in = tool_process::run_shell(tool() + " import " + path("song.xm") + " -o " + path("back.mxm") +
                                            " --syncs " + path("song.cues") + " 2>&1");
    EXPECT_EQ(in.status, 0) << in.out;
    return path("back.mxm");
  }
  static std::string trace(const std::string& module, const char* seconds) {
    const auto r = tool_process::run_shell(tool() + " trace " + module + " --seconds " + seconds);
    EXPECT_EQ(r.status, 0);
    return r.out;
  }

  fs::path dir;
};

TEST_F(RoundTrip, TheDefaultSongComesBackTheSame) {
  const std::string original = (tool_process::default_data_dir() / "vrede.mxm").string();
  const std::string back = round_trip(original);
  const std::string a = trace(original, "150"), b = trace(back, "150");
  ASSERT_GT(a.size(), 1000000u);
  EXPECT_TRUE(a == b) << "the traces differ";
  EXPECT_EQ(read(back), read(original));
}

// A module using what the format has: both pitch modes, loops of both
// kinds, 16-bit data, an odd transpose, envelopes with sustain and loops,
// every auto-vibrato waveform, the initial panning, pitch limits, the flag
// that keeps the panning, volume-column commands and the effects.
tools::Module busy_module(bool linear) {
  using namespace tools;
  namespace fx = tools::effect;
  Module m;
  m.channels = 5;
  m.speed = 4;
  m.tempo = 133;
  m.linear = linear;
  m.keep_panning = !linear;
  m.pitch_min = linear ? -9000 : 300;
  m.pitch_max = linear ? 9000 : 60000;
  for (unsigned c = 0; c < 32; ++c) m.panning[c] = static_cast<std::uint8_t>(c * 7);
  for (std::uint8_t w = 0; w < 4; ++w) {
    Sample s = w % 2 ? Sample::square16(200, 20) : Sample::square8(300, 30);
    s.loop = w == 2 ? Loop::bidirectional : w == 3 ? Loop::none : Loop::forward;
    s.loop_start = 40;
    s.loop_end = 180;
    s.transpose = static_cast<std::int16_t>(w * 301 - 500);  // odd ones too
    s.default_volume = static_cast<std::uint8_t>(40 + w * 5);
    s.default_panning = static_cast<std::uint8_t>(30 + w * 50);
    Instrument ins = Instrument::single(s);
    ins.fadeout = static_cast<std::uint16_t>(800 * w);
    ins.autovib = {w, static_cast<std::uint8_t>(w * 3), static_cast<std::uint8_t>(2 + w), static_cast<std::uint8_t>(5 + w)};
    ins.volume_envelope = Envelope::at_ticks({{0, 0}, {3, 64}, {9, 40}, {15, 20}, {21, 50}});
    ins.volume_envelope.sustain = w == 0 ? 2 : 0xFF;
    ins.volume_envelope.loop_start = 1;
    ins.volume_envelope.loop_end = w == 1 ? 3 : 0xFF;
    ins.panning_envelope = w == 3 ? Envelope::constant(32) : Envelope::at_ticks({{0, 32}, {5, 0}, {10, 64}});
    ins.panning_envelope.loop_start = 0;
    ins.panning_envelope.loop_end = w == 2 ? 1 : 0xFF;
    m.instruments.push_back(ins);
  }
  Pattern a{32}, b{16};
  const char* notes[] = {"C-4", "E-4", "G-3", "A#5", "D-2"};
  for (std::uint32_t r = 0; r < 32; r += 2)
    for (std::uint8_t c = 0; c < 5; ++c)
      if ((r / 2 + c) % 3 == 0)
        a.put(r, {.channel = c, .note = note(notes[(r + c) % 5]), .instrument = static_cast<std::uint8_t>(1 + (r / 2 + c) % 4)});
  const std::pair<std::uint8_t, std::uint8_t> effects[] = {
      {fx::arpeggio, 0x37}, {fx::porta_up, 4},        {fx::porta_down, 3},  {fx::vibrato, 0x46},
      {fx::tremolo, 0x34},  {fx::set_panning, 0x90},  {fx::volume_slide, 0x02}, {fx::panning_slide, 0x30},
      {fx::panning_slide, 0x03}, {fx::multi_retrigger, 0x42}, {fx::extra_fine_porta, 0x13},
      {fx::fine_porta_down, 2}, {fx::retrigger, 2}, {fx::note_cut, 3}, {fx::fine_volume_up, 4}, {fx::global_volume_slide, 0x10},
  };
  for (std::uint32_t r = 0; r < 16; ++r) {
    b.put(r, {.channel = static_cast<std::uint8_t>(r % 4), .note = note("C-4"), .instrument = static_cast<std::uint8_t>(1 + r % 4),
              .volume = static_cast<std::uint8_t>(r % 2 ? 0x30 + r : 0x60 + r % 16), .effect = effects[r].first,
              .param = effects[r].second});
  }
  b.put(3, {.channel = 4, .note = kKeyOff});
  b.put(5, {.channel = 4, .effect = fx::S, .param = 12});
  b.put(9, {.channel = 4, .effect = fx::sync_nibble, .param = 7});
  b.put(12, {.channel = 4, .effect = fx::key_off, .param = 1});
  b.put(15, {.channel = 4, .effect = fx::pattern_break, .param = 0x04});
  m.patterns = {a, b};
  m.orders = {0, 1, 1, 0};
  m.restart = 1;
  return m;
}

TEST_F(RoundTrip, AModuleUsingTheWholeFormatComesBackPlayingTheSame) {
  for (bool linear : {true, false}) {
    SCOPED_TRACE(linear ? "linear" : "Amiga");
    write("busy.mxm", busy_module(linear).build());
    const std::string back = round_trip(path("busy.mxm"));
    EXPECT_TRUE(trace(path("busy.mxm"), "20") == trace(back, "20")) << "the traces differ";
  }
}

}  // namespace
