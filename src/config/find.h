#pragma once

#include <string>

namespace quillmar {

// Looks for `name` in the current directory, then in each directory of the
// PATH text (";"-separated). Returns "" for the current directory, the
// directory as written with "\" added when it did not end in one, or "ERROR".
std::string FindFile(const std::string& name, const std::string& path);

}  // namespace quillmar
