// Sound files past the 4 GiB that a WAV's sizes hold: the WAV becomes an
// RF64 file whose header tells its true length, as another program (ffprobe)
// reads it. Silence is written as holes, so that the test's 4 GiB
// take no room on disk.
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/audio_file.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tool_process.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kTone = host::AudioFileWriter::batch_frames();

std::string first_bytes(const fs::path& path, std::size_t count) {
  std::string bytes(count, '\0');
  std::ifstream(path, std::ios::binary).read(bytes.data(), static_cast<std::streamsize>(count));
  return bytes;
}

// Writes `frames` frames: a tone of a batch at the start and the end (a batch
// goes to the file as it is, apart from the silence), silence between.
void write_sound(const fs::path& path, std::uint64_t frames, bool& rf64) {
  host::AudioFileWriter writer;
  std::string error;
  ASSERT_TRUE(writer.open(path, path.filename().string(), host::AudioFileKind::wav, 44100, error)) << error;
  std::vector<std::int16_t> tone(2 * kTone);
  for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<std::int16_t>(i * 37);
  const std::vector<std::int16_t> silence(2 * (std::size_t{1} << 22));
  ASSERT_TRUE(writer.write(tone.data(), kTone, error)) << error;
  std::uint64_t left = frames - 2 * kTone;
  while (left > 0) {
    const std::uint64_t n = std::min<std::uint64_t>(left, silence.size() / 2);
    ASSERT_TRUE(writer.write(silence.data(), n, error)) << error;
    left -= n;
  }
  ASSERT_TRUE(writer.write(tone.data(), kTone, error)) << error;
  ASSERT_TRUE(writer.close(error)) << error;
  rf64 = writer.rf64();
}

TEST(AudioFile, PastFourGibibytesTheWavBecomesRf64WithItsTrueLength) {
  const test_support::TempFolder folder{"vrede-audio-file"};
  struct Case {
    const char* name;
    std::uint64_t frames;
    const char* header;  // the file's first four bytes
  } cases[] = {
      {"long.wav", host::AudioFileWriter::wav_most_frames() + 44100, "RF64"},  // one second past the limit
      {"limit.wav", host::AudioFileWriter::wav_most_frames(), "RIFF"},         // the longest WAV
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = folder.path() / c.name;
    bool rf64 = false;
    write_sound(path, c.frames, rf64);
    EXPECT_EQ(rf64, std::string(c.header) == "RF64");
    EXPECT_EQ(first_bytes(path, 4), c.header);
    // The silence takes no room on disk.
    struct stat info;
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_LT(static_cast<std::uint64_t>(info.st_blocks) * 512, std::uint64_t{1} << 24);

    // sox reads an RF64 file's data through to count it (half a minute for
    // this one): it reads the longest WAV, the 32-bit sizes at their limit.
    if (std::string(c.header) == "RIFF") {
      const auto sox = tool_process::run_shell("soxi -s '" + path.string() + "' 2>&1");
      EXPECT_EQ(sox.status, 0) << sox.out;
      EXPECT_EQ(sox.out, std::to_string(c.frames) + "\n");
    }
    const auto ffprobe = tool_process::run_shell(
        "ffprobe -v error -show_entries stream=duration_ts -of default=noprint_wrappers=1:nokey=1 '" +
        path.string() + "' 2>&1");
    EXPECT_EQ(ffprobe.status, 0) << ffprobe.out;
    EXPECT_EQ(ffprobe.out, std::to_string(c.frames) + "\n");

    // The last frames are the tone, where they belong.
    SF_INFO info_read{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info_read);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(static_cast<std::uint64_t>(info_read.frames), c.frames);
    const auto tone_at = static_cast<sf_count_t>(c.frames - kTone);
    ASSERT_EQ(sf_seek(f, tone_at, SEEK_SET), tone_at);
    std::vector<std::int16_t> end(2 * kTone);
    EXPECT_EQ(sf_readf_short(f, end.data(), kTone), static_cast<sf_count_t>(kTone));
    sf_close(f);
    for (std::size_t i = 0; i < end.size(); i += 997) EXPECT_EQ(end[i], static_cast<std::int16_t>(i * 37)) << i;
    fs::remove(path);
  }
  EXPECT_TRUE(fs::is_empty(folder.path())) << "no copy left beside the file";
}

// Writing on the writer's own thread gives the file that writing on the
// caller's gives, byte for byte, for both kinds and for writes of every size
// (a few frames, whole batches, many at once), and a failure of the disk
// still reaches the caller, with the same message, at a write or at close.
TEST(AudioFile, WritesInTheBackgroundGiveTheSameFileAndTheSameFailure) {
  const test_support::TempFolder folder{"vrede-audio-background"};
  std::vector<std::int16_t> sound(2 * 5 * kTone);
  for (std::size_t i = 0; i < sound.size(); ++i) sound[i] = static_cast<std::int16_t>((i * 7919) ^ (i >> 5));
  const std::size_t pieces[] = {1, 733, kTone, 3 * kTone, 17, kTone - 1};
  using Writes = host::AudioFileWriter::Writes;
  auto write = [&](const fs::path& path, host::AudioFileKind kind, Writes writes, std::string& error) {
    host::AudioFileWriter writer;
    if (!writer.open(path, "sound", kind, 44100, error, writes)) return false;
    std::size_t at = 0;
    for (int round = 0; round < 40; ++round)
      for (std::size_t n : pieces) {
        n = std::min(n, sound.size() / 2 - at);
        if (!writer.write(sound.data() + 2 * at, n, error)) return false;
        at = (at + n) % (sound.size() / 2);
      }
    return writer.close(error);
  };
  for (const auto kind : {host::AudioFileKind::wav, host::AudioFileKind::flac}) {
    const std::string ext = kind == host::AudioFileKind::wav ? ".wav" : ".flac";
    SCOPED_TRACE(ext);
    std::string error;
    ASSERT_TRUE(write(folder.path() / ("here" + ext), kind, Writes::here, error)) << error;
    ASSERT_TRUE(write(folder.path() / ("background" + ext), kind, Writes::in_background, error)) << error;
    const auto size = fs::file_size(folder.path() / ("here" + ext));
    EXPECT_GT(size, 100000u);
    EXPECT_EQ(fs::file_size(folder.path() / ("background" + ext)), size);
    EXPECT_EQ(first_bytes(folder.path() / ("background" + ext), size), first_bytes(folder.path() / ("here" + ext), size));

    std::string here_error, background_error;
    EXPECT_FALSE(write("/dev/full", kind, Writes::here, here_error));
    EXPECT_FALSE(write("/dev/full", kind, Writes::in_background, background_error));
    EXPECT_NE(here_error.find("No space left on device"), std::string::npos) << here_error;
    EXPECT_EQ(background_error, here_error);
  }
}

}  // namespace
