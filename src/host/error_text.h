#pragma once

#include <string>

namespace quillmar {

// The reason shown for a system error number (an errno value). Windows gives
// the wording of the POSIX hosts for the numbers the host layer produces, so
// a failure reads the same everywhere.
std::string ErrorText(int error);

// Fails with `operation` on the file as written and the reason for `error`.
[[noreturn]] void FailSystem(const char* operation, const std::string& file, int error);

#ifdef _WIN32
// The errno value for the Windows error `error` of an open of the host path
// `host`, told apart as POSIX does: a folder refuses writing as one, and a
// file standing where a folder should makes the path "not a directory".
int OpenErrno(unsigned long error, const std::string& host);
#endif

}  // namespace quillmar
