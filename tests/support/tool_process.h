#pragma once
// The built programs as the tests run them: where the build is, a shell
// command's output and exit status, and a run stopped part-way.
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace tool_process {

// The build folder (VREDE_BUILD_DIR, set by the test runner; else the
// working directory), and the default data set generated into it.
std::filesystem::path build_dir();
std::filesystem::path default_data_dir();
// A built program, by name: vrede-tool, vrede.
std::string program(const char* name);
// vrede-tool, the program most tests run.
std::string tool();

struct CommandRun {
  std::string out;  // what the command wrote on standard output
  int status = -1;  // its exit status
};
// Runs `command` through the shell; add "2>&1" to it to catch both streams.
CommandRun run_shell(const std::string& command);
// The same with both streams caught, and with standard error thrown away.
CommandRun run_both(const std::string& command);
CommandRun run_quiet(const std::string& command);

// A file's bytes; empty when it cannot be read.
std::string file_bytes(const std::filesystem::path& path);

// Starts `args` (the program first), waits until `part` exists (at most ten
// seconds), lets it run for `then`, and sends SIGTERM.
struct StoppedRun {
  bool part_seen = false;  // `part` was there when the signal went
  int status = -1;         // the exit status; -1 when it did not exit by itself
};
StoppedRun stop_while_writing(const std::vector<std::string>& args, const std::filesystem::path& part,
                              std::chrono::milliseconds then);

}  // namespace tool_process
