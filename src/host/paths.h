#pragma once

#include <string>
#include <string_view>
#include <unordered_map>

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

// The entries of the folders that the mapping has listed, so that each is
// listed at most once however many paths look into it: a PATH of thousands
// of folders under one large folder. Keyed by folder, then by the entry's
// name in capitals; an empty entry where two differ only in case.
struct FolderNames {
  std::unordered_map<std::string, std::unordered_map<std::string, std::string>> folders;
};

// MapPath, listing a folder only when `names` does not hold it yet.
std::string MapPath(std::string_view written, FolderNames& names);

#ifdef _WIN32
// A host path in UTF-16, for the system's wide-character calls.
std::wstring WidePath(const std::string& host);

// `text` in the code page `page` (CP_ACP for texts as written, CP_UTF8 for
// host paths) in UTF-16.
std::wstring FromCodePage(unsigned page, std::string_view text);

// `wide` in the code page `page`; a character the page lacks becomes '?'.
std::string ToCodePage(unsigned page, std::wstring_view wide);
#endif

}  // namespace quillmar
