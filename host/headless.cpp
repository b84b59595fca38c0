#include "host/headless.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>

#include "host/audio_file.h"
#include "libvrede/audio_resampler.h"
#include "host/file_name.h"
#include "host/frame_copy.h"
#include "host/frame_image.h"
#include "host/files/pending_file.h"
#include "host/progress.h"
#include "host/session.h"
#include "host/stop_signal.h"
#include "host/video_out.h"
#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/vga.h"

namespace host {

namespace {

// An output failing during the run (a full disk): unwinds the program's flow
// like a machine stop.
struct OutputFailed {
  std::string message;
};

// The run giving up on a show that can never end: unwinds like an output failing.
struct ShowEndless {};

const platform::Key kSpace{};

// With a progress line on the terminal, the run echoes the program's text
// itself, so that it can clear the line first.
platform::MachineConfig machine_config(platform::MachineConfig config, const HeadlessOptions& options) {
  if (options.progress) config.echo_console = false;
  return config;
}

class HeadlessRun {
 public:
  HeadlessRun(const platform::MachineConfig& config, const HeadlessOptions& options, const ConsoleFont& font)
      : options_(options), font_(font), session_(machine_config(config, options)), machine_(session_.machine()),
        resampler_(kFileAudioRate, options.volume_percent), progress_(options.progress, options.until),
        echo_(config.echo_console), echo_here_(options.progress && config.echo_console) {}

  HeadlessResult run(void (*main_routine)());

 private:
  bool prepare_outputs(std::string& error);
  void connect();
  void on_audio(const std::int16_t* samples, std::size_t frames, unsigned voices);
  void on_frame(const platform::Frame& frame);
  bool same_picture_as_before(const platform::Frame& frame);
  void on_key_test();
  void take_snapshot(std::size_t index);
  void remove_written();
  void write_audio(const std::vector<std::int16_t>& samples);
  void echo_console();
  void end_console_line();
  bool finish(bool program_ended, std::string& error);

  const HeadlessOptions& options_;
  const ConsoleFont& font_;
  Session session_;
  platform::Machine& machine_;
  vrede::AudioResampler resampler_;
  ProgressLine progress_;
  const bool echo_;       // the program's text goes to standard output
  const bool echo_here_;  // ... through echo_console(), not by the machine
  std::size_t echoed_ = 0;
  std::vector<std::int16_t> audio_buffer_;

  PendingFile audio_pending_, video_pending_;
  std::vector<std::unique_ptr<PendingFile>> snapshot_pending_;
  AudioFileWriter audio_;
  VideoWriter video_;
  bool has_audio_ = false, has_video_ = false;
  RgbImage image_;
  std::optional<FrameCopy> last_screen_;  // the last mode 13h frame; none after text mode
  std::uint64_t last_frame_number_ = 0;
  std::uint64_t audio_frames_ = 0;  // at kFileAudioRate, written so far

  std::size_t keys_left_ = 0;
  bool been_in_mode13_ = false;
  std::optional<platform::Counts> auto_key_time_;
  HeadlessResult result_;
};

bool HeadlessRun::prepare_outputs(std::string& error) {
  if (options_.audio_file) {
    AudioFileKind kind;
    if (!audio_file_kind(*options_.audio_file, kind, error)) return false;
    if (!audio_pending_.create(*options_.audio_file, error)) return false;
    if (!audio_.open(audio_pending_.temporary_path(), options_.audio_file->string(), kind, kFileAudioRate, error,
                     AudioFileWriter::Writes::in_background))
      return false;
    has_audio_ = true;
  }
  if (options_.video_file) {
    if (!has_extension(*options_.video_file, ".mp4")) {
      error = options_.video_file->string() + ": a video file's name must end in .mp4";
      return false;
    }
    if (!video_pending_.create(*options_.video_file, error)) return false;
    if (!video_.open(video_pending_.temporary_path(), options_.video_file->string(), options_.video_size, error)) return false;
    has_video_ = true;
  }
  // Each output its own file: a second one under the same name would
  // silently replace the first.
  std::vector<std::filesystem::path> names;
  for (const auto& named : {options_.audio_file, options_.video_file})
    if (named) names.push_back(std::filesystem::weakly_canonical(*named));
  for (const auto& snapshot : options_.snapshots) {
    if (!has_extension(snapshot.path, ".png")) {
      error = snapshot.path.string() + ": a snapshot's name must end in .png";
      return false;
    }
    const auto name = std::filesystem::weakly_canonical(snapshot.path);
    if (std::find(names.begin(), names.end(), name) != names.end()) {
      error = snapshot.path.string() + ": named for two outputs; give each its own file";
      return false;
    }
    names.push_back(name);
  }
  for (const auto& snapshot : options_.snapshots) {
    auto pending = std::make_unique<PendingFile>();
    if (!pending->create(snapshot.path, error)) return false;
    snapshot_pending_.push_back(std::move(pending));
  }
  return true;
}

void HeadlessRun::write_audio(const std::vector<std::int16_t>& samples) {
  std::string error;
  std::size_t frames = samples.size() / 2;
  audio_frames_ += frames;
  if (has_audio_ && !audio_.write(samples.data(), frames, error)) throw OutputFailed{error};
  if (has_video_ && !video_.add_audio(samples.data(), frames, error)) throw OutputFailed{error};
}

void HeadlessRun::on_audio(const std::int16_t* samples, std::size_t frames, unsigned voices) {
  audio_buffer_.clear();
  resampler_.feed(samples, frames, voices, audio_buffer_);
  write_audio(audio_buffer_);
}

void HeadlessRun::on_frame(const platform::Frame& frame) {
  if (frame.mode == 0x13) been_in_mode13_ = true;
  last_frame_number_ = frame.number;
  if (has_video_ && !same_picture_as_before(frame)) {
    frame_image(frame, font_, image_);
    std::string error;
    if (!video_.add_frame(image_, static_cast<std::int64_t>(frame.number), error)) throw OutputFailed{error};
  }
  echo_console();
  // Not drawn over a line of the program's that it has not ended yet.
  const std::string& text = machine_.console().output();
  if (text.empty() || text.back() == '\n') progress_.update(frame.time);
}

// A mode 13h frame with the pixels and DAC of the one before is the same
// picture: the video needs it neither drawn nor compared again (most retraces
// of the show).
bool HeadlessRun::same_picture_as_before(const platform::Frame& frame) {
  if (frame.mode != 0x13) {
    last_screen_.reset();
    return false;
  }
  if (last_screen_ && last_screen_->same_picture(frame)) return true;
  if (!last_screen_) last_screen_.emplace();
  last_screen_->store(frame);
  return false;
}

// The program's text since the last echo, on a line cleared of the progress.
void HeadlessRun::echo_console() {
  if (!echo_here_) return;
  const std::string& text = machine_.console().output();
  if (text.size() == echoed_) return;
  progress_.finish();
  std::fwrite(text.data() + echoed_, 1, text.size() - echoed_, stdout);
  std::fflush(stdout);
  echoed_ = text.size();
}

// What is written after the run (the summary, a message) starts on a line
// of its own, also after a program's last text without a line end.
void HeadlessRun::end_console_line() {
  const std::string& text = machine_.console().output();
  if (!echo_ || text.empty() || text.back() == '\n') return;
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// The closing scroller tests the keyboard in text mode after the show's
// pictures; with no scripted key left, one is pressed a little later.
void HeadlessRun::on_key_test() {
  if (machine_.vga().mode() == 0x13) {
    been_in_mode13_ = true;
    return;
  }
  if (!options_.auto_key || auto_key_time_ || !been_in_mode13_ || keys_left_ > 0) return;
  if (machine_.keyboard().key_waiting()) return;
  auto_key_time_ = machine_.now() + kAutoKeyDelay;
  machine_.schedule(*auto_key_time_, [this] {
    machine_.keyboard().press(kSpace);
    result_.auto_key_time = auto_key_time_;
  });
}

void HeadlessRun::take_snapshot(std::size_t index) {
  platform::Frame frame = machine_.vga().current_frame(machine_.now());
  PendingFile& pending = *snapshot_pending_[index];
  std::string error;
  if (!write_png(pending.temporary_path(), pending.final_path().string(), frame_image(frame, font_), error) ||
      !pending.commit(error))
    throw OutputFailed{error};
  result_.written.push_back(pending.final_path());
}

// A run that failed leaves no file: the snapshots it completed go too.
void HeadlessRun::remove_written() {
  std::error_code ec;
  for (const auto& path : result_.written) std::filesystem::remove(path, ec);
  result_.written.clear();
}

void HeadlessRun::connect() {
  session_.on_audio([this](const std::int16_t* s, std::size_t n, unsigned v) { on_audio(s, n, v); });
  session_.on_frame([this](const platform::Frame& f) { on_frame(f); });
  session_.on_key_test([this] { on_key_test(); });
  for (platform::Counts t : options_.key_times) {
    ++keys_left_;
    machine_.schedule(t, [this] {
      machine_.keyboard().press(kSpace);
      --keys_left_;
    });
  }
  for (std::size_t i = 0; i < options_.snapshots.size(); ++i)
    machine_.schedule(options_.snapshots[i].time, [this, i] { take_snapshot(i); });
  if (options_.until) machine_.set_deadline(*options_.until);
  if (options_.endless_at) machine_.schedule(*options_.endless_at, [] { throw ShowEndless{}; });
}

// False on a failure (with a message), or when a stop signal has come (with
// none); the files not yet committed are then removed with their pending files.
bool HeadlessRun::finish(bool program_ended, std::string& error) {
  audio_buffer_.clear();
  resampler_.flush(audio_buffer_);
  write_audio(audio_buffer_);

  // Snapshots the run never reached show its last screen.
  platform::Frame last = machine_.vga().current_frame(machine_.now());
  for (std::size_t i = 0; i < snapshot_pending_.size(); ++i) {
    if (snapshot_pending_[i]->committed()) continue;
    take_snapshot(i);
    result_.late_snapshots.push_back(options_.snapshots[i].path);
  }

  if (has_video_) {
    // The final screen (the closing lines, written after the last retrace),
    // held for a moment with silence so that it can be read.
    frame_image(last, font_, image_);
    std::int64_t number = static_cast<std::int64_t>(last_frame_number_) + 1;
    if (!video_.add_frame(image_, number, error)) return false;
    std::int64_t end_frame = number + 1;
    if (program_ended) {
      platform::Counts end = machine_.now() + kVideoHoldAtEnd;
      end_frame = static_cast<std::int64_t>(platform::Vga::retraces_until(end)) + 1;
      std::uint64_t written = audio_frames_;
      std::uint64_t total =
          static_cast<std::uint64_t>((static_cast<unsigned __int128>(end) * kFileAudioRate) / platform::kPitHz);
      std::vector<std::int16_t> silence(2 * (total > written ? total - written : 0), 0);
      if (!video_.add_audio(silence.data(), silence.size() / 2, error)) return false;
    }
    if (!video_.close(end_frame, error) || stop_signal_received() || !video_pending_.commit(error)) return false;
    result_.written.push_back(video_pending_.final_path());
  }
  if (has_audio_) {
    if (!audio_.close(error) || stop_signal_received() || !audio_pending_.commit(error)) return false;
    result_.written.push_back(audio_pending_.final_path());
  }
  return true;
}

HeadlessResult HeadlessRun::run(void (*main_routine)()) {
  if (!prepare_outputs(result_.error)) return result_;
  connect();
  std::optional<StopSignalWatch> watch(std::in_place, &machine_);
  bool program_ended = false;
  try {
    // The screen at power on, shown until the first retrace.
    if (has_video_) {
      frame_image(machine_.vga().current_frame(0), font_, image_);
      std::string error;
      if (!video_.add_frame(image_, 0, error)) throw OutputFailed{error};
    }
    const Session::End end = session_.run(main_routine);
    program_ended = end.program_ended;
    result_.status = end.status;
    if (program_ended)
      result_.end = HeadlessResult::End::program_ended;
    else
      result_.end = stop_signal_received() ? HeadlessResult::End::interrupted : HeadlessResult::End::until_reached;
  } catch (const OutputFailed& e) {
    result_.error = e.message;
  } catch (const ShowEndless&) {
    result_.end = HeadlessResult::End::endless;
  }
  watch.reset();
  progress_.finish();
  echo_console();
  end_console_line();
  result_.length = machine_.now();
  result_.clipped_samples = resampler_.clipped();
  // A run that failed (the program's error message, an output that could
  // not be written) leaves no file; an interrupted one keeps the snapshots
  // it completed.
  if (program_ended && result_.status != 0) {
    remove_written();
    return result_;
  }
  // A show that can never end leaves no file at all: what it wrote before
  // the stop is removed, the pending files remove themselves.
  if (result_.end == HeadlessResult::End::endless) {
    result_.error = options_.endless_message;
    remove_written();
    return result_;
  }
  if (!result_.error.empty() || result_.end == HeadlessResult::End::interrupted) {
    result_.end = result_.error.empty() ? HeadlessResult::End::interrupted : HeadlessResult::End::failed;
    if (result_.end == HeadlessResult::End::failed) remove_written();
    return result_;  // the pending files remove themselves
  }
  try {
    // A stop signal while the files are finished still ends the run: the
    // files not yet complete under their names are removed.
    if (!finish(program_ended, result_.error))
      result_.end = result_.error.empty() && stop_signal_received() ? HeadlessResult::End::interrupted
                                                                    : HeadlessResult::End::failed;
  } catch (const OutputFailed& e) {
    result_.error = e.message;
    result_.end = HeadlessResult::End::failed;
  }
  if (result_.end == HeadlessResult::End::failed) remove_written();
  result_.clipped_samples = resampler_.clipped();
  return result_;
}

}  // namespace

HeadlessResult render_headless(void (*main_routine)(), const platform::MachineConfig& config,
                               const HeadlessOptions& options, const ConsoleFont& font) {
  HeadlessRun run(config, options, font);
  return run.run(main_routine);
}

}  // namespace host
