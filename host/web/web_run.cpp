#include "host/web/web_run.h"

#include <algorithm>
#include <exception>

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/vga.h"

namespace web {

namespace {

// Frames kept for the picture to follow the sound being heard (the sound is
// a tenth of a second ahead; this is about half a second).
constexpr std::size_t kFramesKept = 32;

platform::MachineConfig page_machine(const std::filesystem::path& data_dir) {
  platform::MachineConfig config;
  config.data_root = data_dir;
  config.data_dir = data_dir;
  config.echo_console = false;  // the page shows the text itself
  return config;
}

}  // namespace

void WebRun::StoredFrame::store(const platform::Frame& frame) {
  time = frame.time;
  number = frame.number;
  mode = frame.mode;
  cursor_row = frame.cursor_row;
  cursor_column = frame.cursor_column;
  if (mode == 0x13)
    pixels.assign(frame.pixels, frame.pixels + platform::Vga::kWidth * platform::Vga::kHeight);
  else
    text.assign(frame.text, frame.text + 2 * platform::Vga::kTextColumns * platform::Vga::kTextRows);
  dac.assign(frame.dac, frame.dac + 768);
}

platform::Frame WebRun::StoredFrame::view() const {
  platform::Frame f{};
  f.time = time;
  f.number = number;
  f.mode = mode;
  f.pixels = pixels.data();
  f.text = text.data();
  f.dac = dac.data();
  f.cursor_row = cursor_row;
  f.cursor_column = cursor_column;
  return f;
}

WebRun::WebRun(void (*main_routine)(), const std::filesystem::path& data_dir, const host::ConsoleFont& font)
    : font_(font), machine_(page_machine(data_dir)), fiber_([this, main_routine] { program_flow(main_routine); }) {
  machine_.vga().set_frame_sink([this](const platform::Frame& f) { on_frame(f); });
}

WebRun::~WebRun() {
  if (fiber_.finished()) return;
  // The next movement of time throws out of the program's flow, which ends
  // its fiber with every frame on the way unwound.
  stopping_ = true;
  machine_.request_stop();
  fiber_.resume();
}

void WebRun::program_flow(void (*main_routine)()) {
  try {
    status_ = machine_.run(main_routine);
  } catch (const platform::MachineStopped&) {
    if (!stopping_) failure_ = "the emulated PC stopped";
  } catch (const std::exception& e) {
    failure_ = e.what();
  } catch (...) {
    failure_ = "the emulated PC failed";
  }
  if (!stopping_) last_.store(machine_.vga().current_frame(machine_.now()));
}

void WebRun::run_to(platform::Counts t) {
  if (fiber_.finished() || t <= machine_.now()) return;
  // Time lands on `t` exactly (a scheduled moment is an event of the
  // machine), and there the program's flow gives control back.
  machine_.schedule(t, [this] { fiber_.yield(); });
  fiber_.resume();
}

const std::string& WebRun::console() { return machine_.console().output(); }

void WebRun::press(platform::Key key) { machine_.keyboard().press(key); }

void WebRun::set_recording(bool on) {
  if (on == recording_) return;
  recording_ = on;
  // Without a sink the card moves its voices on without mixing them.
  if (on)
    machine_.set_audio_sink([this](const std::int16_t* s, std::size_t n, unsigned v) { on_audio(s, n, v); });
  else
    machine_.set_audio_sink(nullptr);
}

void WebRun::on_audio(const std::int16_t* samples, std::size_t frames, unsigned voices) {
  if (segments_.empty() || segments_.back().voices != voices) segments_.push_back({voices, 0});
  segments_.back().frames += frames;
  audio_.insert(audio_.end(), samples, samples + 2 * frames);
}

void WebRun::clear_audio() {
  audio_.clear();
  segments_.clear();
}

void WebRun::on_frame(const platform::Frame& frame) {
  if (!recording_) return;
  StoredFrame slot;
  if (!spare_.empty()) {
    slot = std::move(spare_.front());
    spare_.pop_front();
  } else if (frames_.size() >= kFramesKept) {
    slot = std::move(frames_.front());
    frames_.pop_front();
  }
  slot.store(frame);
  // A text screen blinks with time: each of its frames counts as new.
  const StoredFrame* before = frames_.empty() ? nullptr : &frames_.back();
  slot.changed = !before || slot.mode != 0x13 || before->mode != 0x13 || slot.pixels != before->pixels ||
                 slot.dac != before->dac;
  frames_.push_back(std::move(slot));
}

double WebRun::next_change() const {
  if (frames_.empty()) return -1;
  for (auto it = frames_.begin() + 1; it != frames_.end(); ++it)
    if (it->changed) return static_cast<double>(it->time);
  return -1;
}

bool WebRun::draw(const platform::Frame& frame) {
  // Most retraces show what the one before showed (a picture standing, a
  // blit of the same picture): those cost the page no drawing. In mode 13h
  // the pixels and the DAC say it all; a text screen also blinks with time.
  constexpr std::size_t kPixels = platform::Vga::kWidth * platform::Vga::kHeight;
  if (frame.mode == 0x13 && !rgba_.empty() && drawn_mode_ == 0x13 &&
      std::equal(frame.pixels, frame.pixels + kPixels, drawn_pixels_.begin()) &&
      std::equal(frame.dac, frame.dac + 768, drawn_dac_.begin()))
    return false;
  drawn_mode_ = frame.mode;
  if (frame.mode == 0x13) {
    drawn_pixels_.assign(frame.pixels, frame.pixels + kPixels);
    drawn_dac_.assign(frame.dac, frame.dac + 768);
  }
  host::frame_image(frame, font_, drawing_);
  if (drawing_ == image_ && !rgba_.empty()) return false;
  std::swap(drawing_, image_);
  const std::size_t pixels = static_cast<std::size_t>(image_.width) * image_.height;
  rgba_.resize(pixels * 4);
  const std::uint8_t* in = image_.rgb.data();
  std::uint8_t* out = rgba_.data();
  for (std::size_t i = 0; i < pixels; ++i) {
    *out++ = *in++;
    *out++ = *in++;
    *out++ = *in++;
    *out++ = 255;
  }
  return true;
}

bool WebRun::draw_heard(platform::Counts heard) {
  if (fiber_.finished() && heard >= machine_.now()) {
    // Retraces go on at 70.086 Hz after the program's end.
    platform::Frame f = last_.view();
    f.number += platform::Vga::retraces_until(heard) - platform::Vga::retraces_until(machine_.now());
    if (drawn_last_ && f.number == drawn_number_) return false;
    drawn_last_ = true;
    drawn_number_ = f.number;
    return draw(f);
  }
  auto newest = frames_.end();
  for (auto it = frames_.begin(); it != frames_.end() && it->time <= heard; ++it) newest = it;
  if (newest == frames_.end() || (!drawn_last_ && newest->number == drawn_number_)) return false;
  const bool changed = draw(newest->view());
  drawn_last_ = false;
  drawn_number_ = newest->number;
  // Frames older than the one shown are done with.
  while (frames_.begin() != newest) {
    spare_.push_back(std::move(frames_.front()));
    frames_.pop_front();
  }
  return changed;
}

void WebRun::draw_now() {
  rgba_.clear();  // drawn even when it is the picture shown before
  draw(fiber_.finished() ? last_.view() : machine_.vga().current_frame(machine_.now()));
  drawn_number_ = ~0ull;
  drawn_last_ = false;
}

}  // namespace web
