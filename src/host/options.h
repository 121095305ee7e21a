#pragma once

#include <string>
#include <vector>

namespace quillmar {

// What the command line asks of this host beside the DOS switches.
enum class HostRequest { Run, Help, Version };

// The host options, taken out of the arguments before the DOS command tail is
// formed, and the arguments left for it.
struct HostOptions {
  HostRequest request = HostRequest::Run;  // the first of --help, -h, -?, --version, -V
  std::string config;                      // --config FILE (the last one), or empty
  std::string problem;                     // the first thing wrong with them, or empty
  std::vector<std::string> rest;           // every other argument, in order
};

// Takes --help, -h, -?, --version, -V and --config FILE (or --config=FILE)
// out of the program's arguments `argv[1]` to `argv[argc - 1]`. A --config
// without a file name, and any other word that begins with "--" ("--" alone
// included), are told in `problem`, the first of them only.
HostOptions TakeHostOptions(int argc, const char* const* argv);

}  // namespace quillmar
