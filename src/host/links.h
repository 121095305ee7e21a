#pragma once

// Symbolic links on the way to a file the run writes, on POSIX (defined in
// files_posix.cc); Windows opens a file through its links by handle.

#include <string>
#include <utility>

namespace quillmar {

// Why an output may not be written where a link leads.
constexpr const char* kPlantedLinkText =
    "it is a link another user made in a sticky folder that everyone may write";
constexpr const char* kOpenFileLinkText =
    "it names a file the run has open, not a device or a pipe";

// Where a chain of links ends.
enum class LinkEnd {
  File,     // at `path`, which is no link (or does not exist)
  Planted,  // at a link another user planted in a sticky folder: refused
  Open,     // at a link the system makes for an open file (/proc/self/fd/1,
            // which /dev/stdout names): `path` is that link, to be opened as
            // it is, never read as a file name
};

// Follows the chain of symbolic links at the host path `path`, rewriting it
// to where the chain ends, whether that exists or not. In a sticky folder that
// everyone may write, a link is followed only when it belongs to the folder's
// owner or to the user running, as the kernel's rule for protected links has
// it: anyone could plant one there to turn a run as root against any file.
// Never fails.
LinkEnd FollowLinks(std::string& path);

// Whether the entry `name` of the folder open as `folder_fd` is now a link
// that another user planted in a sticky folder that everyone may write.
// Never fails.
bool IsPlantedLink(int folder_fd, const std::string& name);

// The folder holding the host path `path` ("." when none is named) and the
// name in it.
std::pair<std::string, std::string> SplitPath(const std::string& path);

}  // namespace quillmar
