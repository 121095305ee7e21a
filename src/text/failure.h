#pragma once

#include <string>

namespace quillmar {

// What made the run fail: the operation, the file as written, the system's
// reason and, for a log line, its number. Thrown only through Fail().
struct Failure {
  std::string operation;  // "open", "read", "create", "write", ... or empty
  std::string file;       // the path as the sysop wrote it, or empty
  std::string reason;     // the system's reason, or what was wrong
  long long line = 0;     // line number in `file`, or 0
};

// Throws `f`. Every failure of the program goes through here.
[[noreturn]] void Fail(Failure f);

// Throws a failure whose whole story is `reason`.
[[noreturn]] void Fail(std::string reason);

// The one-line account of `f` that follows a region's message on the console.
std::string Describe(const Failure& f);

}  // namespace quillmar
