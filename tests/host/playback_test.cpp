// The window's playback without a window: pause, seeks by time and by
// scene landing on the headless snapshot's screen, a screen saved, and the
// one-time messages, driven directly with a sound whose clock the test moves.
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "demo/main.h"
#include "host/files/png_file.h"
#include "host/headless.h"
#include "host/playback.h"
#include "tests/host/host_fixture.h"
#include "tests/host/test_programs.h"

namespace host_test {
namespace {

using namespace std::chrono_literals;

// A sound device whose listener hears exactly as far as the test says: the
// machine runs until a little more than that is queued, then waits.
class TestSound final : public host::PlaybackSound {
 public:
  int rate() const override { return 44100; }
  void queue(const std::int16_t*, std::size_t, platform::Counts time) override {
    std::lock_guard lock(mutex_);
    queued_until_ = std::max(queued_until_, time);
  }
  double queued_seconds() const override {
    std::lock_guard lock(mutex_);
    return queued_until_ > heard_ ? static_cast<double>(queued_until_ - heard_) / platform::kPitHz : 0;
  }
  platform::Counts playing_time() const override {
    std::lock_guard lock(mutex_);
    return heard_;
  }
  void set_paused(bool paused) override { paused_ = paused; }
  void restart(platform::Counts time) override {
    std::lock_guard lock(mutex_);
    heard_ = queued_until_ = time;
  }
  void hear_until(platform::Counts t) {
    std::lock_guard lock(mutex_);
    heard_ = t;
  }
  bool paused() const { return paused_; }

 private:
  mutable std::mutex mutex_;
  platform::Counts heard_ = 0, queued_until_ = 0;
  std::atomic<bool> paused_{false};
};

platform::Counts seconds(double s) { return platform::seconds_to_counts(s); }

class Playback : public HostTest {
 protected:
  void start(void (*program)(), platform::MachineConfig config = quiet()) {
    options_.screenshot_folder = dir();
    playback_ = std::make_unique<host::Playback>(config, options_, font(), sound_);
    playback_->set_text_sink([this](const std::string& text) {
      std::lock_guard lock(mutex_);
      text_ += text;
    });
    playback_->set_message_sink([this](const std::string& message) {
      std::lock_guard lock(mutex_);
      messages_.push_back(message);
    });
    playback_->start(program);
    // The run has landed at power on (its sound starts there) once its first
    // picture is shown.
    ASSERT_TRUE(wait_for([&] { return playback_->picture().width > 0; }));
  }
  static platform::MachineConfig quiet() {
    platform::MachineConfig config;
    config.card = false;
    config.echo_console = false;
    return config;
  }
  static platform::MachineConfig default_show() {
    platform::MachineConfig config = quiet();
    const char* build = std::getenv("VREDE_BUILD_DIR");
    config.data_dir = std::filesystem::path(build ? build : ".") / "data";
    return config;
  }
  // Waits (the machine's thread works meanwhile) until `done`, picking the
  // picture for the sound heard as the window does.
  template <typename F>
  bool wait_for(F done) {
    for (int i = 0; i < 20000; ++i) {
      playback_->pick_picture();
      if (done()) return true;
      std::this_thread::sleep_for(1ms);
    }
    return false;
  }
  bool shows(platform::Counts t) {
    return wait_for([&] { return playback_->picture_time() == t; });
  }
  bool title_has(const std::string& text) {
    return wait_for([&] { return playback_->title().find(text) != std::string::npos; });
  }
  std::vector<std::string> messages() {
    std::lock_guard lock(mutex_);
    return messages_;
  }
  std::string text() {
    std::lock_guard lock(mutex_);
    return text_;
  }
  // Headless snapshots of `program` at `times`, as PNGs read back.
  std::vector<host::RgbImage> snapshots(void (*program)(), const platform::MachineConfig& config,
                                        const std::vector<double>& times) {
    host::HeadlessOptions reference;
    reference.auto_key = false;
    reference.until = seconds(times.back() + 1);
    for (std::size_t i = 0; i < times.size(); ++i)
      reference.snapshots.push_back({seconds(times[i]), file("at" + std::to_string(i) + ".png")});
    EXPECT_EQ(host::render_headless(program, config, reference, font()).end, host::HeadlessResult::End::until_reached);
    std::vector<host::RgbImage> images(times.size());
    for (std::size_t i = 0; i < times.size(); ++i) {
      std::string error;
      EXPECT_TRUE(host::read_png(file("at" + std::to_string(i) + ".png"), images[i], error)) << error;
    }
    return images;
  }

  TestSound sound_;
  host::LiveOptions options_;
  std::unique_ptr<host::Playback> playback_;
  std::mutex mutex_;
  std::vector<std::string> messages_;
  std::string text_;
};

TEST_F(Playback, PauseAndSeeksByTimeLandOnTheSnapshotsScreenAndF12SavesIt) {
  // The scroller moves at every retrace: a screen off by one is seen.
  const auto at = snapshots(pictures_then_scroller, quiet(), {10, 20});
  start(pictures_then_scroller);
  sound_.hear_until(seconds(1.5));
  ASSERT_TRUE(title_has("VREDE  0:01  scene 0"));
  playback_->press(host::PlayerKey::pause);
  EXPECT_TRUE(sound_.paused());
  EXPECT_NE(playback_->title().find("paused"), std::string::npos);

  // Right runs the machine on; two presses at once go on 20 s; Left replays
  // the run from power on.
  playback_->press(host::PlayerKey::start);
  ASSERT_TRUE(shows(0));
  playback_->press(host::PlayerKey::forward);
  ASSERT_TRUE(shows(seconds(10)));
  EXPECT_TRUE(playback_->picture() == at[0]) << "the seek to 10 s is not the snapshot at 10 s";
  playback_->press(host::PlayerKey::forward);
  playback_->press(host::PlayerKey::forward);
  ASSERT_TRUE(shows(seconds(30)));
  playback_->press(host::PlayerKey::back);
  ASSERT_TRUE(shows(seconds(20)));
  EXPECT_TRUE(playback_->picture() == at[1]) << "back to 20 s is not the snapshot at 20 s";
  playback_->press(host::PlayerKey::back);
  ASSERT_TRUE(shows(seconds(10)));
  EXPECT_TRUE(playback_->picture() == at[0]) << "back to 10 s is not the snapshot at 10 s";

  // F12: the screen shown, named by its time, a second one numbered.
  playback_->press(host::PlayerKey::save_screen);
  playback_->press(host::PlayerKey::save_screen);
  host::RgbImage saved;
  std::string error;
  ASSERT_TRUE(host::read_png(dir() / "vrede-0m10.000s.png", saved, error)) << error;
  EXPECT_TRUE(saved == at[0]);
  EXPECT_TRUE(std::filesystem::exists(dir() / "vrede-0m10.000s-2.png"));
  ASSERT_EQ(messages().size(), 2u);
  EXPECT_EQ(messages()[0], "saved the screen at 0:10.0 as " + (dir() / "vrede-0m10.000s.png").string());

  playback_->press(host::PlayerKey::pause);
  EXPECT_FALSE(sound_.paused());
  const host::LiveResult result = playback_->finish(false);
  EXPECT_EQ(result.end, host::LiveResult::End::closed);
  EXPECT_EQ(result.screenshots.size(), 2u);
}

TEST_F(Playback, SceneKeysGoToWhereTheSyncValueChangesAndASeekBackReplaysTheShow) {
  const auto at = snapshots(demo::program_main, default_show(), {10});
  start(demo::program_main, default_show());
  ASSERT_TRUE(title_has("scene 0"));
  // A scene lands where its sync value changed.
  playback_->press(host::PlayerKey::next_scene);
  ASSERT_TRUE(title_has("scene 1"));
  const auto scenes = playback_->scenes();
  ASSERT_FALSE(scenes.empty());
  EXPECT_EQ(playback_->picture_time(), scenes[0].time);
  for (const auto& [key, scene] : std::vector<std::pair<host::PlayerKey, const char*>>{
           {host::PlayerKey::next_scene, "scene 2"},
           {host::PlayerKey::next_scene, "scene 3"},
           {host::PlayerKey::previous_scene, "scene 2"},
           {host::PlayerKey::previous_scene, "scene 1"},
           {host::PlayerKey::previous_scene, "scene 0"}}) {
    playback_->press(key);
    EXPECT_TRUE(title_has(scene)) << scene << ": " << playback_->title();
  }
  // The show's own state after a replay from power on (to 20 s and back to
  // 10 s) is the state of a run played through: the headless snapshot.
  playback_->press(host::PlayerKey::start);
  ASSERT_TRUE(shows(0));
  playback_->press(host::PlayerKey::forward);
  playback_->press(host::PlayerKey::forward);
  ASSERT_TRUE(shows(seconds(20)));
  playback_->press(host::PlayerKey::back);
  ASSERT_TRUE(shows(seconds(10)));
  EXPECT_TRUE(playback_->picture() == at[0]) << "the show at 10 s after a seek back is not its snapshot at 10 s";
}

TEST_F(Playback, OneTimeMessagesAndTheProgramsTextComeOnceWhenASeekReplaysTheShow) {
  // A show said to be endless at 1.5 s plays on after saying so; the replay
  // from power on passes that time and the program's first line again.
  options_.endless_at = seconds(1.5);
  options_.endless_message = "waits for ever";
  platform::MachineConfig config = default_show();
  config.echo_console = true;
  start(demo::program_main, config);
  sound_.hear_until(seconds(3));
  ASSERT_TRUE(wait_for([&] { return playback_->picture_time() >= seconds(2.9); }));
  EXPECT_EQ(messages(), std::vector<std::string>{"waits for ever"});
  playback_->press(host::PlayerKey::start);
  ASSERT_TRUE(shows(0));
  sound_.hear_until(seconds(3));
  ASSERT_TRUE(wait_for([&] { return playback_->picture_time() >= seconds(2.9); }));
  EXPECT_FALSE(playback_->finished());
  const host::LiveResult result = playback_->finish(false);
  EXPECT_EQ(result.end, host::LiveResult::End::closed);
  EXPECT_EQ(messages(), std::vector<std::string>{"waits for ever"});
  const std::string out = text();
  EXPECT_EQ(out.find("Loading mod."), out.rfind("Loading mod.")) << out;
  EXPECT_NE(out.find("Loading mod."), std::string::npos) << out;
}

// Retraces that show the picture already on screen give nothing new to
// draw, while the picture's time follows the sound: over two seconds of
// pictures that change once a second, a few changes, not one a retrace.
TEST_F(Playback, AStillPictureIsDrawnOnceWhileItsTimeGoesOn) {
  start(picture_each_second);
  int drawn = 0;
  for (std::uint64_t retrace = 30; retrace <= 170; ++retrace) {
    const platform::Counts t = platform::Vga::retrace_start(retrace);
    sound_.hear_until(t);
    bool reached = false;
    for (int i = 0; i < 20000 && !reached; ++i) {
      if (playback_->pick_picture()) ++drawn;
      reached = playback_->picture_time() == t;
      if (!reached) std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(reached) << "retrace " << retrace;
  }
  // Picture 1 in place of the screen at power on, pictures 2 and 3 at
  // retraces 71 and 141.
  EXPECT_EQ(drawn, 3);
}

TEST_F(Playback, UntilEndsTheRunOnceItsSoundIsHeard) {
  options_.until = seconds(1);
  start(picture_until_key);
  sound_.hear_until(seconds(0.95));
  ASSERT_TRUE(wait_for([&] { return playback_->finished(); }));
  EXPECT_FALSE(playback_->should_close());  // the sound up to 1 s is not heard yet
  sound_.hear_until(seconds(1));
  EXPECT_TRUE(wait_for([&] { return playback_->should_close(); }));
  const host::LiveResult result = playback_->finish(true);  // Ctrl+C then keeps the run's own end
  EXPECT_EQ(result.end, host::LiveResult::End::until_reached);
  EXPECT_EQ(result.length, seconds(1));
}

}  // namespace
}  // namespace host_test
