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

}  // namespace tools
