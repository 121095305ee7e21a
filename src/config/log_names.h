#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace quillmar {

// One log that the LOG setting names.
struct LogName {
  std::string shown;  // for the console and failures: the folder as written, the name as found
  std::string host;   // the host path to open
};

// Whether the LOG setting `LOG` is a pattern: its last path component
// (LastComponentAt) holds a '*' or a '?'. Never fails.
bool IsLogPattern(const std::string& LOG);

// The logs that the LOG setting `LOG` names, in the order they are read. A
// setting that is no pattern (IsLogPattern) names one log, the setting itself
// as shown and MapPath's host path, without looking at the disk. Otherwise
// the folder before the last component is listed once (ListFiles) and every
// regular file whose name matches that component (WildcardMatch), symbolic
// links to regular files included, is a log, in LogNameBefore order; left out are the
// file open as `except` (the trace being written; null for none) and the
// temporaries of bulletins being replaced (IsTemporaryName). Fails with "list
// the folder" and the system's reason when the folder cannot be listed, and
// with "find" and "no file matches" when no file is left.
std::vector<LogName> FindLogs(const std::string& LOG, std::FILE* except = nullptr);

// Whether the file name `name` matches the DOS wildcard `pattern`: '*' stands
// for any run of characters, none included, '?' for exactly one character (a
// UTF-8 sequence, or else one byte), a-z and A-Z match each other, and every
// other byte matches itself only. Never fails.
bool WildcardMatch(std::string_view pattern, std::string_view name);

// Whether the log named `a` is read before the one named `b`: the names are
// compared with a-z as A-Z, bytes as unsigned, and each run of digits as one
// number that sorts where the digit '0' does (NODE2 before NODE10); names
// that tie so (NODE1, NODE01, node1) go in plain byte order. Never fails.
bool LogNameBefore(std::string_view a, std::string_view b);

}  // namespace quillmar
