#include "process_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <thread>

namespace bench {

namespace {

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

// The process's resident-set high-water mark in MiB (0 when unknown). It
// belongs to the memory of the program it now runs, unlike the rusage figure,
// which also counts the benchmark's own memory from before the exec.
double peak_of(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.compare(0, 6, "VmHWM:") == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
  return 0;
}

}  // namespace

// The child is traced only to be held at its exit while its memory figures
// can still be read; every signal it gets is passed on, so it runs as it
// would untraced.
ProcessTimes run_process(const std::vector<std::string>& args, const ProcessOptions& options) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  ProcessTimes times;
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) return times;
  if (pid == 0) {
    const int null_in = open("/dev/null", O_RDONLY), null_out = open("/dev/null", O_WRONLY);
    dup2(null_in, STDIN_FILENO);
    dup2(null_out, STDOUT_FILENO);
    dup2(null_out, STDERR_FILENO);
    for (const std::string& e : options.environment) putenv(const_cast<char*>(e.c_str()));
    ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }

  int status = 0;
  rusage usage{};
  bool signalled = false, traced = false;
  while (true) {
    const pid_t done = wait4(pid, &status, options.stop_after.count() > 0 ? WNOHANG : 0, &usage);
    if (done < 0 && errno == EINTR) continue;
    if (done < 0) break;
    if (done == 0) {
      const auto now = std::chrono::steady_clock::now();
      if (!signalled && now >= start + options.stop_after) {
        kill(pid, SIGTERM);
        signalled = true;
      } else if (signalled && now >= start + options.stop_after + std::chrono::seconds(5)) {
        kill(pid, SIGKILL);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    if (WIFEXITED(status) || WIFSIGNALED(status)) break;
    if (!WIFSTOPPED(status)) continue;
    int pass_on = 0;
    if (!traced && WSTOPSIG(status) == SIGTRAP) {
      // Stopped at the exec: from here on stop at the exit too.
      ptrace(PTRACE_SETOPTIONS, pid, nullptr, reinterpret_cast<void*>(PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL));
      traced = true;
    } else if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
      times.peak_mib = peak_of(pid);
    } else {
      pass_on = WSTOPSIG(status);
    }
    ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(static_cast<long>(pass_on)));
  }
  times.wall_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  times.cpu_s = seconds(usage.ru_utime) + seconds(usage.ru_stime);
  times.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return times;
}

}  // namespace bench
