#pragma once

#include <string>

#include "config/settings.h"
#include "host/console.h"

namespace quillmar {

enum class ConfigOutcome { Ok, InvalidLine, MissingSettings, TooManyEntries };

// Reads QUILLMAR.CFG at `path` into `cfg`, whose DAYS holds the switch's day
// count on entry. An invalid line, missing settings or more than 251 SUB= or
// EXCL= lines are reported on the console and returned; a file that cannot be
// opened or read, an empty one included, fails.
ConfigOutcome ReadConfig(const std::string& path, Settings& cfg, Console& con);

}  // namespace quillmar
