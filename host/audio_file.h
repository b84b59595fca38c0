#pragma once
// Sound files: 16-bit stereo WAV or FLAC (libsndfile), the kind chosen by the
// file name's extension. A WAV holds at most 4 GiB of sound (its sizes are
// 32 bits); a longer one becomes an RF64 file (the WAV form with 64-bit
// sizes) when it reaches that, so that its header always tells its length.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sndfile.h>

#include "host/sparse_sound_file.h"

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

  // How the batches reach the file: on the caller's thread, or on a thread
  // of the writer's own, so that the system's work of writing them (as much
  // as a tenth of a fast run) goes on beside the caller's.
  enum class Writes { here, in_background };

  // Opens `path` for writing; `name` is the file name used in messages.
  bool open(const std::filesystem::path& path, const std::string& name, AudioFileKind kind, int rate,
            std::string& error, Writes writes = Writes::here);
  // Frames are gathered and handed to the file in batches, so that a run
  // that gives a few frames at a time does not make a system call for each
  // (written here, a batch's worth or more at once goes straight to the
  // file); a failure to write shows here at the batch that meets it (in the
  // background, at a later write), or at close.
  bool write(const std::int16_t* interleaved, std::size_t frames, std::string& error);
  bool close(std::string& error);
  std::uint64_t frames_written() const { return frames_; }
  // Whether the WAV has become an RF64 file.
  bool rf64() const { return rf64_; }
  // Frames in one batch: writes of this many or more are not copied.
  static constexpr std::size_t batch_frames() { return kBatchFrames; }
  // The most frames a WAV holds: its RIFF size (the 36 bytes of its header
  // after that field and the sound's bytes) fits 32 bits.
  static constexpr std::uint64_t wav_most_frames() { return (0xFFFFFFFFull - 36) / 4; }

 private:
  static constexpr std::size_t kBatchFrames = 16384;  // 64 KiB of 16-bit stereo
  bool open_file(SparseSoundFile& bytes, SNDFILE*& file, const std::filesystem::path& path, bool exclusive,
                 int format, std::string& error);
  bool flush(std::string& error);
  bool hand_over(const std::int16_t* interleaved, std::size_t frames, std::string& error);
  bool become_rf64(std::string& error);
  bool close_file(std::string& error);
  // The background thread's side: it writes the batches queued, in order.
  void write_queued();
  bool queue_batch(std::string& error);
  bool stop_background(std::string& error);
  std::string cannot_write(const std::string& reason) const;
  std::string write_failure() const;

  std::filesystem::path path_;
  std::string name_;
  AudioFileKind kind_ = AudioFileKind::wav;
  int rate_ = 0;
  bool rf64_ = false;
  bool failed_ = false;  // the file could not go on (its change to RF64 failed)
  std::unique_ptr<SparseSoundFile> bytes_;
  SNDFILE* file_ = nullptr;
  std::uint64_t frames_ = 0;          // every frame given
  std::uint64_t frames_in_file_ = 0;  // the frames handed to the file
  std::vector<std::int16_t> batch_;   // interleaved, fewer than kBatchFrames frames

  // With Writes::in_background: the batches waiting for the thread (at
  // most kQueuedBatches, so that a slow disk holds the caller back rather
  // than gathering the whole sound in memory), the thread's first failure.
  static constexpr std::size_t kQueuedBatches = 16;
  std::thread writer_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::vector<std::int16_t>> queued_;
  std::vector<std::vector<std::int16_t>> spare_;  // emptied batches, reused
  bool closing_ = false;
  bool background_failed_ = false;
  std::string background_error_;
};

}  // namespace host
