/*
 * Turns a failed write to standard output into an exception, by flushing it first.
 */
#include <cstdio>
#include <stdexcept>

#include "tools/vrede-tool/commands.h"

namespace tools {

void finish_standard_output() {
  if (std::fflush(stdout) != 0 || std::ferror(stdout))
    throw std::runtime_error("standard output: cannot be written (what was printed is incomplete)");
}

}  // namespace tools
