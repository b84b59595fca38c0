/*
 * Gathers 16-bit stereo frames and passes them to libsndfile in batches, turning each failure into
 * a message that begins with the file's name. A successful open must come before any write. Small
 * writes collect in batch_ until flush empties it, large ones may go straight to hand_over, and
 * close writes the remainder. Errors surface late, so the results of every write and of close
 * matter.
 */
#include "host/audio_file.h"

#include "host/file_name.h"

namespace host {

namespace {
// libsndfile's words for a failure, in the form the other writers use: its
// "System error : No space left on device." is the system's reason.
std::string sndfile_reason(const char* message) {
  std::string text = message ? message : "";
  const std::string system = "System error : ";
  // Searching backwards from position 0 can only match there, so this is a prefix test.
  if (text.rfind(system, 0) == 0) text = text.substr(system.size());
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}
}  // namespace

bool audio_file_kind(const std::filesystem::path& path, AudioFileKind& kind, std::string& error) {
  if (has_extension(path, ".wav")) {
    kind = AudioFileKind::wav;
    return true;
  }
  if (has_extension(path, ".flac")) {
    kind = AudioFileKind::flac;
    return true;
  }
  error = path.string() + ": a sound file's name must end in .wav or .flac";
  return false;
}

AudioFileWriter::~AudioFileWriter() {
  // Only releases the handle: frames still in batch_ are not written, so a complete file needs
  // close first.
  if (file_) sf_close(file_);
}

bool AudioFileWriter::open(const std::filesystem::path& path, const std::string& name, AudioFileKind kind,
                           int rate, std::string& error) {
  name_ = name;
  // Room for a batch one frame short of full (32766 samples) plus 2048 more frames without
  // reallocating.
  batch_.reserve(2 * kBatchFrames + 4096);
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = 2;
  info.format = (kind == AudioFileKind::wav ? SF_FORMAT_WAV : SF_FORMAT_FLAC) | SF_FORMAT_PCM_16;
  file_ = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file_) {
    error = name_ + ": cannot be written (" + sndfile_reason(sf_strerror(nullptr)) + ")";
    return false;
  }
  return true;
}

bool AudioFileWriter::write(const std::int16_t* interleaved, std::size_t frames, std::string& error) {
  if (frames == 0) return true;
  frames_ += frames;
  // A whole batch or more goes to the file as it is, without a copy.
  if (batch_.empty() && frames >= kBatchFrames) return hand_over(interleaved, frames, error);
  // A large write also lands here while older frames wait, which keeps the order.
  batch_.insert(batch_.end(), interleaved, interleaved + 2 * frames);
  return batch_.size() < 2 * kBatchFrames || flush(error);
}

bool AudioFileWriter::flush(std::string& error) {
  if (batch_.empty()) return true;
  const bool written = hand_over(batch_.data(), batch_.size() / 2, error);
  // Emptied even after a failure, so close does not try the same frames again.
  batch_.clear();
  return written;
}

bool AudioFileWriter::hand_over(const std::int16_t* interleaved, std::size_t frames, std::string& error) {
  const auto count = static_cast<sf_count_t>(frames);
  if (sf_writef_short(file_, interleaved, count) != count) {
    error = name_ + ": cannot be written (" + sndfile_reason(sf_strerror(file_)) + ")";
    return false;
  }
  return true;
}

bool AudioFileWriter::close(std::string& error) {
  if (!file_) return true;
  if (!flush(error)) {
    // The result is ignored so that the flush's error stays the one reported.
    sf_close(file_);
    file_ = nullptr;
    return false;
  }
  int e = sf_close(file_);
  file_ = nullptr;
  if (e != 0) {
    error = name_ + ": cannot be written (" + sndfile_reason(sf_error_number(e)) + ")";
    return false;
  }
  return true;
}

}  // namespace host
