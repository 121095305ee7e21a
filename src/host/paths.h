#pragma once

#include <string>
#include <string_view>

namespace quillmar {

// The host path of a DOS path: '\' and '/' both separate folders, and a
// component that does not exist in its exact spelling takes the one entry of
// its folder that differs from it only in case, as DOS names do.
//
// On Windows the file system itself ignores case. There the host path is the
// full path in UTF-8 (the text as written is read in the ANSI code page),
// with "." and ".." resolved and the "\\?\" prefix, so that a name is
// used exactly as written: Windows would otherwise drop blanks and dots at
// its end and refuse long paths. A bare device name (NUL, CON, PRN, AUX,
// COM1-9, LPT1-9) is left to the system, as DOS did.
std::string MapPath(std::string_view written);

#ifdef _WIN32
// A host path in UTF-16, for the system's wide-character calls.
std::wstring WidePath(const std::string& host);
#endif

}  // namespace quillmar
