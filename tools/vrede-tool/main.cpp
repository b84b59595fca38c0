// vrede-tool: the command-line tools around the show's files. Each
// subcommand lives in its own file and registers itself (command.h).
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

#include "host/stop_signal.h"
#include "host/time_argument.h"
#include "vrede_version.h"
#include "tools/vrede-tool/command.h"

namespace tools {

std::vector<RegisteredCommand>& registered_commands() {
  // Built on first use, so that command files' static objects may register
  // in any order of initialisation.
  static std::vector<RegisteredCommand> commands;
  return commands;
}

ToolCommand::ToolCommand(const char* name, const char* help, std::function<void(CLI::App&)> setup) {
  registered_commands().push_back({name, help, std::move(setup)});
}

platform::Counts length_argument(const std::string& option, const std::string& text) {
  const std::optional<platform::Counts> length = host::parse_time_argument(text);
  if (!length || *length == 0)
    throw std::runtime_error(option + " " + text +
                             ": give a length above 0, in seconds (\"90\") or minutes and seconds (\"1:30\")");
  return *length;
}

void finish_standard_output() {
  if (std::fflush(stdout) != 0 || std::ferror(stdout))
    throw std::runtime_error("standard output: cannot be written (what was printed is incomplete)");
}

}  // namespace tools

namespace {
constexpr int kInterrupted = 130;
}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "vrede-tool: tools for the show's files, the MXM music module and the 256-colour PCX pictures.\n"
      "Pick one command; `vrede-tool COMMAND --help` tells what it takes."};
  app.require_subcommand(1);
  app.set_version_flag("--version", "vrede-tool " VREDE_VERSION, "Print the version and end");

  std::vector<tools::RegisteredCommand> commands = tools::registered_commands();
  std::sort(commands.begin(), commands.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  for (const auto& command : commands) command.setup(*app.add_subcommand(command.name, command.help));

  // A first word that names no command: say so, rather than that a command is
  // missing.
  if (argc > 1 && argv[1][0] != '-' &&
      std::none_of(commands.begin(), commands.end(), [&](const auto& c) { return c.name == argv[1]; })) {
    std::string names;
    for (const auto& command : commands) names += (names.empty() ? "" : ", ") + command.name;
    std::fprintf(stderr, "vrede-tool: no command '%s'; the commands are %s (vrede-tool --help tells more)\n",
                 argv[1], names.c_str());
    return 1;
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // --help and --version end here with status 0; a wrong command line
    // gets the parser's message, under the program's name, and status 1.
    if (e.get_exit_code() == 0) return app.exit(e);
    std::fprintf(stderr, "vrede-tool: %s\nRun 'vrede-tool --help' for the commands, 'vrede-tool COMMAND --help' for one.\n",
                 e.what());
    return 1;
  } catch (const std::exception& e) {
    // A command stopped by Ctrl+C or a kill has cleaned up and says so; it
    // ends as an interrupted program does.
    if (host::stop_signal_received()) {
      std::fprintf(stderr, "vrede-tool: interrupted; %s\n", e.what());
      return kInterrupted;
    }
    std::fprintf(stderr, "vrede-tool: %s\n", e.what());
    return 1;
  }
  return 0;
}
