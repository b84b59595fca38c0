/*
 * Refuses an output name that lacks the extension; `kind` is a possessive, as in "a PNG
 * picture's".
 */
#include <stdexcept>

#include "host/file_name.h"
#include "tools/vrede-tool/commands.h"

namespace tools {

void check_output_name(const std::string& output, const char* extension, const char* kind) {
  if (!host::has_extension(output, extension))
    throw UsageError(output + ": " + kind + " name must end in " + extension);
}

}  // namespace tools
