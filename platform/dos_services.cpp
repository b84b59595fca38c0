// DOS's own state: the program segment prefix, the environment block and
// the file-name mapping.
#include "platform/dos_services.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

#include "platform/machine.h"

namespace platform {

void DosServices::power_on() {
  const MachineConfig& config = machine_.config();
  // The program segment prefix: INT 20h at offset 0, the environment's
  // selector at 0x2C.
  std::uint8_t* psp = machine_.linear(kPspAddress);
  psp[0] = 0xCD;
  psp[1] = 0x20;
  // Stored low byte first: 0x18 at 0x2C, then 0x00 at 0x2D.
  psp[0x2C] = static_cast<std::uint8_t>(kEnvSelector);
  psp[0x2D] = static_cast<std::uint8_t>(kEnvSelector >> 8);

  std::vector<std::string> strings = {"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\DOS"};
  // A configured string wins over the card's settings, and an empty one leaves the variable out.
  // Otherwise the port is printed in hex: 0x220 gives "ULTRASND=220,1,1,11,5".
  if (config.ultrasnd) {
    if (!config.ultrasnd->empty()) strings.push_back("ULTRASND=" + *config.ultrasnd);
  } else if (config.card) {
    char value[32];
    std::snprintf(value, sizeof value, "%X,1,1,11,5", config.card_port);
    strings.push_back(std::string("ULTRASND=") + value);
  }
  for (const auto& s : config.extra_environment) strings.push_back(s);

  constexpr std::uint32_t kEnvLimit = 0x8000;  // bytes available for the block
  std::uint8_t* env = machine_.linear(kEnvAddress);
  std::uint32_t at = 0;
  for (const auto& s : strings) {
    // The 2 covers this string's zero and the block's final one, so the write after the loop stays
    // within the limit. The first string that does not fit ends the list.
    if (at + s.size() + 2 > kEnvLimit) break;
    std::copy(s.begin(), s.end(), env + at);
    at += static_cast<std::uint32_t>(s.size());
    env[at++] = 0;
  }
  env[at] = 0;  // the empty string that ends the block
}

std::uint8_t* DosServices::selector_memory(std::uint16_t selector) {
  switch (selector) {
    case kPspSelector:
      return machine_.linear(kPspAddress);
    case kEnvSelector:
      return machine_.linear(kEnvAddress);
    default:
      return machine_.linear(0);  // flat code and data selectors
  }
}

namespace {
bool equal_ignoring_case(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // tolower takes no negative values other than EOF, so a char above 0x7F must be made
           // unsigned first.
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}
}  // namespace

std::filesystem::path DosServices::host_path(const std::string& dos_name, bool* as_spelled) const {
  const MachineConfig& config = machine_.config();
  std::vector<std::string> parts;
  std::string part;
  for (char c : dos_name) {
    if (c == '\\' || c == '/') {
      // Empty parts are dropped, so leading, doubled and trailing separators have no effect:
      // "\data\\vrede.mxm" gives "data" and "vrede.mxm".
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(part);

  std::filesystem::path path = config.data_root;
  std::size_t first = 0;
  // A configured data_dir stands in for a leading "data" in any case, and that part is then
  // neither looked up nor counted in `spelled`.
  if (config.data_dir && !parts.empty() && equal_ignoring_case(parts[0], "data")) {
    path = *config.data_dir;
    first = 1;
  }
  bool spelled = true;
  for (std::size_t i = first; i < parts.size(); ++i) {
    std::filesystem::path exact = path / parts[i];
    std::error_code ec;
    // Only a name missing as spelled costs a folder scan. With no match the given spelling is
    // kept, so the path can still name a file to be created.
    if (!std::filesystem::exists(exact, ec)) {
      spelled = false;
      if (std::filesystem::is_directory(path, ec)) {
        for (const auto& entry : std::filesystem::directory_iterator(path, ec)) {
          if (equal_ignoring_case(entry.path().filename().string(), parts[i])) {
            exact = entry.path();
            break;
          }
        }
      }
    }
    path = exact;
  }
  if (as_spelled) *as_spelled = spelled;
  return path;
}

std::FILE* DosServices::open_for_reading(const std::string& dos_name, std::uint64_t* version) {
  // The show opens its pictures once per frame: a name found as spelled
  // before needs no look-up while its file is there.
  if (auto found = spelled_paths_.find(dos_name); found != spelled_paths_.end()) {
    if (std::FILE* file = file_cache_.open_if_present(found->second, version)) return file;
    // Nothing could be opened there any more, so the name is forgotten and looked up afresh below.
    spelled_paths_.erase(found);
  }
  bool spelled = false;
  std::filesystem::path path = host_path(dos_name, &spelled);
  std::FILE* file = file_cache_.open_for_reading(path, version);
  // A name found by ignoring case is not kept: a file with the exact spelling may appear later and
  // must then be taken first.
  if (file && spelled) spelled_paths_.emplace(dos_name, std::move(path));
  return file;
}

}  // namespace platform
