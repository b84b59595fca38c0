#pragma once
// Subcommands of vrede-tool register themselves: each command file defines
// one static ToolCommand, whose `setup` adds the subcommand's options and
// its callback, and main() collects them all.
//
//   tools::ToolCommand my_command("name", "One line of help", [](CLI::App& app) {
//     auto o = std::make_shared<Options>();
//     app.add_option("FILE", o->file, "What it is")->required();
//     app.callback([o] { run(*o); });
//   });
//
// A callback reports a failure by throwing (std::runtime_error with a message
// that names the file and what is wrong); main() prints it and exits with 1.
#include <CLI/CLI.hpp>

#include <functional>
#include <string>
#include <vector>

#include "platform/clock.h"

namespace tools {

struct ToolCommand {
  ToolCommand(const char* name, const char* help, std::function<void(CLI::App&)> setup);
};

struct RegisteredCommand {
  std::string name;
  std::string help;
  std::function<void(CLI::App&)> setup;
};

// Every command registered so far, in registration order.
std::vector<RegisteredCommand>& registered_commands();

// Checks a count option: a whole number of 1 or more. (An unsigned option
// would otherwise take "-1" as its largest value.)
inline CLI::Validator count_of_one_or_more() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        const bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
        if (digits && text.find_first_not_of('0') != std::string::npos) return {};
        return "give a whole number of 1 or more, not " + text;
      },
      "");
}

// The emulated length that `text`, given with `option`, asks for: seconds
// ("90", "12.5") or minutes and seconds ("1:30"), above 0. Throws a message
// naming the option otherwise.
platform::Counts length_argument(const std::string& option, const std::string& text);

// Flushes standard output; throws when anything written to it was lost (a
// full disk, a closed pipe), so that a lost listing does not end with 0.
void finish_standard_output();

}  // namespace tools
