#include "tools/analysis/scene_script_run.h"

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "demo/scene.h"
#include "demo/scene_pictures.h"
#include "platform/console.h"
#include "player/player.h"
#include "tools/writers/pcx_writer.h"

namespace tools {

namespace {

template <std::size_t N>
void add_files(std::vector<std::string>& files, const demo::SyncPicture (&list)[N]) {
  for (const demo::SyncPicture& p : list) files.push_back(file_of(p.file));
}

// Every picture the script loads, as a stand-in of 1 x 1 pixel, in a folder
// of the system's temporary folder made once a process and removed at its
// end: the script loads its pictures in no emulated time, so what they hold
// does not change when its scenes come.
class StandInPictures {
 public:
  StandInPictures() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vrede-stand-ins-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a folder like " + pattern);
    folder_ = pattern;
    std::vector<std::string> files = {file_of(demo::kSizePicture), file_of(demo::kLogoPicture),
                                      file_of(demo::kFlashPicture)};
    for (const char* dance : demo::kDancePictures) files.push_back(file_of(dance));
    add_files(files, demo::kSpringPictures);
    add_files(files, demo::kSequencePictures);
    add_files(files, demo::kLastScenePictures);
    // Plain writes: the folder is the process's own, read back at once.
    const std::uint8_t pixel = 0;
    const std::vector<std::uint8_t> picture = pcx_encode(1, 1, &pixel, std::array<std::uint8_t, 768>{});
    for (const std::string& file : files) {
      std::ofstream out(folder_ / file, std::ios::binary);
      out.write(reinterpret_cast<const char*>(picture.data()), static_cast<std::streamsize>(picture.size()));
      if (!out.flush()) throw std::runtime_error("cannot write " + (folder_ / file).string());
    }
  }
  ~StandInPictures() {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  StandInPictures(const StandInPictures&) = delete;
  StandInPictures& operator=(const StandInPictures&) = delete;

  static const std::filesystem::path& folder() {
    static const StandInPictures pictures;
    return pictures.folder_;
  }

 private:
  std::filesystem::path folder_;
};

}  // namespace

std::string file_of(std::string_view dos_name) {
  const std::size_t slash = dos_name.rfind('\\');
  return std::string(slash == std::string_view::npos ? dos_name : dos_name.substr(slash + 1));
}

bool run_scene_script(demo::SceneListener& listener, const std::function<void(platform::Machine&)>& prepare) {
  // The program's state is the player's and the script's: the player's is
  // put back as it was, the script's is set up again by each run.
  struct PlayerStateKept {
    player::PlayerState saved = player::player_state;
    ~PlayerStateKept() { player::player_state = saved; }
  } kept;
  player::player_state.sync_value = 0;
  player::player_state.gus_port = 0;
  struct Listening {
    explicit Listening(demo::SceneListener* l) { demo::set_scene_listener(l); }
    ~Listening() { demo::set_scene_listener(nullptr); }
  };
  platform::MachineConfig config;
  config.card = false;
  config.echo_console = false;
  config.data_dir = StandInPictures::folder();
  platform::Machine machine(config);
  prepare(machine);
  const Listening listening(&listener);
  try {
    if (machine.run(demo::scene_script) != 0)
      throw std::logic_error("the scene script stopped on the stand-in pictures: " + machine.console().output());
  } catch (const platform::MachineStopped&) {
    return false;
  }
  return true;
}

}  // namespace tools
