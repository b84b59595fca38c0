#pragma once
// A program run as a whole process and timed from outside: its start-up
// included, its CPU time and peak memory as the kernel accounts for them.
#include <chrono>
#include <string>
#include <vector>

namespace bench {

struct ProcessTimes {
  double wall_s = 0;  // start to exit
  double cpu_s = 0;   // user + system, of the process and the children it waited for
  double peak_mib = 0;  // largest resident set
  int status = -1;    // exit status; -1 when it did not exit by itself
};

struct ProcessOptions {
  std::vector<std::string> environment;  // NAME=value added to ours
  // When set, the process gets SIGTERM after this long (and SIGKILL should it
  // still run five seconds later).
  std::chrono::milliseconds stop_after{0};
};

// Runs `args` (the program first) with its output streams thrown away.
ProcessTimes run_process(const std::vector<std::string>& args, const ProcessOptions& options = {});

}  // namespace bench
