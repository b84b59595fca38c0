#include "host/web/web_run.h"

#include <algorithm>
#include <exception>

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/vga.h"

namespace web {

namespace {

platform::MachineConfig page_machine(const std::filesystem::path& data_dir) {
  platform::MachineConfig config;
  config.data_root = data_dir;
  config.data_dir = data_dir;
  config.echo_console = false;  // the page shows the text itself
  return config;
}

}  // namespace

WebRun::WebRun(void (*main_routine)(), const std::filesystem::path& data_dir, const host::ConsoleFont& font)
    : font_(font), session_(page_machine(data_dir)), machine_(session_.machine()),
      fiber_([this, main_routine] { program_flow(main_routine); }) {
  session_.on_frame([this](const platform::Frame& f) { on_frame(f); });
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
    const host::Session::End end = session_.run(main_routine);
    status_ = end.status;
    if (!end.program_ended && !stopping_) failure_ = "the emulated PC stopped";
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
    session_.on_audio([this](const std::int16_t* s, std::size_t n, unsigned v) { on_audio(s, n, v); });
  else
    session_.on_audio(nullptr);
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
  if (recording_) frames_.push(frame);
}

double WebRun::next_change() const { return frames_.next_change(); }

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
  // Frames older than the one heard are done with.
  const host::FrameQueue::Entry* newest = frames_.newest_by(heard);
  if (!newest || (!drawn_last_ && newest->serial == drawn_number_)) return false;
  const bool changed = draw(newest->frame.view());
  drawn_last_ = false;
  drawn_number_ = newest->serial;
  return changed;
}

void WebRun::draw_now() {
  rgba_.clear();  // drawn even when it is the picture shown before
  draw(fiber_.finished() ? last_.view() : machine_.vga().current_frame(machine_.now()));
  drawn_number_ = ~0ull;
  drawn_last_ = false;
}

}  // namespace web
