// scripts/install-deps in its two sets, run against stand-ins for dpkg-query
// (nothing installed), sudo and apt-get (which only write down what they are
// asked for) and npm: what each set would install.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/temp_folder.h"
#include "tests/support/tool_process.h"

namespace fs = std::filesystem;

namespace {

class InstallDeps : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(bin_);
    stand_in("dpkg-query", "exit 1");  // no package is installed
    stand_in("apt-get", "echo \"apt-get $* \" >> '" + log_.string() + "'");
    stand_in("sudo", "\"$@\"");
    stand_in("id", "echo 0");
    stand_in("npm", "echo \"npm $*\" >> '" + log_.string() + "'");
    stand_in("node", "true");
    // The script as it is in the source tree, beside a lock file of the
    // browser tests' packages with none installed.
    const fs::path source = VREDE_SOURCE_TREE;
    fs::create_directories(folder_.path() / "scripts");
    fs::create_directories(folder_.path() / "tests/web");
    fs::copy_file(source / "scripts/install-deps", script_);
    // The real songs' fetch, which the whole set runs, only writes down
    // that it ran.
    std::ofstream(folder_.path() / "scripts/real-songs") << "#!/bin/sh\necho real-songs >> '" << log_.string() << "'\n";
    fs::permissions(folder_.path() / "scripts/real-songs", fs::perms::owner_all);
    std::ofstream(folder_.path() / "tests/web/package-lock.json") << "{}\n";
  }
  void stand_in(const std::string& name, const std::string& body) {
    const fs::path path = bin_ / name;
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(path, fs::perms::owner_all);
  }
  // The script's exit status, and what it asked apt-get and npm for.
  tool_process::CommandRun run(const std::string& arguments) {
    const auto r = tool_process::run_shell("PATH='" + bin_.string() + ":/usr/bin:/bin' bash '" + script_.string() + "' " +
                                           arguments + " >/dev/null 2>&1");
    return {tool_process::file_bytes(log_), r.status};
  }
  const test_support::TempFolder folder_{"vrede-install-deps"};
  const fs::path bin_ = folder_.path() / "bin";
  const fs::path log_ = folder_.path() / "asked";
  const fs::path script_ = folder_.path() / "scripts/install-deps";
};

// Running needs no emscripten, browser, clang or node; the whole set has them
// all, and the browser tests' npm packages.
TEST_F(InstallDeps, RunSetLeavesOutWhatOnlyTestsNeed) {
  const auto run_set = run("run");
  ASSERT_EQ(run_set.status, 0) << run_set.out;
  for (const char* needed : {" cmake ", " libsdl2-dev ", " libsndfile1-dev ", " console-setup-linux ", " help2man "})
    EXPECT_NE(run_set.out.find(needed), std::string::npos) << needed << " missing from: " << run_set.out;
  for (const char* left_out : {" emscripten ", " chromium ", "clang", " nodejs ", "npm", " xvfb ", " sox ", "real-songs"})
    EXPECT_EQ(run_set.out.find(left_out), std::string::npos) << left_out << " in: " << run_set.out;

  fs::remove(log_);
  const auto whole = run("");
  ASSERT_EQ(whole.status, 0) << whole.out;
  for (const char* needed : {" cmake ", " emscripten", " chromium", " clang-14 ", " xvfb ", " sox ", "npm ci", "real-songs"})
    EXPECT_NE(whole.out.find(needed), std::string::npos) << needed << " missing from: " << whole.out;

  EXPECT_EQ(run("everything").status, 2);
}

// make run asks for the run set and nothing more; make test for the whole.
TEST_F(InstallDeps, MakeRunAsksForTheRunSetAlone) {
  const std::string make = "make --no-print-directory -n -C '" VREDE_SOURCE_TREE "' BUILD='" + (folder_.path() / "build").string() + "' ";
  const auto run_steps = tool_process::run_shell(make + "run 2>&1");
  ASSERT_EQ(run_steps.status, 0) << run_steps.out;
  EXPECT_EQ(run_steps.out.rfind("scripts/install-deps run\n", 0), 0u) << run_steps.out;
  EXPECT_EQ(run_steps.out.find("scripts/install-deps\n"), std::string::npos) << run_steps.out;
  const auto test_steps = tool_process::run_shell(make + "test 2>&1");
  EXPECT_EQ(test_steps.out.rfind("scripts/install-deps\n", 0), 0u) << test_steps.out;
}

}  // namespace
