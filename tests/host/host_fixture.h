#pragma once
// A scratch folder per test, the console font, and ffprobe's view of a file.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "host/console_font.h"
#include "host/files/png_file.h"
#include "tests/support/test_folder.h"

namespace host_test {

class HostTest : public ::testing::Test {
 protected:
  HostTest();
  ~HostTest() override;
  std::filesystem::path file(const std::string& name) const { return folder_.path() / name; }
  const std::filesystem::path& dir() const { return folder_.path(); }
  const host::ConsoleFont& font() const { return font_; }

 private:
  test_support::TempFolder folder_ = test_support::test_folder("vrede-host");
  host::ConsoleFont font_;
};

// ffprobe's entries for one stream ("v:0", "a:0") or the container ("format").
std::map<std::string, std::string> probe(const std::filesystem::path& path, const std::string& what);
// The first `count` pictures of a video, decoded by FFmpeg's command and
// scaled to width x height (area-averaged), each with the retrace it is shown
// from (its time stamp in retraces, 70.086 a second).
struct DecodedPicture {
  std::int64_t retrace;
  host::RgbImage image;
};
std::vector<DecodedPicture> decoded_pictures(const std::filesystem::path& path, int width, int height, int count);
// How far apart two pictures of one size are: the mean difference of their bytes.
double mean_difference(const host::RgbImage& a, const host::RgbImage& b);
std::string file_bytes(const std::filesystem::path& path);
// Runs a shell command; its standard output.
std::string command_output(const std::string& command);
// What `run` writes to standard output and standard error, in one stream as
// a terminal shows them.
std::string terminal_output(const std::filesystem::path& scratch, const std::function<void()>& run);

}  // namespace host_test
