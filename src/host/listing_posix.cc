// Listing a folder on POSIX hosts; Windows has listing_windows.cc.

#include <filesystem>
#include <system_error>

#include "host/error_text.h"
#include "host/listing.h"
#include "host/paths.h"

namespace quillmar {

std::vector<ListedFile> ListFiles(const std::string& folder) {
  namespace fs = std::filesystem;
  // "TRIBBS\LOGS\" maps to "TRIBBS/LOGS/", to which each name is added.
  const std::string host = MapPath(folder);
  std::vector<ListedFile> found;
  std::error_code ec;
  fs::directory_iterator it(host.empty() ? "." : host, ec);
  for (const fs::directory_iterator last; !ec && it != last; it.increment(ec)) {
    // The type the listing gave serves for all but a symbolic link, which is
    // followed; a dangling one is no regular file.
    std::error_code link;
    if (!it->is_regular_file(link)) continue;
    std::string name = it->path().filename().string();
    found.push_back({name, name, host + name});
  }
  if (ec) FailSystem("list the folder", folder.empty() ? "." : folder, ec.value());
  return found;
}

std::string ListedName(const std::string& written) { return written; }

size_t LastComponentAt(const std::string& written) {
  const size_t cut = written.find_last_of("\\/");
  return cut == std::string::npos ? 0 : cut + 1;
}

}  // namespace quillmar
