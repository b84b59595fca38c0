#include "tools/analysis/show_verdicts.h"

#include <link.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>
#include <system_error>

namespace tools {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kFormat = "vrede show verdict 1";

// The executable's GNU build ID note, as hexadecimal.
std::string build_id() {
  std::string id;
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* out) {
        // The first object is the executable itself.
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const ElfW(Phdr)& ph = info->dlpi_phdr[i];
          if (ph.p_type != PT_NOTE) continue;
          const auto* at = reinterpret_cast<const unsigned char*>(info->dlpi_addr + ph.p_vaddr);
          const unsigned char* end = at + ph.p_memsz;
          while (at + sizeof(ElfW(Nhdr)) <= end) {
            ElfW(Nhdr) note;
            std::memcpy(&note, at, sizeof note);
            const unsigned char* name = at + sizeof note;
            const unsigned char* desc = name + ((note.n_namesz + 3) & ~3u);
            const unsigned char* next = desc + ((note.n_descsz + 3) & ~3u);
            if (next > end) break;
            if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0) {
              static const char digits[] = "0123456789abcdef";
              auto& text = *static_cast<std::string*>(out);
              for (std::uint32_t k = 0; k < note.n_descsz; ++k) {
                text += digits[desc[k] >> 4];
                text += digits[desc[k] & 15];
              }
              return 1;
            }
            at = next;
          }
        }
        return 1;
      },
      &id);
  return id;
}

// FNV-1a over 8-byte words (then the last bytes one by one): a module of
// half a megabyte in some 0.1 ms.
std::uint64_t word_hash(const std::vector<std::uint8_t>& bytes) {
  constexpr std::uint64_t kPrime = 0x100000001b3ull;
  std::uint64_t h = 0xcbf29ce484222325ull;
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + i, 8);
    h = (h ^ word) * kPrime;
  }
  for (; i < bytes.size(); ++i) h = (h ^ bytes[i]) * kPrime;
  return h;
}

std::string hex(std::uint64_t v) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
  return text;
}

// The key whole: the format, the program, and the module by its size and
// two unrelated hashes of its bytes.
std::string key_of(const ShowVerdicts& where, const std::vector<std::uint8_t>& module) {
  const std::string_view bytes(reinterpret_cast<const char*>(module.data()), module.size());
  std::string key(kFormat);
  key.append(" program ").append(where.program).append(" module ").append(std::to_string(module.size()));
  key.append(" ").append(hex(word_hash(module))).append(" ").append(hex(std::hash<std::string_view>{}(bytes)));
  return key;
}

fs::path verdict_file(const ShowVerdicts& where, const std::string& key) {
  const std::vector<std::uint8_t> bytes(key.begin(), key.end());
  std::string name = "show-";
  name.append(hex(word_hash(bytes))).append(".txt");
  return where.folder / name;
}

bool usable(const ShowVerdicts& where) { return !where.folder.empty() && !where.program.empty(); }

}  // namespace

ShowVerdicts show_verdicts() {
  ShowVerdicts where;
  const char* cache = std::getenv("XDG_CACHE_HOME");
  const char* home = std::getenv("HOME");
  // A relative XDG_CACHE_HOME is to be ignored.
  if (cache && cache[0] == '/')
    where.folder = fs::path(cache) / "vrede";
  else if (home && home[0] == '/')
    where.folder = fs::path(home) / ".cache" / "vrede";
  where.program = build_id();
  return where;
}

// The file: the key on its first line; then "ends", or "endless", the time a
// run gives up (PIT counts) and the message on the line after.
std::optional<std::optional<host::EndlessShow>> find_verdict(const ShowVerdicts& where,
                                                             const std::vector<std::uint8_t>& module) {
  if (!usable(where)) return std::nullopt;
  const std::string key = key_of(where, module);
  std::ifstream in(verdict_file(where, key));
  std::string line;
  if (!in || !std::getline(in, line) || line != key || !std::getline(in, line)) return std::nullopt;
  if (line == "ends") return std::optional<host::EndlessShow>{};
  std::istringstream words(line);
  std::string word;
  host::EndlessShow endless;
  if (!(words >> word >> endless.give_up) || word != "endless" || !std::getline(in, endless.message) ||
      !std::getline(in, line) || line != "end")
    return std::nullopt;
  return std::optional<host::EndlessShow>{endless};
}

void keep_verdict(const ShowVerdicts& where, const std::vector<std::uint8_t>& module,
                  const std::optional<host::EndlessShow>& verdict) {
  if (!usable(where)) return;
  std::error_code ec;
  fs::create_directories(where.folder, ec);
  if (ec) return;
  const std::string key = key_of(where, module);
  const fs::path file = verdict_file(where, key);
  // Written beside it and renamed into place, so that a run reading it at
  // the same moment finds the whole verdict or none.
  fs::path part = file;
  part += "." + std::to_string(::getpid()) + ".part";
  {
    std::ofstream out(part, std::ios::trunc);
    out << key << '\n';
    if (verdict)
      out << "endless " << verdict->give_up << '\n' << verdict->message << "\nend\n";
    else
      out << "ends\n";
    if (!out.flush()) {
      out.close();
      fs::remove(part, ec);
      return;
    }
  }
  fs::rename(part, file, ec);
  if (ec) fs::remove(part, ec);
}

}  // namespace tools
