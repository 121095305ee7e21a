#include "run/switches.h"

#include "text/cut.h"
#include "text/number.h"
#include "text/search.h"

namespace quillmar {
namespace {

constexpr const char* kUsage[] = {
    "Usage:  QUILLMAR [/L] [/E=nnn] [/?] [/HELP]",
    "Where:  /L          Include local logons",
    "        /E=nnn      Exclude at or above security level nnn",
    "        /DAYS=n     Include only the last 'n' days",
    "        /?, /HELP   This message",
    "",
};

// The number in the three characters after the first `key` of `tail`.
float ValueAfter(const std::string& tail, std::string_view key) {
  return ValSingle(Mid(tail, Instr(tail, key) + static_cast<long long>(key.size()), 3));
}

}  // namespace

void PrintUsage(Console& con) {
  for (const char* line : kUsage) PrintLine(con, line);
}

bool ReadSwitches(const std::string& tail, Switches& sw, Console& con) {
  if (Contains(tail, "/H") || Contains(tail, "/?")) {
    PrintUsage(con);
    return false;
  }
  sw.debug = Contains(tail, "/DEBUG");
  sw.local = Contains(tail, "/L");
  if (sw.local) PrintLine(con, "Including LOCAL logons...");
  if (Contains(tail, "/E=")) {
    sw.level = ValueAfter(tail, "/E=");
    PrintLine(con, "Excluding at or above security level" + SingleText(sw.level) + "...");
  }
  if (Contains(tail, "/DAYS=")) sw.days = ValueAfter(tail, "/DAYS=");
  return true;
}

}  // namespace quillmar
