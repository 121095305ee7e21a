#include "host/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillmar {
namespace {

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
      {{"--HELP", "-H", "-help", "--versions", "-?x"},
       HostRequest::Run,
       {"--HELP", "-H", "-help", "--versions", "-?x"}},
  };
  for (const auto& c : cases) {
    std::vector<const char*> argv{"quillmar"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(testing::PrintToString(c.rest));
    const HostOptions opts = TakeHostOptions(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(opts.request, c.request);
    EXPECT_EQ(opts.rest, c.rest);
  }
}

}  // namespace
}  // namespace quillmar
