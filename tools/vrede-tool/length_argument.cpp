/*
 * Turns the text of a length option into a count above zero, or throws a UsageError that names the
 * option.
 */
#include <optional>
#include <stdexcept>

#include "host/time_argument.h"
#include "tools/vrede-tool/commands.h"

namespace tools {

platform::Counts length_argument(const std::string& option, const std::string& text) {
  bool too_long = false;
  const std::optional<platform::Counts> length = host::parse_time_argument(text, &too_long);
  // Tested first, so that an overlong length is answered with the limit, not with the accepted
  // forms.
  if (too_long) throw UsageError(option + " " + text + ": too long; the longest is " + host::longest_time_words());
  if (!length || *length == 0)
    throw UsageError(option + " " + text +
                             ": give a length above 0, in seconds (\"90\") or minutes and seconds (\"1:30\")");
  return *length;
}

}  // namespace tools
