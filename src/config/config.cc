#include "config/config.h"

#include <string_view>
#include <vector>

#include "host/files.h"
#include "text/cp437.h"
#include "text/cut.h"
#include "text/lines.h"
#include "text/number.h"
#include "text/search.h"

namespace quillmar {
namespace {

constexpr std::string_view kKeyList = "|BBS=|LOG=|MAX=|ANSI=|ASCII=|SUB=|EXCL=|DIR=|DAYS=|HTML=";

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
  if (Matches(line, "HTML=", v)) cfg.HTML = v;
  return true;
}

// A required setting: its key and whether its value is unusable.
struct Required {
  std::string_view key;
  bool (*unusable)(const Settings&);
  std::string_view why;  // what is wrong when the key was given
};

constexpr Required kRequired[] = {
    {"BBS=", [](const Settings& c) { return c.BBS.empty(); }, " is empty"},
    {"LOG=", [](const Settings& c) { return c.LOG.empty(); }, " is empty"},
    {"MAX=", [](const Settings& c) { return c.MAX == 0; }, " is 0 or not a number"},
    {"ANSI=", [](const Settings& c) { return c.ANSI.empty(); }, " is empty"},
    {"ASCII=", [](const Settings& c) { return c.ASCII.empty(); }, " is empty"},
    {"DIR=", [](const Settings& c) { return c.DIR.empty(); }, " is empty"},
};
constexpr size_t kRequiredCount = sizeof kRequired / sizeof kRequired[0];

// The message for a file that cannot be used, then one detail line each.
void RefuseFile(Console& con, const std::vector<std::string>& details) {
  PrintError(con, "There is an error in QUILLMAR.CFG!  Cannot continue.");
  for (const std::string& detail : details) PrintError(con, detail);
}

// The byte-order marks Windows editors write at the start of a text file.
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16Marks[] = {"\xFF\xFE", "\xFE\xFF"};

// The texts that meet the log's names and the callers' screens, from UTF-8
// into code page 437; the paths stay as written, as the system names files.
void ToCodePage437(Settings& cfg) {
  cfg.BBS = Utf8ToCp437(cfg.BBS);
  for (std::string& entry : cfg.sub) entry = Utf8ToCp437(entry);
  for (std::string& entry : cfg.excl) entry = Utf8ToCp437(entry);
}

}  // namespace

ConfigOutcome ReadConfig(const std::string& path, Settings& cfg, Console& con) {
  FileHandle file = OpenInput(path);
  LineReader reader;
  StartReading(reader, file.get(), path, 1 << 16);
  cfg.sub.clear();
  cfg.excl.clear();
  bool seen[kRequiredCount] = {};
  bool marked = false, utf8 = true;
  do {
    std::string_view line = ReadLine(reader);
    if (LineNumber(reader) == 1) {
      for (std::string_view mark : kUtf16Marks) {
        if (line.substr(0, 2) != mark) continue;
        RefuseFile(con, {path + " is UTF-16 text: save it as UTF-8 or ANSI (Notepad: Save As, "
                                "Encoding), or write it with Set-Content rather than >"});
        return ConfigOutcome::Utf16;
      }
      // Notepad's UTF-8 mark is no part of the first line.
      marked = line.substr(0, kUtf8Mark.size()) == kUtf8Mark;
      if (marked) line.remove_prefix(kUtf8Mark.size());
    }
    utf8 = utf8 && IsUtf8(line);
    if (!IsValidLine(line)) {
      PrintError(con, "Invalid line in QUILLMAR.CFG: " + std::string(line) + "!");
      return ConfigOutcome::InvalidLine;
    }
    if (!TakeValue(line, cfg)) {
      RefuseFile(con, {"More than 251 SUB= or EXCL= lines."});
      return ConfigOutcome::TooManyEntries;
    }
    std::string_view value;
    for (size_t k = 0; k < kRequiredCount; ++k) seen[k] |= Matches(line, kRequired[k].key, value);
  } while (!Exhausted(reader));
  // Editors write UTF-8 today; the bulletins and the log are code page 437.
  // A file of code page 437 bytes is almost never well-formed UTF-8 by chance.
  if (marked || utf8) ToCodePage437(cfg);
  std::vector<std::string> details;
  for (size_t k = 0; k < kRequiredCount; ++k) {
    const Required& r = kRequired[k];
    if (r.unusable(cfg))
      details.push_back(std::string(r.key).append(seen[k] ? r.why : " is missing"));
  }
  if (details.empty()) return ConfigOutcome::Ok;
  RefuseFile(con, details);
  return ConfigOutcome::MissingSettings;
}

}  // namespace quillmar
