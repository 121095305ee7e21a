#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace quillmar {

// A regular file of a listed folder.
struct ListedFile {
  std::string name;   // for matching and ordering: UTF-8 on Windows, the bytes elsewhere
  std::string shown;  // the name in the code of the settings (Windows: the ANSI code page)
  std::string host;   // its host path
};

// Lists the folder `folder`, written as in a setting with its final separator
// ("" for the current folder), once, and returns every regular file in it, a
// symbolic link to one included, in the order the system lists them. Fails
// with "list the folder" and the system's reason when it cannot be listed.
std::vector<ListedFile> ListFiles(const std::string& folder);

// The file name `written`, as a setting writes it, in the code of
// ListedFile::name: the ANSI code page read into UTF-8 on Windows, unchanged
// elsewhere. Never fails.
std::string ListedName(const std::string& written);

// Where the last component of the path `written` begins: after its last '\'
// or '/', or on Windows after the drive of "C:NODE1.LOG", which names the
// drive's current folder. Never fails.
size_t LastComponentAt(const std::string& written);

}  // namespace quillmar
