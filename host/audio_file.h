#pragma once
// Sound files: 16-bit stereo WAV or FLAC (libsndfile), the kind chosen by the
// file name's extension.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <sndfile.h>

namespace host {

enum class AudioFileKind { wav, flac };

// The kind for a file name (".wav" or ".flac", any letter case); false with a
// message when the extension is neither.
bool audio_file_kind(const std::filesystem::path& path, AudioFileKind& kind, std::string& error);

class AudioFileWriter {
 public:
  AudioFileWriter() = default;
  ~AudioFileWriter();
  AudioFileWriter(const AudioFileWriter&) = delete;
  AudioFileWriter& operator=(const AudioFileWriter&) = delete;

  // Opens `path` for writing; `name` is the file name used in messages.
  bool open(const std::filesystem::path& path, const std::string& name, AudioFileKind kind, int rate,
            std::string& error);
  // Frames are gathered and handed to the file in batches, so that a run
  // that gives a few frames at a time does not make a system call for each
  // (a batch's worth or more at once goes straight to the file); a failure to
  // write shows here at the batch that meets it, or at close.
  bool write(const std::int16_t* interleaved, std::size_t frames, std::string& error);
  bool close(std::string& error);
  std::uint64_t frames_written() const { return frames_; }
  // Frames in one batch: writes of this many or more are not copied.
  static constexpr std::size_t batch_frames() { return kBatchFrames; }

 private:
  static constexpr std::size_t kBatchFrames = 16384;  // 64 KiB of 16-bit stereo
  bool flush(std::string& error);
  bool hand_over(const std::int16_t* interleaved, std::size_t frames, std::string& error);

  SNDFILE* file_ = nullptr;
  std::string name_;
  std::uint64_t frames_ = 0;
  std::vector<std::int16_t> batch_;  // interleaved, fewer than kBatchFrames frames
};

}  // namespace host
