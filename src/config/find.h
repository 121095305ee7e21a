#pragma once

#include <string>
#include <vector>

namespace quillmar {

// The folders that FindFile tries after the current directory, in order: each
// directory of the PATH text (";"-separated) as written, with "\" added when
// it did not end in one; an empty one stands for the current directory again.
// A ";" at the very end adds none.
std::vector<std::string> PathFolders(const std::string& path);

// Looks for `name` in the current directory, then in each of the PathFolders
// of `path`. Returns "" for the current directory, the folder as PathFolders
// gives it, or "ERROR".
std::string FindFile(const std::string& name, const std::string& path);

}  // namespace quillmar
