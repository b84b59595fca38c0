#pragma once
// One run of the show for the page: the emulated PC with the data files the
// page wrote into its file system, run a step at a time on the program's own
// stack. It starts the program as every front end does (host::Session), from
// the state of power on, whatever an earlier run of the page left behind. The page asks for emulated time as its sound needs it, takes the
// card's samples, and shows the picture that goes with the sound being heard.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/console_font.h"
#include "host/frame_copy.h"
#include "host/frame_image.h"
#include "host/frame_queue.h"
#include "host/session.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "host/web/program_fiber.h"

namespace web {

class WebRun {
 public:
  // A run of `main_routine` on a machine whose data folder is `data_dir`.
  WebRun(void (*main_routine)(), const std::filesystem::path& data_dir, const host::ConsoleFont& font);
  // Stops the program where it is: its flow unwinds as at a machine stop.
  ~WebRun();
  WebRun(const WebRun&) = delete;
  WebRun& operator=(const WebRun&) = delete;

  // Runs the program until emulated time `t` (exactly) or its end.
  void run_to(platform::Counts t);
  platform::Counts now() const { return session_.machine().now(); }
  bool ended() const { return fiber_.finished(); }
  // The program's exit status once it has ended; the failure of the machine
  // itself (an exception out of the program's flow), empty when none.
  int status() const { return status_; }
  const std::string& failure() const { return failure_; }
  // Everything the program has written to its standard output.
  const std::string& console();

  platform::Gf1* card() { return session_.machine().gf1(); }

  // A key press, put in the keyboard buffer now.
  void press(platform::Key key);

  // Whether the card's samples and the frames are kept for the page (not
  // while the run goes as fast as it can to a moment: only the screen there
  // is shown, and nothing before it is heard). Off at first.
  void set_recording(bool on);

  // The card's samples since the last clear: stereo 16-bit, interleaved, in
  // segments of one voice count each (the rate is 617400 / voices).
  struct AudioSegment {
    unsigned voices;
    std::size_t frames;
  };
  const std::vector<std::int16_t>& audio() const { return audio_; }
  const std::vector<AudioSegment>& audio_segments() const { return segments_; }
  void clear_audio();

  // Draws the newest frame that had started by emulated time `heard`; after
  // the program's end, its last screen, with the retraces going on (the
  // cursor blinks). False when the picture looks as the one drawn last.
  bool draw_heard(platform::Counts heard);
  // The emulated time of the next frame made so far that looks other than
  // the picture drawn by draw_heard, -1 when there is none yet: until then
  // the page need not draw.
  double next_change() const;
  // Draws the screen as it stands now, between retraces as well.
  void draw_now();
  const std::vector<std::uint8_t>& rgba() const { return rgba_; }
  int width() const { return image_.width; }
  int height() const { return image_.height; }

 private:
  void on_frame(const platform::Frame& frame);
  void on_audio(const std::int16_t* samples, std::size_t frames, unsigned voices);
  // Draws `frame` into rgba(); false (and nothing drawn) when it looks
  // exactly as the picture there.
  bool draw(const platform::Frame& frame);
  void program_flow(void (*main_routine)());

  const host::ConsoleFont& font_;
  host::Session session_;
  platform::Machine& machine_;
  ProgramFiber fiber_;
  int status_ = 0;
  std::string failure_;
  bool stopping_ = false;
  bool recording_ = false;

  std::vector<std::int16_t> audio_;
  std::vector<AudioSegment> segments_;

  host::FrameQueue frames_;  // recent frames, kept while recording
  host::FrameCopy last_;     // the screen at the program's end
  // What was drawn last: the serial of a frame of the queue, or the retrace
  // number of the last screen (drawn_last_).
  std::uint64_t drawn_number_ = ~0ull;
  bool drawn_last_ = false;
  host::RgbImage image_, drawing_;
  std::uint8_t drawn_mode_ = 0;  // what the picture was drawn from
  std::vector<std::uint8_t> drawn_pixels_, drawn_dac_;
  std::vector<std::uint8_t> rgba_;
};

}  // namespace web
