/*
 * Turns the output of shell tools and of code under test into strings, maps and images that tests
 * can compare. Both video helpers build an ffprobe or ffmpeg command line and read its standard
 * output through command_output, as text or as raw pixels. Exit statuses are dropped, so a tool
 * that fails shows up as missing entries or too few pictures, and callers have to check for those.
 */
#include "tests/host/host_fixture.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace host_test {

HostTest::HostTest() {
  std::string error;
  // ADD_FAILURE is not fatal: the test is marked failed, but its body still runs.
  if (!host::load_default_console_font(font_, error)) ADD_FAILURE() << error;
}

// A failed test's files stay, to be looked at.
HostTest::~HostTest() {
  // This body runs before folder_ is destroyed, so keep() comes in time.
  if (HasFailure()) folder_.keep();
}

// Appending by length keeps zero bytes, which raw pixel output needs.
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
  // Text still buffered from before would otherwise be flushed into the capture.
  std::fflush(stdout);
  std::fflush(stderr);
  int saved_out = dup(STDOUT_FILENO), saved_err = dup(STDERR_FILENO);
  std::FILE* capture = std::fopen(scratch.c_str(), "w");
  if (!capture) return {};
  // Both descriptors share one file offset, so the two streams follow each other instead of
  // overwriting.
  dup2(fileno(capture), STDOUT_FILENO);
  dup2(fileno(capture), STDERR_FILENO);
  run();
  // Flushed before the descriptors go back, or the tail of run's output would reach the real
  // terminal.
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
    // Split at the first '=', so a value may contain more of them; a repeated name keeps its last
    // value.
    if (eq != std::string::npos) entries[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return entries;
}

std::vector<DecodedPicture> decoded_pictures(const std::filesystem::path& path, int width, int height, int count) {
  const std::string quoted = "'" + path.string() + "'";
  // The stream's time base (1/125875 in an MP4) and each picture's time stamp in it.
  std::istringstream stamps(command_output("ffprobe -v error -select_streams v:0 -show_entries stream=time_base "
                                           "-show_entries frame=pts -of csv=p=0 " + quoted));
  std::string line;
  long long num = 0, den = 0;
  std::vector<long long> pts;
  while (std::getline(stamps, line)) {
    // The slash marks the time base wherever it comes in the output: "1/125875" gives num 1 and
    // den 125875.
    if (auto slash = line.find('/'); slash != std::string::npos) {
      num = std::atoll(line.c_str());
      den = std::atoll(line.c_str() + slash + 1);
    } else if (!line.empty()) {
      pts.push_back(std::atoll(line.c_str()));
    }
  }
  std::vector<DecodedPicture> pictures;
  if (num <= 0 || den <= 0) return pictures;
  const std::size_t bytes = static_cast<std::size_t>(width) * height * 3;
  // Passthrough neither repeats nor drops frames to even out the rate, so picture i belongs to
  // pts[i].
  const std::string pixels = command_output(
      "ffmpeg -v error -i " + quoted + " -map 0:v:0 -frames:v " + std::to_string(count) +
      " -fps_mode passthrough -vf scale=" + std::to_string(width) + ":" + std::to_string(height) +
      ":flags=area -f rawvideo -pix_fmt rgb24 -");
  // Ends at the shorter of the two lists; a picture cut off midway is left out.
  for (std::size_t i = 0; i < pts.size() && (i + 1) * bytes <= pixels.size(); ++i) {
    // A retrace is 1796/125875 s.
    const long long retrace = pts[i] * num * 125875 / (den * 1796);
    const auto* start = reinterpret_cast<const std::uint8_t*>(pixels.data()) + i * bytes;
    pictures.push_back({retrace, host::RgbImage{width, height, std::vector<std::uint8_t>(start, start + bytes)}});
  }
  return pictures;
}

double mean_difference(const host::RgbImage& a, const host::RgbImage& b) {
  // Far above 255, the largest real mean, so pictures that can't be compared fail any sensible
  // limit.
  if (a.width != b.width || a.height != b.height || a.rgb.size() != b.rgb.size() || a.rgb.empty()) return 1e9;
  double sum = 0;
  for (std::size_t i = 0; i < a.rgb.size(); ++i) sum += std::abs(int{a.rgb[i]} - int{b.rgb[i]});
  return sum / static_cast<double>(a.rgb.size());
}

// A file that can't be opened gives an empty string, just as an empty one does.
std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace host_test
