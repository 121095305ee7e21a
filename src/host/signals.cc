#include "host/signals.h"

#include <csignal>
#include <string>

namespace quillmar {
namespace {

std::string SignalName(int signal) {
  switch (signal) {
    case SIGTERM:
      return "SIGTERM";
    case SIGINT:
      return "SIGINT";
#ifdef SIGHUP
    case SIGHUP:
      return "SIGHUP";
#endif
  }
  return "signal " + std::to_string(signal);
}

}  // namespace

std::unique_lock<std::mutex> StopRun(ReplacementSet& set, Console& con, int signal) {
  std::unique_lock<std::mutex> hold(set.lock);
  if (set.committed) {
    hold.unlock();
    return hold;
  }
  // The files stay open: the run's own thread may be writing one.
  RemoveTemporaryNames(set);
  PrintError(con, "Stopped by " + SignalName(signal) + ": the earlier bulletins are kept.");
  return hold;
}

}  // namespace quillmar
