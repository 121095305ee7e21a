#include "config/config.h"

#include <string_view>

#include "host/files.h"
#include "text/cut.h"
#include "text/lines.h"
#include "text/number.h"
#include "text/search.h"

namespace quillmar {
namespace {

constexpr std::string_view kKeyList = "|BBS=|LOG=|MAX=|ANSI=|ASCII=|SUB=|EXCL=|DIR=|DAYS=";

// A line is valid when the text up to its first "=" is a key, in any case;
// a line without "=" gives the candidate "|", which the list holds.
bool IsValidLine(std::string_view line) {
  if (line.empty() || line[0] == ';') return true;
  const long long p = Instr(line, "=");
  return Contains(kKeyList, "|" + Upper(Left(line, p)));
}

// Whether `line` begins with `key` in any case; `value` is what follows it.
bool Matches(std::string_view line, std::string_view key, std::string_view& value) {
  if (Upper(Left(line, static_cast<long long>(key.size()))) != key) return false;
  value = Mid(line, static_cast<long long>(key.size()) + 1);
  return true;
}

// Stores the value of every key the line begins with; false when a list is full.
bool TakeValue(std::string_view line, Settings& cfg) {
  std::string_view v;
  if (Matches(line, "BBS=", v)) cfg.BBS = v;
  if (Matches(line, "LOG=", v)) cfg.LOG = v;
  if (Matches(line, "MAX=", v)) cfg.MAX = ValSingle(v);
  if (Matches(line, "ANSI=", v)) cfg.ANSI = v;
  if (Matches(line, "ASCII=", v)) cfg.ASCII = v;
  if (Matches(line, "SUB=", v)) {
    if (cfg.sub.size() == kListEntries) return false;
    cfg.sub.emplace_back(v);
  }
  if (Matches(line, "EXCL=", v)) {
    if (cfg.excl.size() == kListEntries) return false;
    cfg.excl.emplace_back(v);
  }
  if (Matches(line, "DIR=", v)) cfg.DIR = v;
  if (Matches(line, "DAYS=", v)) cfg.DAYS = ValSingle(v);
  return true;
}

}  // namespace

ConfigOutcome ReadConfig(const std::string& path, Settings& cfg, Console& con) {
  FileHandle file = OpenInput(path);
  LineReader reader;
  StartReading(reader, file.get(), path, 1 << 16);
  cfg.sub.clear();
  cfg.excl.clear();
  do {
    const std::string_view line = ReadLine(reader);
    if (!IsValidLine(line)) {
      PrintError(con, "Invalid line in QUILLMAR.CFG: " + std::string(line) + "!");
      return ConfigOutcome::InvalidLine;
    }
    if (!TakeValue(line, cfg)) {
      PrintError(con, "There is an error in QUILLMAR.CFG!  Cannot continue.");
      PrintError(con, "More than 251 SUB= or EXCL= lines.");
      return ConfigOutcome::TooManyEntries;
    }
  } while (!Exhausted(reader));
  if (cfg.BBS.empty() || cfg.DIR.empty() || cfg.LOG.empty() || cfg.MAX == 0 || cfg.ANSI.empty() ||
      cfg.ASCII.empty()) {
    PrintError(con, "There is an error in QUILLMAR.CFG!  Cannot continue.");
    return ConfigOutcome::MissingSettings;
  }
  return ConfigOutcome::Ok;
}

}  // namespace quillmar
