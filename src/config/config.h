#pragma once

#include <string>
#include <vector>

#include "config/settings.h"
#include "host/console.h"

namespace quillmar {

enum class ConfigOutcome { Ok, InvalidLine, MissingSettings, TooManyEntries, Utf16 };

// Reads QUILLMAR.CFG at `path` into `cfg`, whose DAYS holds the switch's day
// count on entry. A UTF-8 byte-order mark at its start is skipped; a file
// that begins with one, or whose bytes above 7Fh all form UTF-8, has its BBS=,
// SUB= and EXCL= values turned into code page 437. An invalid
// line, missing or unusable settings (one detail line each), more than 251
// SUB= or EXCL= lines and a UTF-16 file are reported on the console and
// returned; a file that cannot be opened or read, an empty one included,
// fails.
ConfigOutcome ReadConfig(const std::string& path, Settings& cfg, Console& con);

// The lines of the configuration dump that opens the trace file: each setting
// with its label, a text setting only when it is not empty, one line per
// `sub` and `excl` entry. Never fails.
std::vector<std::string> SettingsDump(const Settings& cfg);

}  // namespace quillmar
