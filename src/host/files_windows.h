#pragma once

// The Windows file helpers that file access (files_windows.cc) and the
// replace steps (replace_windows.cc) share.

#include <windows.h>

#include <cstdio>
#include <string>

namespace quillmar {

// Opens the host path `host` with `access` and `disposition`, letting others
// go on reading, writing, renaming or removing it; INVALID_HANDLE_VALUE with
// `error` set when it cannot.
HANDLE Open(const std::string& host, DWORD access, DWORD disposition, DWORD& error);

// A C stream on `h`, in binary, which then owns it; null (and `h` closed)
// when none can be had.
std::FILE* Stream(HANDLE h, bool write);

// The folder holding the host path `host`, or empty for a name alone.
std::string Parent(const std::string& host);

// The errno value of the Windows error `error`.
int Errno(DWORD error);

// The host path of the file open as `h`, through links; empty when Windows
// cannot tell.
std::string FinalPath(HANDLE h);

}  // namespace quillmar
