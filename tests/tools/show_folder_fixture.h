#pragma once
// Show folders for the tests: a scratch folder per test, the default data
// copied into it, songs written from a module description, and synthetic
// photographs written as PNG files.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/writers/mxm_builder.h"
#include "host/files/png_file.h"
#include "tests/support/test_folder.h"

namespace show_test {

class ShowFolderTest : public ::testing::Test {
 protected:
  std::filesystem::path path(const std::string& name) const { return dir_ / name; }
  // A copy of the default data in `name`.
  std::filesystem::path copy_default_data(const std::string& name) const;

  const test_support::TempFolder folder_ = test_support::test_folder("vrede-show");
  const std::filesystem::path& dir_ = folder_.path();
};

// A song that sets no sync value: `rows` rows a pattern, `orders` orders,
// speed 6 at tempo 125 (a row every 0.12 s), a note on each pattern's first row.
tools::Module song_without_syncs(std::uint32_t orders, std::uint32_t rows);

void write_module(const std::filesystem::path& path, const tools::Module& m);
void write_bytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path);

// A photograph-like picture: smooth colour gradients in a pattern of its
// own for each `seed`, with a little noise.
host::RgbImage synthetic_photo(int width, int height, unsigned seed);
void write_png(const std::filesystem::path& path, const host::RgbImage& picture);

// The 256-colour palette at the end of a PCX file's bytes (all 0 when it
// has none).
std::array<std::uint8_t, 768> pcx_palette(const std::vector<std::uint8_t>& file);

}  // namespace show_test
