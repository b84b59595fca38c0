#pragma once
// The endless-show check's verdicts kept on disk, so that a show run again
// on the same module by the same program does not play the song through
// and run its scene script again at every start: one small file a module in
// the user's cache folder ($XDG_CACHE_HOME/vrede, else ~/.cache/vrede),
// named by a hash of its key and holding the key whole, so that a verdict is
// only ever taken for the exact bytes and the exact program that made it.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/cli.h"

namespace tools {

struct ShowVerdicts {
  std::filesystem::path folder;  // empty: verdicts are neither kept nor looked for
  std::string program;           // what tells this build of the program from any other; empty: as above
};

// Where this process keeps verdicts: the cache folder and the program's
// build identity (the executable's build ID). Empty parts where there is no
// cache folder or no build ID.
ShowVerdicts show_verdicts();

// The verdict kept for `module` (whether its show can never end, and if so
// when a run gives up and why); nothing when none is kept or the kept one
// cannot be read whole.
std::optional<std::optional<host::EndlessShow>> find_verdict(const ShowVerdicts& where,
                                                             const std::vector<std::uint8_t>& module);
// Keeps a verdict; a folder that cannot be written keeps none, silently (the
// check is made again next time).
void keep_verdict(const ShowVerdicts& where, const std::vector<std::uint8_t>& module,
                  const std::optional<host::EndlessShow>& verdict);

}  // namespace tools
