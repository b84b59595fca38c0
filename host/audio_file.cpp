#include "host/audio_file.h"

#include <system_error>

#include "host/file_name.h"

namespace host {

namespace {
// libsndfile's words for a failure, in the form the other writers use: its
// "System error : No space left on device." is the system's reason.
std::string sndfile_reason(const char* message) {
  std::string text = message ? message : "";
  const std::string system = "System error : ";
  if (text.rfind(system, 0) == 0) text = text.substr(system.size());
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

// The frames copied from the WAV into the RF64 file at a time.
constexpr sf_count_t kCopyFrames = 1 << 20;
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
  std::string ignored;
  stop_background(ignored);
  if (file_) sf_close(file_);
}

std::string AudioFileWriter::cannot_write(const std::string& reason) const {
  return name_ + ": cannot be written (" + reason + ")";
}

// Why a write failed: the system's reason where the bytes could not be
// written, else libsndfile's.
std::string AudioFileWriter::write_failure() const {
  const std::string system = bytes_->failure();
  return system.empty() ? sndfile_reason(sf_strerror(file_)) : system;
}

bool AudioFileWriter::open_file(SparseSoundFile& bytes, SNDFILE*& file, const std::filesystem::path& path,
                                bool exclusive, int format, std::string& error) {
  std::string reason;
  if (!bytes.open(path, exclusive, reason)) {
    error = cannot_write(reason);
    return false;
  }
  SF_INFO info{};
  info.samplerate = rate_;
  info.channels = 2;
  info.format = format | SF_FORMAT_PCM_16;
  file = sf_open_virtual(SparseSoundFile::io(), SFM_WRITE, &info, &bytes);
  if (!file) {
    error = cannot_write(sndfile_reason(sf_strerror(nullptr)));
    return false;
  }
  return true;
}

bool AudioFileWriter::open(const std::filesystem::path& path, const std::string& name, AudioFileKind kind, int rate,
                           std::string& error, Writes writes) {
  path_ = path;
  name_ = name;
  kind_ = kind;
  rate_ = rate;
  batch_.reserve(2 * kBatchFrames + 4096);
  bytes_ = std::make_unique<SparseSoundFile>();
  if (!open_file(*bytes_, file_, path, false, kind == AudioFileKind::wav ? SF_FORMAT_WAV : SF_FORMAT_FLAC, error))
    return false;
  if (writes == Writes::in_background) writer_ = std::thread([this] { write_queued(); });
  return true;
}

bool AudioFileWriter::write(const std::int16_t* interleaved, std::size_t frames, std::string& error) {
  if (frames == 0) return true;
  frames_ += frames;
  // A whole batch or more goes to the file as it is, without a copy.
  if (!writer_.joinable() && batch_.empty() && frames >= kBatchFrames) return hand_over(interleaved, frames, error);
  batch_.insert(batch_.end(), interleaved, interleaved + 2 * frames);
  return batch_.size() < 2 * kBatchFrames || flush(error);
}

bool AudioFileWriter::flush(std::string& error) {
  if (batch_.empty()) return true;
  if (writer_.joinable()) return queue_batch(error);
  const bool written = hand_over(batch_.data(), batch_.size() / 2, error);
  batch_.clear();
  return written;
}

// The gathered batch joins the queue (the caller waits while it is full);
// false with the background's failure once there is one.
bool AudioFileWriter::queue_batch(std::string& error) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return queued_.size() < kQueuedBatches || background_failed_; });
  if (background_failed_) {
    error = background_error_;
    batch_.clear();
    return false;
  }
  queued_.push_back(std::move(batch_));
  batch_.clear();
  if (!spare_.empty()) {
    batch_ = std::move(spare_.back());
    spare_.pop_back();
  }
  batch_.reserve(2 * kBatchFrames + 4096);
  lock.unlock();
  changed_.notify_all();
  return true;
}

void AudioFileWriter::write_queued() {
  std::unique_lock lock(mutex_);
  while (true) {
    changed_.wait(lock, [this] { return !queued_.empty() || closing_; });
    if (queued_.empty()) return;  // closing, and everything written
    std::vector<std::int16_t> batch = std::move(queued_.front());
    queued_.pop_front();
    // Only this thread sets the failure; after one, what is queued is dropped.
    const bool write = !background_failed_;
    lock.unlock();
    std::string error;
    const bool written = !write || hand_over(batch.data(), batch.size() / 2, error);
    batch.clear();
    lock.lock();
    if (!written) {
      background_failed_ = true;
      background_error_ = error;
    }
    spare_.push_back(std::move(batch));
    changed_.notify_all();
  }
}

// Waits for the thread to write what is queued and end; false with its
// failure, if it met one.
bool AudioFileWriter::stop_background(std::string& error) {
  if (!writer_.joinable()) return true;
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  changed_.notify_all();
  writer_.join();
  if (!background_failed_) return true;
  error = background_error_;
  return false;
}

bool AudioFileWriter::hand_over(const std::int16_t* interleaved, std::size_t frames, std::string& error) {
  if (!file_) {
    error = cannot_write("it could not go on");
    return false;
  }
  if (kind_ == AudioFileKind::wav && !rf64_ && frames_in_file_ + frames > wav_most_frames() && !become_rf64(error))
    return false;
  const auto count = static_cast<sf_count_t>(frames);
  if (sf_writef_short(file_, interleaved, count) != count) {
    error = cannot_write(write_failure());
    return false;
  }
  frames_in_file_ += frames;
  return true;
}

// The WAV, complete as far as it goes, copied into an RF64 file beside it,
// which then takes its name; the sound goes on in the RF64 file.
bool AudioFileWriter::become_rf64(std::string& error) {
  failed_ = true;  // until the RF64 file takes over
  if (!close_file(error)) return false;
  std::filesystem::path copy = path_;
  copy += ".rf64";
  auto bytes = std::make_unique<SparseSoundFile>();
  SNDFILE* rf64 = nullptr;
  if (!open_file(*bytes, rf64, copy, true, SF_FORMAT_RF64, error)) return false;
  SF_INFO info{};
  SparseSoundFile wav_bytes;
  std::string reason;
  SNDFILE* wav = wav_bytes.open_to_read(path_, reason)
                     ? sf_open_virtual(SparseSoundFile::io(), SFM_READ, &info, &wav_bytes)
                     : nullptr;
  bool copied = wav != nullptr;
  if (!copied) error = cannot_write("reading it back: " + (reason.empty() ? sndfile_reason(sf_strerror(nullptr)) : reason));
  std::vector<std::int16_t> frames(2 * kCopyFrames);
  while (copied) {
    const sf_count_t n = sf_readf_short(wav, frames.data(), kCopyFrames);
    if (n <= 0) break;
    copied = sf_writef_short(rf64, frames.data(), n) == n;
    if (!copied) {
      const std::string system = bytes->failure();
      error = cannot_write(system.empty() ? sndfile_reason(sf_strerror(rf64)) : system);
    }
  }
  if (wav) sf_close(wav);
  std::error_code ec;
  if (copied) std::filesystem::rename(copy, path_, ec);
  if (copied && ec) error = cannot_write(ec.message());
  if (!copied || ec) {
    sf_close(rf64);
    std::string ignored;
    bytes->finish(ignored);
    std::filesystem::remove(copy, ec);
    return false;
  }
  file_ = rf64;
  bytes_ = std::move(bytes);
  rf64_ = true;
  failed_ = false;
  return true;
}

bool AudioFileWriter::close_file(std::string& error) {
  const int e = sf_close(file_);
  file_ = nullptr;
  std::string reason;
  const bool finished = bytes_->finish(reason);
  if (e != 0) {
    error = cannot_write(sndfile_reason(sf_error_number(e)));
    return false;
  }
  if (!finished) {
    error = cannot_write(reason);
    return false;
  }
  return true;
}

bool AudioFileWriter::close(std::string& error) {
  // In the background, what is gathered and queued is written first.
  if (writer_.joinable() && !(flush(error) && stop_background(error))) {
    std::string ignored;
    stop_background(ignored);
    if (file_) close_file(ignored);
    return false;
  }
  if (!file_) {
    if (failed_) error = cannot_write("it could not go on");
    return !failed_;
  }
  if (!flush(error)) {
    std::string ignored;
    close_file(ignored);
    return false;
  }
  return close_file(error);
}

}  // namespace host
