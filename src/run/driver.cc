#include "run/driver.h"

#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "bulletin/bulletin.h"
#include "calendar/window.h"
#include "config/config.h"
#include "config/find.h"
#include "config/log_names.h"
#include "doors/rank.h"
#include "host/current_folder.h"
#include "host/files.h"
#include "host/replace.h"
#include "host/signals.h"
#include "log/scan.h"
#include "run/dump.h"
#include "run/help.h"
#include "run/overlap.h"
#include "run/switches.h"
#include "run/version_text.h"
#include "text/cut.h"
#include "text/failure.h"

namespace quillmar {
namespace {

// Which message a failure gets: the region the run is in when it fails.
enum class Region { None, Config, Log };

// Everything a run holds, owned here and handed to each phase.
struct RunState {
  Switches sw;
  Calendar cal;
  Settings cfg;
  Trace trace;
  Doors doors;
  LogDates dates;
  ReplacementSet bulletins;
  Region region = Region::None;
  bool named = false;      // QUILLMAR.CFG is the file --config names
  bool elsewhere = false;  // QUILLMAR.CFG was not taken from the current folder
};

// What was searched for a QUILLMAR.CFG found nowhere, and the way round it.
std::string NotFoundDetail(const std::string& path) {
  const size_t entries = PathFolders(path).size();
  const std::string where = entries == 0 ? "the current folder only (PATH is empty)"
                                         : "the current folder and " + std::to_string(entries) +
                                               (entries == 1 ? " PATH entry" : " PATH entries");
  return "Looked in " + where + "; name the file with --config FILE";
}

// A sysop who asks for an exclusion level is told when there is no user file
// to take the levels from: every caller then has level 1.
void WarnOfMissingUsers(const Settings& cfg, const Switches& sw, Console& con) {
  if (sw.level <= 0) return;
  const std::string folder = cfg.DIR + "\\MWORK";
  FolderNames names;
  if (ProbeFile(folder + "\\USERS.DAT", names) != kDosFileNotFound) return;
  PrintError(con,
             "USERS.DAT not found in " + folder +
                 (sw.level > 1 ? ": no caller is excluded" : ": every caller is excluded"),
             kGrey);
}

// Where a relative path that failed was taken from, for a QUILLMAR.CFG read
// from another folder; empty when that says nothing new.
std::string FolderDetail(const RunState& st, const Failure& f) {
  if (!st.elsewhere || f.file.empty() || !IsRelativePath(f.file)) return "";
  const std::string here = CurrentFolder();
  return f.file + " is taken from the current folder" + (here.empty() ? "" : ", " + here);
}

void Title(Console& con) {
  PrintLine(con, "QUILLMAR v1.4 - TriBBS bulletin generator for Top Door rankings", kCyan);
  PrintLine(con, "");
}

void Completed(Console& con) { PrintLine(con, "QUILLMAR Completed."); }

// Refuses a configuration for the reasons in `lines`, if any.
bool Refused(const std::vector<std::string>& lines, Console& con) {
  if (lines.empty()) return false;
  PrintError(con, "There is an error in QUILLMAR.CFG!  Cannot continue.");
  for (const std::string& line : lines) PrintError(con, line);
  return true;
}

// Steps 5 to 15, for a run that did not ask for help.
int Steps(const RunInput& in, RunState& st, Console& con) {
  // A file named by --config is read as named, without a search.
  const std::string full =
      in.config.empty() ? FindFile("QUILLMAR.CFG", in.path) + "QUILLMAR.CFG" : in.config;
  if (in.config.empty() && Left(full, 5) == "ERROR") {
    PrintError(con, "Cannot find QUILLMAR.CFG in current directory or PATH!");
    PrintError(con, NotFoundDetail(in.path));
    Completed(con);
    return kExitConfig;
  }
  // Paths inside a file read from elsewhere are still the current folder's.
  st.elsewhere = !in.config.empty() || full != "QUILLMAR.CFG";
  st.named = !in.config.empty();
  st.region = Region::Config;
  st.cfg.DAYS = st.sw.days;
  if (ReadConfig(full, st.cfg, con) != ConfigOutcome::Ok) return kExitConfig;
  // Before anything is written: an output over an input or another output
  // would destroy what the run reads or writes.
  if (Refused(OverlappingFiles(st.cfg, full, st.sw.debug), con)) return kExitConfig;
  if (st.sw.debug) OpenTrace(st.trace, st.cfg);
  ReportWindow(st.cal, in.today, st.cfg.DAYS, st.trace);
  // A LOG= pattern that names no log fails as a log that cannot be opened.
  st.region = Region::Log;
  const std::vector<LogName> logs = FindLogs(st.cfg.LOG, st.trace.file.file.get());
  // A pattern may match a bulletin, which the run would read and replace.
  if (IsLogPattern(st.cfg.LOG) && Refused(OutputsAmongLogs(st.cfg, logs), con)) {
    AbandonTrace(st.trace);
    return kExitConfig;
  }
  ScanLog(st.cfg, st.sw, st.cal, logs, st.doors, st.dates, st.trace, con);
  WarnOfMissingUsers(st.cfg, st.sw, con);
  RankDoors(st.doors);
  WriteBulletins(st.cfg, st.sw, st.cal, st.dates, st.doors, st.trace, st.bulletins, con);
  if (st.sw.debug) {
    DumpDoors(st.doors, st.trace);
    CloseTrace(st.trace);
  }
  // Last of all, so that every failure leaves the earlier bulletins.
  CommitReplacements(st.bulletins, con);
  Completed(con);
  return kExitOk;
}

// The fatal report of a failure before QUILLMAR.CFG is opened.
int Fatal(const Failure& f, Console& con) {
  PrintError(con, "Fatal error: " + Describe(f));
  return kExitFatal;
}

// The fatal-failure handler: the message of the region in force, what really
// failed, and the exit status of that region.
int Failed(RunState& st, const Failure& f, Console& con) {
  AbandonTrace(st.trace);
  switch (st.region) {
    case Region::Config:
      PrintError(con, "Could not locate QUILLMAR.CFG file!");
      // A file named by --config was not looked for.
      if (!st.named) PrintError(con, "Must be in the current directory.", kWhite);
      PrintError(con, Describe(f));
      if (const std::string where = FolderDetail(st, f); !where.empty()) PrintError(con, where);
      Completed(con);
      return kExitConfig;
    case Region::Log:
      PrintError(con, "Could not locate " + st.cfg.LOG + "!");
      PrintError(con, Describe(f));
      if (const std::string where = FolderDetail(st, f); !where.empty()) PrintError(con, where);
      Completed(con);
      return kExitLog;
    case Region::None:
      break;
  }
  return Fatal(f, con);
}

// Steps 1 to 15: the title, the switches, the month table and the watch of
// the stop signals, then the rest; `st` is made on the way.
int Begin(const RunInput& in, std::unique_ptr<RunState>& st, SignalWatch& watch, Console& con) {
  // A mistyped option is refused whatever else was asked, before any file
  // is looked at.
  if (!in.problem.empty()) {
    Title(con);
    PrintError(con, in.problem);
    return kExitConfig;
  }
  if (in.request == HostRequest::Version) {
    PrintLine(con, VersionLine());
    return kExitOk;
  }
  Title(con);
  if (in.request == HostRequest::Help) {
    PrintHelp(con);
    return kExitOk;
  }
  // On the heap: the door table alone would take most of a small stack.
  st = std::make_unique<RunState>();
  if (!ReadSwitches(Upper(in.tail), st->sw, con)) return kExitOk;
  // Warnings only: batch files that work keep working.
  for (const std::string& warning : SwitchWarnings(in.tail)) PrintError(con, warning, kGrey);
  LoadMonthTable(st->cal);
  WatchSignals(watch, st->bulletins, con);
  return Steps(in, *st, con);
}

}  // namespace

std::string VersionLine() {
  return "quillmar " QUILLMAR_VERSION " (" QUILLMAR_BUILD "), replacing QUILLMAR v1.4 for MS-DOS";
}

int Run(const RunInput& in, Console& con) {
  // The watch starts before any other thread, each of which leaves the stop
  // signals to it, and ends before the run state it cleans up.
  std::unique_ptr<RunState> st;
  SignalWatch watch;
  int status;
  try {
    status = Begin(in, st, watch, con);
  } catch (const Failure& f) {
    status = st ? Failed(*st, f, con) : Fatal(f, con);
  } catch (const std::bad_alloc&) {
    // A line too long for memory ends the run like any other failure.
    const Failure f{"", "", "Out of memory", 0};
    status = st ? Failed(*st, f, con) : Fatal(f, con);
  }
  // Removed while the watch still stands: once it has gone, a stop signal
  // would end the process before the set's own clean-up.
  if (st) {
    std::lock_guard<std::mutex> hold(st->bulletins.lock);
    DiscardReplacements(st->bulletins);
  }
  return status;
}

int Main(int argc, char** argv) {
  TakeStandardStreams();
  EndAbortsAsFatal();
  PrepareConsole();
  const bool colours = ColoursWanted(std::getenv("NO_COLOR"), std::getenv("TERM"));
  Console con{{stdout, colours && ShowsColours(stdout)}, {stderr, colours && ShowsColours(stderr)}};
  try {
    const HostOptions opts = TakeHostOptions(argc, argv);
    const RunInput in{opts.request,
                      opts.config,
                      opts.problem,
                      CommandTail(opts.rest),
                      PathText(std::getenv("PATH")),
                      Today()};
    return Run(in, con);
  } catch (const std::bad_alloc&) {
    return Fatal(Failure{"", "", "Out of memory", 0}, con);
  }
}

}  // namespace quillmar
