/*
 * Runs programs for the tests in two ways: through the shell, collecting the output, or as a
 * direct child that is sent SIGTERM part-way. Both wait for the process to end and report -1
 * unless it exited normally. Program paths are formed from the build folder, which is looked up in
 * the environment on each call.
 */
#include "tests/support/tool_process.h"

#include <spawn.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

extern char** environ;

namespace tool_process {

std::filesystem::path build_dir() {
  const char* build = std::getenv("VREDE_BUILD_DIR");
  return std::filesystem::path(build ? build : ".");
}

std::filesystem::path default_data_dir() { return build_dir() / "data"; }

std::string program(const char* name) { return (build_dir() / name).string(); }

std::string tool() { return program("vrede-tool"); }

CommandRun run_shell(const std::string& command) {
  CommandRun run;
  std::FILE* p = ::popen(command.c_str(), "r");
  if (!p) return run;
  char buffer[4096];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) run.out.append(buffer, n);
  const int status = ::pclose(p);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// The redirection is plain text at the end, so in a list such as "a; b" it covers only b.
CommandRun run_both(const std::string& command) { return run_shell(command + " 2>&1"); }
CommandRun run_quiet(const std::string& command) { return run_shell(command + " 2>/dev/null"); }

std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

StoppedRun stop_while_writing(const std::vector<std::string>& args, const std::filesystem::path& part,
                              std::chrono::milliseconds then) {
  StoppedRun run;
  // posix_spawn takes writable char pointers, so argv points into these copies, which must stay
  // unchanged until the spawn.
  std::vector<std::string> copies = args;
  std::vector<char*> argv;
  for (auto& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return run;
  // The wait watches only the file: a program that ends without making it still costs the full
  // 10000 sleeps.
  for (int i = 0; i < 10000 && !std::filesystem::exists(part); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::this_thread::sleep_for(then);
  // Looked up before the signal, since the program may remove the file as it stops.
  run.part_seen = std::filesystem::exists(part);
  ::kill(pid, SIGTERM);
  int status = 0;
  ::waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

}  // namespace tool_process
