#pragma once
// The `vrede` command line read into plain values: the options as given,
// each already checked by the parser (ranges, existing folder, times).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace host {

struct CommandLine {
  std::optional<std::filesystem::path> data_dir;
  std::optional<std::filesystem::path> edit_cues;  // a show folder whose cues the window places
  bool no_gus = false;
  bool fullscreen = false;
  bool headless = false;
  std::string gus_port_text;
  int scale = 3;
  int volume = 100;
  std::optional<std::filesystem::path> wav;
  std::optional<std::filesystem::path> video;
  std::string video_size_text;
  std::vector<std::string> snapshots;
  std::vector<std::string> keys;
  std::string until_text;
  std::uint32_t port_cost = 0;
};

// Reads `argv` into `line`. Returns no value when the program is to run;
// otherwise the exit status: 0 after --help or --version (printed), 2 after
// a message about a wrong command line.
std::optional<int> read_command_line(int argc, char** argv, CommandLine& line);

}  // namespace host
