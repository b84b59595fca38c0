// export, then import of what it wrote (with its cues): the module plays
// exactly as before, the trace of the two the same line for line; and what
// export does with a pattern longer than an XM holds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tests/support/temp_folder.h"
#include "tests/support/tool_process.h"
#include "tests/tracker/xm_fixture.h"
#include "tools/tracker/song_export.h"
#include "tools/tracker/xm_reader.h"
#include "tools/writers/mxm_builder.h"

namespace fs = std::filesystem;

namespace {

using tool_process::tool;

class RoundTrip : public ::testing::Test {
 protected:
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

  const test_support::TempFolder folder{"vrede-roundtrip"};
  const fs::path& dir = folder.path();
};

TEST_F(RoundTrip, TheDefaultSongComesBackTheSame) {
  const std::string original = (tool_process::default_data_dir() / "vrede.mxm").string();
  const std::string back = round_trip(original);
  const std::string a = trace(original, "150"), b = trace(back, "150");
  ASSERT_GT(a.size(), 1000000u);
  EXPECT_TRUE(a == b) << "the traces differ";
  EXPECT_EQ(read(back), read(original));
}

TEST_F(RoundTrip, AModuleUsingTheWholeFormatComesBackPlayingTheSame) {
  for (bool linear : {true, false}) {
    SCOPED_TRACE(linear ? "linear" : "Amiga");
    write("busy.mxm", xm_test::busy_module(linear).build());
    const std::string back = round_trip(path("busy.mxm"));
    EXPECT_TRUE(trace(path("busy.mxm"), "20") == trace(back, "20")) << "the traces differ";
  }
}

}  // namespace

namespace {

// An XM pattern holds 256 rows: a longer one is exported with its first 256,
// the rest counted for the loss line, never held.
TEST(Export, APatternLongerThanAnXmHoldsKeepsItsFirstRows) {
  tools::Module m;
  m.channels = 2;
  m.instruments = {tools::Instrument::single(tools::Sample::square8(32, 8))};
  tools::Pattern p{70000};
  p.put(10, {.channel = 1, .effect = tools::effect::S, .param = 3});
  p.put(255, {.channel = 0, .note = tools::note("C-4"), .instrument = 1});
  p.put(69999, {.channel = 1, .effect = tools::effect::S, .param = 4});
  m.patterns = {p};
  const tracker::ExportResult x = tracker::export_mxm(m.build(), "long");
  ASSERT_TRUE(x.ok()) << x.error;
  ASSERT_EQ(x.losses.size(), 1u);
  EXPECT_NE(x.losses[0].find("pattern 0 has 70000 rows"), std::string::npos) << x.losses[0];
  EXPECT_NE(x.losses[0].find("rows after the 256th are left out"), std::string::npos) << x.losses[0];
  ASSERT_EQ(x.cues.size(), 1u);
  EXPECT_EQ(x.cues[0].row, 10u);
  const tracker::XmReadResult back = tracker::parse_xm(x.xm);
  ASSERT_TRUE(back.song) << back.error;
  ASSERT_EQ(back.song->patterns.at(0).rows, 256);
  EXPECT_EQ(back.song->patterns[0].cell(255, 0, 2).note, tools::note("C-4"));
}

}  // namespace

namespace {

using namespace xm_test;

// A tracker's song imported and exported again: the envelope switches, the
// loops and the sustain come back as the song had them, and so do the
// song's and the instruments' names; sample names have no room and are said
// to be dropped.
TEST(ExportOfAnImport, GivesBackTheEnvelopeSwitchesAndNames) {
  tracker::XmSong s = song(1, 8);
  s.name = "a tracker song";
  s.instruments[0].name = "bass";
  s.instruments[0].samples[0].name = "bass loop";
  tracker::XmInstrument lead = single(square(64));
  lead.name = "lead";
  tracker::XmEnvelope& v = lead.volume_envelope;
  v.count = 4;
  v.points[0] = {0, 64}, v.points[1] = {4, 16}, v.points[2] = {8, 48}, v.points[3] = {12, 0};
  v.sustain = 1;
  v.loop_start = 1;
  v.loop_end = 2;
  v.type = tracker::kXmEnvelopeOn | tracker::kXmEnvelopeSustain | tracker::kXmEnvelopeLoop;
  s.instruments.push_back(lead);
  cell(s, 0, 0, 0) = {.note = 49, .instrument = 1};
  cell(s, 0, 4, 0) = {.note = 49, .instrument = 2};
  const tracker::ImportResult r = import(s);
  ASSERT_TRUE(r.ok()) << r.error;
  EXPECT_NE(std::find(r.adjusted.begin(), r.adjusted.end(),
                      "sample name dropped: a module has no room for it (the song's and the instruments' names are "
                      "kept) (1 sample: instrument 1 sample 0 \"bass loop\")"),
            r.adjusted.end());
  const tracker::ExportResult x = tracker::export_mxm(r.mxm, "file name");
  ASSERT_TRUE(x.ok()) << x.error;
  const tracker::XmReadResult back = tracker::parse_xm(x.xm);
  ASSERT_TRUE(back.song);
  EXPECT_EQ(back.song->name, "a tracker song");
  ASSERT_EQ(back.song->instruments.size(), 2u);
  EXPECT_EQ(back.song->instruments[0].name, "bass");
  EXPECT_EQ(back.song->instruments[1].name, "lead");
  EXPECT_EQ(back.song->instruments[0].volume_envelope.type, 0);  // off, as in the song
  EXPECT_EQ(back.song->instruments[0].panning_envelope.type, 0);
  const tracker::XmEnvelope& e = back.song->instruments[1].volume_envelope;
  EXPECT_EQ(e.type, tracker::kXmEnvelopeOn | tracker::kXmEnvelopeSustain | tracker::kXmEnvelopeLoop);
  EXPECT_EQ(e.sustain, 1);
  EXPECT_EQ(e.loop_start, 1);
  // The loop as a tracker plays it: the loop end one point on, past a point
  // a tick before it; the envelope's values on the way the song's.
  ASSERT_EQ(e.count, 4);
  EXPECT_EQ(e.loop_end, 3);
  EXPECT_EQ(e.points[2].tick, 7);
  EXPECT_EQ(e.points[3].tick, 8);
}

// A module's envelope segment longer than an XM segment may be (62518
// ticks) is exported with a point in between, which import takes.
TEST(ExportOfAnImport, ALongEnvelopeSegmentIsSplitByTheRuleBothShare) {
  tools::Module m;
  m.channels = 1;
  tools::Instrument ins = tools::Instrument::single(tools::Sample::square8(64, 16));
  ins.volume_envelope.points = {{62518, 64}, {0, 0}};
  m.instruments.push_back(ins);
  m.patterns.emplace_back(8);
  m.patterns[0].put(0, {.channel = 0, .note = 49, .instrument = 1});
  const tracker::ExportResult x = tracker::export_mxm(m.build(), "long");
  ASSERT_TRUE(x.ok()) << x.error;
  EXPECT_TRUE(x.losses.empty());
  const tracker::XmReadResult xm = tracker::parse_xm(x.xm);
  ASSERT_TRUE(xm.song);
  const tracker::XmEnvelope& e = xm.song->instruments[0].volume_envelope;
  ASSERT_EQ(e.count, 3);
  EXPECT_EQ(e.points[1].tick, 32767);
  EXPECT_EQ(e.points[1].value, 64 - 64 * 32767 / 62518);
  EXPECT_EQ(e.points[2].tick, 62518);
  const tracker::ImportResult back = tracker::import_xm(x.xm, {});
  EXPECT_TRUE(back.ok()) << back.error << (back.losses.empty() ? "" : back.losses[0]);
}

}  // namespace
