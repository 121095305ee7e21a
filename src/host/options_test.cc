/*
 * Runs the option parser over tables of argument lists and compares the result with what each row
 * expects. One table covers the requests and the words left alone, the other --config in both
 * spellings. Both go through a helper that supplies the program name.
 */
#include "host/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillmar {
namespace {

// Puts a program name in front because parsing starts at argv[1]. The result holds its own
// strings, so it outlives the local argv.
HostOptions Take(const std::vector<const char*>& args) {
  std::vector<const char*> argv{"quillmar"};
  argv.insert(argv.end(), args.begin(), args.end());
  return TakeHostOptions(static_cast<int>(argv.size()), argv.data());
}

TEST(TakeHostOptions, TakesThemOutOfTheArguments) {
  const struct {
    std::vector<const char*> args;
    HostRequest request;
    std::vector<std::string> rest;
  } cases[] = {
      {{}, HostRequest::Run, {}},
      {{"/L", "/E=100"}, HostRequest::Run, {"/L", "/E=100"}},
      {{"--help"}, HostRequest::Help, {}},
      {{"-h"}, HostRequest::Help, {}},
      {{"-?"}, HostRequest::Help, {}},
      {{"/L", "--version", "/DEBUG"}, HostRequest::Version, {"/L", "/DEBUG"}},
      // The first one asked for counts.
      {{"--version", "--help"}, HostRequest::Version, {}},
      {{"-h", "--version"}, HostRequest::Help, {}},
      // Only these exact words: anything else is left for the DOS switches.
      {{"--HELP", "-H", "-help", "--versions", "-?x", "--CONFIG", "--configure"},
       HostRequest::Run,
       {"--HELP", "-H", "-help", "--versions", "-?x", "--CONFIG", "--configure"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.rest));
    const HostOptions opts = Take(c.args);
    EXPECT_EQ(opts.request, c.request);
    EXPECT_EQ(opts.rest, c.rest);
    // No row here names a file: "--configure" differs from "--config=" in its ninth character, so
    // it goes to rest.
    EXPECT_EQ(opts.config, "");
    EXPECT_EQ(opts.problem, "");
  }
}

TEST(TakeHostOptions, ConfigNamesAFile) {
  const struct {
    std::vector<const char*> args;
    std::string config, problem;
    std::vector<std::string> rest;
  } cases[] = {
      {{"--config", "WEEKLY.CFG", "/DAYS=7"}, "WEEKLY.CFG", "", {"/DAYS=7"}},
      {{"/L", "--config=C:\\BBS\\MONTHLY.CFG"}, "C:\\BBS\\MONTHLY.CFG", "", {"/L"}},
      // The word after --config is its file, whatever it looks like.
      {{"--config", "/L"}, "/L", "", {}},
      {{"--config", "a.cfg", "--config", "b.cfg"}, "b.cfg", "", {}},
      {{"--config"}, "", "--config needs the name of a file", {}},
      {{"--config", "a.cfg", "--config"}, "", "--config needs the name of a file", {}},
      {{"/L", "--config", ""}, "", "--config needs the name of a file", {"/L"}},
      {{"--config=", "/L"}, "", "--config needs the name of a file", {"/L"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.config + c.problem);
    const HostOptions opts = Take(c.args);
    // The last --config counts even when it has no name: after "a.cfg" a bare --config empties
    // config again and sets problem.
    EXPECT_EQ(opts.config, c.config);
    EXPECT_EQ(opts.problem, c.problem);
    // "--config=" has 9 characters, not 8, so it does not take the next word and "/L" stays in
    // rest.
    EXPECT_EQ(opts.rest, c.rest);
  }
}

}  // namespace
}  // namespace quillmar
