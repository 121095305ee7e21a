#pragma once

#include <string>

#include "host/console.h"
#include "host/system.h"

namespace quillmar {

// What the run takes from its host, read once at the start.
struct RunInput {
  std::string tail;  // the command tail, upper case
  std::string path;  // the PATH text, ";"-separated
  Date today;
};

// Exit statuses, so a batch file or cron can tell how the run ended.
enum ExitStatus { kExitOk = 0, kExitConfig = 1, kExitLog = 2, kExitFatal = 3 };

// The whole run, from the title to the completion line. Returns the exit
// status: 0 for a normal run or the usage text, 1 for a configuration
// problem, 2 for a failure once the log is opened, 3 for a failure before
// QUILLMAR.CFG is opened.
int Run(const RunInput& in, Console& con);

}  // namespace quillmar
