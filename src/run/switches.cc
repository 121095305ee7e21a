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

// The switches that take a value, and how many of its characters are read.
constexpr std::string_view kValueKeys[] = {"/E=", "/DAYS="};
constexpr long long kValueLength = 3;

// Where, from 1, the value after the first `key` of `tail` begins; 0 when
// there is no `key`.
long long ValueAt(std::string_view tail, std::string_view key) {
  const long long at = Instr(tail, key);
  return at == 0 ? 0 : at + static_cast<long long>(key.size());
}

// The number in the three characters after the first `key` of `tail`.
float ValueAfter(std::string_view tail, std::string_view key) {
  return ValSingle(Mid(tail, ValueAt(tail, key), kValueLength));
}

// The warning for the part of `tail` from position `at` (from 1) of `size`
// characters, shown as `shown`; empty when a switch reads it.
std::string PartWarning(std::string_view tail, long long at, long long size,
                        std::string_view shown) {
  const std::string_view part = Mid(tail, at, size);
  for (std::string_view key : kValueKeys) {
    if (Left(part, static_cast<long long>(key.size())) != key) continue;
    const long long value = ValueAt(tail, key);
    if (value != at + static_cast<long long>(key.size()))
      return std::string(shown) + " is not read: the first " + std::string(key) + " counts";
    if (size - static_cast<long long>(key.size()) <= kValueLength) return "";
    const std::string read = SingleText(ValueAfter(tail, key));
    return std::string(shown) + " is read as " + read.substr(read[0] == ' ' ? 1 : 0);
  }
  for (std::string_view key : {"/DEBUG", "/L"})
    if (Left(part, static_cast<long long>(key.size())) == key) return "";
  // Characters a value takes, blanks and all, are read whatever they look like.
  for (std::string_view key : kValueKeys) {
    const long long value = ValueAt(tail, key);
    if (value != 0 && at < value + kValueLength && value < at + size) return "";
  }
  return std::string(shown) + " is not a switch: ignored";
}

}  // namespace

void PrintUsage(Console& con) {
  for (const char* line : kUsage) PrintLine(con, line);
}

std::vector<std::string> SwitchWarnings(std::string_view typed) {
  const std::string tail = Upper(typed);
  std::vector<std::string> warnings;
  for (size_t start = 0; start < tail.size();) {
    if (tail[start] == ' ') {
      ++start;
      continue;
    }
    size_t end = start + 1;
    while (end < tail.size() && tail[end] != ' ' && tail[end] != '/') ++end;
    std::string warning =
        PartWarning(tail, static_cast<long long>(start) + 1, static_cast<long long>(end - start),
                    typed.substr(start, end - start));
    if (!warning.empty()) warnings.push_back(std::move(warning));
    start = end;
  }
  return warnings;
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
