#include "host/audio_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <bit>
#include <cerrno>
#include <cstring>

#include "host/file_name.h"
#include "host/sndfile_library.h"

namespace host {

namespace {

// A WAV file's header for 16-bit PCM stereo: the RIFF chunk, the 16-byte
// format chunk and the data chunk's header, 44 bytes before the samples.
constexpr std::size_t kWavHeaderBytes = 44;
constexpr unsigned kChannels = 2;
constexpr unsigned kBytesPerFrame = kChannels * 2;
// The largest sample data whose RIFF size still fits its 32-bit field.
constexpr std::uint64_t kMostWavDataBytes = 0xFFFFFFFFull - (kWavHeaderBytes - 8);

void put16(std::uint8_t* at, std::uint32_t v) {
  at[0] = static_cast<std::uint8_t>(v);
  at[1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::uint8_t* at, std::uint32_t v) {
  put16(at, v & 0xFFFF);
  put16(at + 2, v >> 16);
}

std::array<std::uint8_t, kWavHeaderBytes> wav_header(int rate, std::uint32_t data_bytes) {
  std::array<std::uint8_t, kWavHeaderBytes> h{};
  std::memcpy(h.data(), "RIFF", 4);
  put32(h.data() + 4, static_cast<std::uint32_t>(kWavHeaderBytes - 8 + data_bytes));
  std::memcpy(h.data() + 8, "WAVEfmt ", 8);
  put32(h.data() + 16, 16);  // the format chunk's size
  put16(h.data() + 20, 1);   // PCM
  put16(h.data() + 22, kChannels);
  put32(h.data() + 24, static_cast<std::uint32_t>(rate));
  put32(h.data() + 28, static_cast<std::uint32_t>(rate) * kBytesPerFrame);
  put16(h.data() + 32, kBytesPerFrame);
  put16(h.data() + 34, 16);  // bits per sample
  std::memcpy(h.data() + 36, "data", 4);
  put32(h.data() + 40, data_bytes);
  return h;
}

// Writes all of `bytes` at the file's current position, or at `offset` when
// that is 0 or more; the system's error number, or 0.
int write_all(int fd, const void* bytes, std::size_t size, off_t offset = -1) {
  const auto* p = static_cast<const std::uint8_t*>(bytes);
  while (size > 0) {
    const ssize_t n = offset >= 0 ? ::pwrite(fd, p, size, offset) : ::write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    p += n;
    size -= static_cast<std::size_t>(n);
    if (offset >= 0) offset += n;
  }
  return 0;
}

// libsndfile's words for a failure, in the form the other writers use: its
// "System error : No space left on device." is the system's reason.
std::string sndfile_reason(const char* message) {
  std::string text = message ? message : "";
  const std::string system = "System error : ";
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
  if (wav_ >= 0) ::close(wav_);
  if (flac_) sf_close(flac_);
}

bool AudioFileWriter::fail(int system_error, std::string& error) {
  error = name_ + ": cannot be written (" + std::strerror(system_error) + ")";
  return false;
}

bool AudioFileWriter::open(const std::filesystem::path& path, const std::string& name, AudioFileKind kind,
                           int rate, std::string& error) {
  name_ = name;
  kind_ = kind;
  rate_ = rate;
  batch_.reserve(2 * kBatchFrames + 4096);
  if (kind == AudioFileKind::wav) {
    wav_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (wav_ < 0) return fail(errno, error);
    // The sizes stay 0 until close writes the header again with them.
    return write_wav_header(-1, error);
  }
  std::string why;
  if (!load_sndfile(why)) {
    error = name_ + ": cannot be written (" + why + ")";
    return false;
  }
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = kChannels;
  info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
  flac_ = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!flac_) {
    error = name_ + ": cannot be written (" + sndfile_reason(sf_strerror(nullptr)) + ")";
    return false;
  }
  return true;
}

bool AudioFileWriter::write_wav_header(long offset, std::string& error) {
  const auto header = wav_header(rate_, static_cast<std::uint32_t>(data_bytes_));
  if (int e = write_all(wav_, header.data(), header.size(), offset)) return fail(e, error);
  return true;
}

bool AudioFileWriter::write(const std::int16_t* interleaved, std::size_t frames, std::string& error) {
  if (frames == 0) return true;
  frames_ += frames;
  // A whole batch or more goes to the file as it is, without a copy.
  if (batch_.empty() && frames >= kBatchFrames) return hand_over(interleaved, frames, error);
  batch_.insert(batch_.end(), interleaved, interleaved + 2 * frames);
  return batch_.size() < 2 * kBatchFrames || flush(error);
}

bool AudioFileWriter::flush(std::string& error) {
  if (batch_.empty()) return true;
  const bool written = hand_over(batch_.data(), batch_.size() / 2, error);
  batch_.clear();
  return written;
}

bool AudioFileWriter::hand_over(const std::int16_t* interleaved, std::size_t frames, std::string& error) {
  if (flac_) {
    const auto count = static_cast<sf_count_t>(frames);
    if (sf_writef_short(flac_, interleaved, count) != count) {
      error = name_ + ": cannot be written (" + sndfile_reason(sf_strerror(flac_)) + ")";
      return false;
    }
    return true;
  }
  const std::size_t bytes = frames * kBytesPerFrame;
  if (data_bytes_ + bytes > kMostWavDataBytes) {
    error = name_ + ": cannot be written (longer than a WAV file can hold)";
    return false;
  }
  int e = 0;
  if constexpr (std::endian::native == std::endian::little) {
    e = write_all(wav_, interleaved, bytes);
  } else {
    // WAV samples are little-endian.
    std::vector<std::uint8_t> swapped(bytes);
    for (std::size_t i = 0; i < 2 * frames; ++i) put16(swapped.data() + 2 * i, static_cast<std::uint16_t>(interleaved[i]));
    e = write_all(wav_, swapped.data(), bytes);
  }
  if (e) return fail(e, error);
  data_bytes_ += bytes;
  return true;
}

bool AudioFileWriter::close(std::string& error) {
  if (wav_ >= 0) {
    bool written = flush(error) && write_wav_header(0, error);
    const int fd = wav_;
    wav_ = -1;
    if (::close(fd) != 0 && written) written = fail(errno, error);
    return written;
  }
  if (!flac_) return true;
  if (!flush(error)) {
    sf_close(flac_);
    flac_ = nullptr;
    return false;
  }
  int e = sf_close(flac_);
  flac_ = nullptr;
  if (e != 0) {
    error = name_ + ": cannot be written (" + sndfile_reason(sf_error_number(e)) + ")";
    return false;
  }
  return true;
}

}  // namespace host
