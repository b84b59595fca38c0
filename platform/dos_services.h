#pragma once
// DOS as the emulated PC runs it for the program: the program segment prefix
// and its environment block, the selectors that address them, and the
// mapping of the program's DOS-style file names onto the host's files. The
// program reaches these through the free functions of dos.h.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unordered_map>

#include "platform/file_cache.h"

namespace platform {

class Machine;

class DosServices {
 public:
  static constexpr std::uint16_t kPspSelector = 0x0010;
  static constexpr std::uint16_t kEnvSelector = 0x0018;
  static constexpr std::uint16_t kDataSelector = 0x0020;
  static constexpr std::uint32_t kPspAddress = 0x00600;
  static constexpr std::uint32_t kEnvAddress = 0x00800;

  explicit DosServices(Machine& machine) : machine_(machine) {}

  // Writes the program segment prefix and the environment block (from the
  // machine's configuration) into memory.
  void power_on();

  // The memory that a selector addresses.
  std::uint8_t* selector_memory(std::uint16_t selector);

  // The host path for a DOS-style name ("data\vrede.mxm"): backslashes become
  // slashes, relative to the configured data root, each component matched
  // ignoring case (a component that is there as spelled is taken first).
  // `as_spelled`, when given, tells whether every component was.
  std::filesystem::path host_path(const std::string& dos_name, bool* as_spelled = nullptr) const;

  // Opens a file the program reads, as std::fopen(host_path(name), "rb")
  // would: null (with errno set) when it cannot. `version`, when given, is
  // set to the version of the contents opened (see FileCache; 0: not known).
  std::FILE* open_for_reading(const std::string& dos_name, std::uint64_t* version = nullptr);

  // The files the program reads, kept in memory while unchanged on disk.
  FileCache& file_cache() { return file_cache_; }

 private:
  Machine& machine_;
  FileCache file_cache_;
  // Names whose every component was there as spelled, with their host
  // paths: while a file is there, the look-up comes to it again, so the
  // file's own check at the open stands for it.
  std::unordered_map<std::string, std::filesystem::path> spelled_paths_;
};

}  // namespace platform
