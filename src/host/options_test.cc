/*
 * Checks how TakeHostOptions divides a command line between the host and the DOS switches. Take
 * puts a program name before a row's words and makes the call; each of the three tests runs a
 * table of rows through it and compares fields of the result. The tables cover in turn the
 * request, the file of --config, and the wording of problems. No state passes between rows, so
 * their order does not matter.
 */
#include "host/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillmar {
namespace {

HostOptions Take(const std::vector<const char*>& args) {
  // TakeHostOptions reads from argv[1] on, so the name only fills argv[0] and a row without words
  // gives an argc of 1. Unlike main's, this array ends without a null pointer: argc alone bounds
  // it.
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
      {{"-V"}, HostRequest::Version, {}},
      // A single "-" word that is no option is left for the DOS switches.
      {{"-H", "-help", "-?x", "-v", "-", "/--config"},
       HostRequest::Run,
       {"-H", "-help", "-?x", "-v", "-", "/--config"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.rest));
    const HostOptions opts = Take(c.args);
    EXPECT_EQ(opts.request, c.request);
    EXPECT_EQ(opts.rest, c.rest);
    // No row here holds --config or an unknown word of two dashes; "/--config" begins with a slash
    // and stays an ordinary argument.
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
    // Each row expects either a file or a problem, so the two joined give whichever is set.
    SCOPED_TRACE(c.config + c.problem);
    const HostOptions opts = Take(c.args);
    EXPECT_EQ(opts.config, c.config);
    EXPECT_EQ(opts.problem, c.problem);
    EXPECT_EQ(opts.rest, c.rest);
  }
}

// A refused word is quoted whole, with anything after its "=", and takes no file with it: the path
// after "--confg" stays in `rest`.
TEST(TakeHostOptions, RefusesEveryOtherWordOfTwoDashes) {
  const struct {
    std::vector<const char*> args;
    std::string problem;
  } cases[] = {
      // One or two slips from an option name it.
      {{"--confg", "cfg/MONTHLY.CFG"}, "--confg is not an option (did you mean --config?)"},
      {{"--confg=/home/sysop/WEEKLY.CFG"},
       "--confg=/home/sysop/WEEKLY.CFG is not an option (did you mean --config?)"},
      {{"--hlep"}, "--hlep is not an option (did you mean --help?)"},
      {{"--HELP"}, "--HELP is not an option (did you mean --help?)"},
      {{"--versions"}, "--versions is not an option (did you mean --version?)"},
      {{"--CONFIG", "a.cfg"}, "--CONFIG is not an option (did you mean --config?)"},
      // So does the beginning of one.
      {{"--vers"}, "--vers is not an option (did you mean --version?)"},
      {{"--configure"}, "--configure is not an option (did you mean --config?)"},
      // Others are told what there is.
      {{"--quiet"},
       "--quiet is not an option (the options are --config FILE, --help and --version)"},
      {{"--"}, "-- is not an option (the options are --config FILE, --help and --version)"},
      {{"---"}, "--- is not an option (the options are --config FILE, --help and --version)"},
      // The first problem is the one told; --help does not hide it.
      {{"--help", "--quiet", "--confg"},
       "--quiet is not an option (the options are --config FILE, --help and --version)"},
      {{"--config=", "--bogus"}, "--config needs the name of a file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.problem);
    const HostOptions opts = Take(c.args);
    // Only `problem` is compared, so the row with --help leaves open what `request` holds beside a
    // problem.
    EXPECT_EQ(opts.problem, c.problem);
  }
  // Once refused, no word of two dashes reaches the DOS switches.
  EXPECT_EQ(Take({"--confg", "/home/sysop/WEEKLY.CFG"}).rest,
            std::vector<std::string>{"/home/sysop/WEEKLY.CFG"});
}

}  // namespace
}  // namespace quillmar
