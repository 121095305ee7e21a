#pragma once

#include <string>
#include <string_view>

namespace quillmar {

// The current folder as the system names it, or "" when it cannot tell (the
// folder was removed, or its name is too long).
std::string CurrentFolder();

// Whether the path `written` ("\" and "/" both separating folders) is taken
// from the current folder rather than from a root: on Windows one without a
// drive or a share, on POSIX one that does not begin with a separator.
bool IsRelativePath(std::string_view written);

}  // namespace quillmar
