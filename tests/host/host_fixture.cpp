#include "tests/host/host_fixture.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace host_test {

HostTest::HostTest() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  dir_ = std::filesystem::temp_directory_path() /
         ("vrede-host-" + std::to_string(getpid()) + "-" + info->test_suite_name() + "-" + info->name());
  std::filesystem::remove_all(dir_);
  std::filesystem::create_directories(dir_);
  std::string error;
  if (!host::load_default_console_font(font_, error)) ADD_FAILURE() << error;
}

HostTest::~HostTest() {
  std::error_code ec;
  if (!HasFailure()) std::filesystem::remove_all(dir_, ec);
}

std::string command_output(const std::string& command) {
  std::string out;
  if (std::FILE* p = popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

std::string terminal_output(const std::filesystem::path& scratch, const std::function<void()>& run) {
  std::fflush(stdout);
  std::fflush(stderr);
  int saved_out = dup(STDOUT_FILENO), saved_err = dup(STDERR_FILENO);
  std::FILE* capture = std::fopen(scratch.c_str(), "w");
  if (!capture) return {};
  dup2(fileno(capture), STDOUT_FILENO);
  dup2(fileno(capture), STDERR_FILENO);
  run();
  std::fflush(stdout);
  std::fflush(stderr);
  dup2(saved_out, STDOUT_FILENO);
  dup2(saved_err, STDERR_FILENO);
  close(saved_out);
  close(saved_err);
  std::fclose(capture);
  return file_bytes(scratch);
}

std::map<std::string, std::string> probe(const std::filesystem::path& path, const std::string& what) {
  std::string command = what == "format"
                            ? "ffprobe -v error -show_entries format -of default=nw=1 '" + path.string() + "'"
                            : "ffprobe -v error -select_streams " + what +
                                  " -count_packets -show_entries stream -of default=nw=1 '" + path.string() + "'";
  std::map<std::string, std::string> entries;
  std::istringstream lines(command_output(command));
  std::string line;
  while (std::getline(lines, line)) {
    auto eq = line.find('=');
    if (eq != std::string::npos) entries[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return entries;
}

std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace host_test
