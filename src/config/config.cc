#include "config/config.h"

#include <iterator>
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

// What a key's value is and what the run needs of it.
enum class Kind { Text, Number, List };

// One key of QUILLMAR.CFG: the setting it fills, whether the run needs it,
// and its lines in the configuration dump of the trace file.
struct Key {
  std::string_view key;  // the key with its "=", as the key list text holds it
  Kind kind = Kind::Text;
  std::string Settings::*text = nullptr;               // Kind::Text
  float Settings::*number = nullptr;                   // Kind::Number
  std::vector<std::string> Settings::*list = nullptr;  // Kind::List: one entry a line
  bool required = false;                               // the run stops when it is empty or 0
  int dump = 0;                                        // the place of its lines in the dump
  std::string_view label;                              // what its dump lines begin with
};

constexpr bool kRequired = true;
constexpr bool kOptional = false;

constexpr Key Text(std::string_view key, std::string Settings::*text, bool required, int dump,
                   std::string_view label) {
  return {key, Kind::Text, text, nullptr, nullptr, required, dump, label};
}

constexpr Key Number(std::string_view key, float Settings::*number, bool required, int dump,
                     std::string_view label) {
  return {key, Kind::Number, nullptr, number, nullptr, required, dump, label};
}

constexpr Key List(std::string_view key, std::vector<std::string> Settings::*list, int dump,
                   std::string_view label) {
  return {key, Kind::List, nullptr, nullptr, list, false, dump, label};
}

// In the order of the key list text, which is also the order in which missing
// settings are reported. The dump keeps the order of the DOS program's trace
// files: a text is dumped only when it is not empty (which only the optional
// pages can be at that point), a list gives one line an entry.
constexpr Key kKeys[] = {
    Text("BBS=", &Settings::BBS, kRequired, 0, "BBS Name:       "),
    Text("LOG=", &Settings::LOG, kRequired, 1, "Log file:       "),
    Number("MAX=", &Settings::MAX, kRequired, 4, "Max count:     "),
    Text("ANSI=", &Settings::ANSI, kRequired, 5, "ANSI Bulletin:  "),
    Text("ASCII=", &Settings::ASCII, kRequired, 6, "ASCII Bulletin: "),
    List("SUB=", &Settings::sub, 9, "sub$("),
    List("EXCL=", &Settings::excl, 10, "excl$("),
    Text("DIR=", &Settings::DIR, kRequired, 2, "BBS Dir:        "),
    Number("DAYS=", &Settings::DAYS, kOptional, 3, "Days:          "),
    Text("HTML=", &Settings::HTML, kOptional, 7, "HTML Bulletin:  "),
    Text("JSON=", &Settings::JSON, kOptional, 8, "JSON Bulletin:  "),
};

// "|BBS=|LOG=|...|JSON=": every key after a "|".
std::string KeyList() {
  std::string list;
  for (const Key& k : kKeys) list.append("|").append(k.key);
  return list;
}

// A line is valid when the text up to its first "=" is a key, in any case;
// a line without "=" gives the candidate "|", which the list holds.
bool IsValidLine(std::string_view line, std::string_view key_list) {
  if (line.empty() || line[0] == ';') return true;
  const long long p = Instr(line, "=");
  return Contains(key_list, "|" + Upper(Left(line, p)));
}

// Whether `line` begins with `key` in any case; `value` is what follows it.
bool Matches(std::string_view line, std::string_view key, std::string_view& value) {
  if (Upper(Left(line, static_cast<long long>(key.size()))) != key) return false;
  value = Mid(line, static_cast<long long>(key.size()) + 1);
  return true;
}

// Stores the value of the key the line begins with (no key begins another,
// so there is one at most); false when its list is full.
bool TakeValue(std::string_view line, Settings& cfg) {
  std::string_view v;
  for (const Key& k : kKeys) {
    if (!Matches(line, k.key, v)) continue;
    switch (k.kind) {
      case Kind::Text:
        cfg.*k.text = v;
        break;
      case Kind::Number:
        cfg.*k.number = ValSingle(v);
        break;
      case Kind::List:
        if ((cfg.*k.list).size() == kListEntries) return false;
        (cfg.*k.list).emplace_back(v);
        break;
    }
  }
  return true;
}

// Why a required setting (a text or a number) that was given cannot be used;
// empty when it can.
std::string_view Unusable(const Key& k, const Settings& cfg) {
  if (k.kind == Kind::Number) return cfg.*k.number == 0 ? " is 0 or not a number" : "";
  return (cfg.*k.text).empty() ? " is empty" : "";
}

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
  const std::string key_list = KeyList();
  bool seen[std::size(kKeys)] = {};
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
    if (!IsValidLine(line, key_list)) {
      PrintError(con, "Invalid line in QUILLMAR.CFG: " + std::string(line) + "!");
      return ConfigOutcome::InvalidLine;
    }
    if (!TakeValue(line, cfg)) {
      RefuseFile(con, {"More than 251 SUB= or EXCL= lines."});
      return ConfigOutcome::TooManyEntries;
    }
    std::string_view value;
    for (size_t k = 0; k < std::size(kKeys); ++k) seen[k] |= Matches(line, kKeys[k].key, value);
  } while (!Exhausted(reader));
  // Editors write UTF-8 today; the bulletins and the log are code page 437.
  // A file of code page 437 bytes is almost never well-formed UTF-8 by chance.
  if (marked || utf8) ToCodePage437(cfg);
  std::vector<std::string> details;
  for (size_t k = 0; k < std::size(kKeys); ++k) {
    if (!kKeys[k].required) continue;
    const std::string_view why = Unusable(kKeys[k], cfg);
    if (!why.empty())
      details.push_back(std::string(kKeys[k].key).append(seen[k] ? why : " is missing"));
  }
  if (details.empty()) return ConfigOutcome::Ok;
  RefuseFile(con, details);
  return ConfigOutcome::MissingSettings;
}

std::vector<std::string> SettingsDump(const Settings& cfg) {
  std::vector<std::string> lines;
  for (int place = 0; place < static_cast<int>(std::size(kKeys)); ++place) {
    for (const Key& k : kKeys) {
      if (k.dump != place) continue;
      switch (k.kind) {
        case Kind::Text:
          if (!(cfg.*k.text).empty()) lines.push_back(std::string(k.label) + cfg.*k.text);
          break;
        case Kind::Number:
          lines.push_back(std::string(k.label) + PrintedSingle(cfg.*k.number));
          break;
        case Kind::List: {
          const std::vector<std::string>& entries = cfg.*k.list;
          for (size_t i = 0; i < entries.size(); ++i)
            lines.push_back(std::string(k.label) + SingleText(static_cast<float>(i)) +
                            "): " + entries[i]);
          break;
        }
      }
    }
  }
  return lines;
}

}  // namespace quillmar
