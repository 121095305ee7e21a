#pragma once

#include <string>
#include <vector>

#include "config/log_names.h"
#include "config/settings.h"

namespace quillmar {

// Why a configuration cannot be run because its files overlap: one line for
// each output (ANSI=, ASCII=, HTML=, and QUILLMAR.TMP under /DEBUG) that is the
// same file, under any name, as an input of the run (QUILLMAR.CFG at `config`,
// the log, the user file under DIR=) or as an output named before it. Empty
// when none does. Looks at the files only; never fails.
std::vector<std::string> OverlappingFiles(const Settings& cfg, const std::string& config,
                                          bool debug);

// The same for the logs that a LOG= pattern matched: one line for each
// bulletin or page that is one of `logs`. Never fails.
std::vector<std::string> OutputsAmongLogs(const Settings& cfg, const std::vector<LogName>& logs);

}  // namespace quillmar
