#pragma once

#include <string>

#include "host/console.h"
#include "host/options.h"
#include "host/system.h"

namespace quillmar {

// What the run takes from its host, read once at the start.
struct RunInput {
  HostRequest request = HostRequest::Run;
  std::string config;   // the QUILLMAR.CFG that --config names, or empty to search
  std::string problem;  // what is wrong with the host options, or empty
  std::string tail;     // the command tail as typed
  std::string path;     // the PATH text, ";"-separated
  Date today;
};

// Exit statuses, so a batch file or cron can tell how the run ended.
enum ExitStatus { kExitOk = 0, kExitConfig = 1, kExitLog = 2, kExitFatal = 3 };

// The one line --version prints: this program's version and build, and the
// DOS version it replaces.
std::string VersionLine();

// The whole run, from the title to the completion line, or the version line
// or the usage text alone when the host options ask for them. Returns the exit
// status: 0 for a normal run or the usage text, 1 for a configuration
// problem, 2 for a failure once the log is opened, 3 for a failure before
// QUILLMAR.CFG is opened.
int Run(const RunInput& in, Console& con);

// The program: takes the standard streams, reads the host's input (the
// arguments `argv[1]` to `argv[argc - 1]`, PATH, the date, the console) and
// runs. Returns the exit status of Run; 3 when memory runs out before the run
// can begin.
int Main(int argc, char** argv);

}  // namespace quillmar
