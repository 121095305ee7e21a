/*
 * Rebuilds a path one component at a time, testing each on disk under the part already mapped, so
 * a corrected folder name is used for whatever lies below it. An exact spelling needs only a
 * status call; a folder's entries are read into the caller's FolderNames when that spelling is not
 * found.
 */
#include <filesystem>
#include <system_error>

#include "host/paths.h"
#include "text/cut.h"

// The POSIX mapping; Windows has its own in paths_windows.cc.
namespace quillmar {
namespace {

namespace fs = std::filesystem;

bool Exists(const std::string& path) {
  std::error_code ec;
  // The link itself is looked at, not its target, so a dangling link counts as existing.
  return fs::exists(fs::symlink_status(path, ec));
}

// The single entry of `folder` that equals `name` but for case, or empty.
std::string CaseMatch(const std::string& folder, std::string_view name, FolderNames& names) {
  const auto [listed, fresh] = names.folders.try_emplace(folder);
  if (fresh) {
    std::error_code ec;
    for (fs::directory_iterator it(folder.empty() ? "." : folder, ec), last; !ec && it != last;
         it.increment(ec)) {
      std::string entry = it->path().filename().string();
      const auto [at, added] = listed->second.try_emplace(Upper(entry), entry);
      // A third such spelling finds the emptied entry and leaves it empty.
      if (!added) at->second.clear();
    }
  }
  const auto found = listed->second.find(Upper(name));
  return found == listed->second.end() ? std::string() : found->second;
}

}  // namespace

std::string MapPath(std::string_view written) {
  FolderNames names;
  return MapPath(written, names);
}

std::string MapPath(std::string_view written, FolderNames& names) {
  std::string path(written);
  for (char& c : path)
    if (c == '\\') c = '/';
  std::string mapped;
  size_t i = 0;
  if (!path.empty() && path[0] == '/') {
    mapped = "/";
    i = 1;
  }
  // Cleared at the first missing component: the rest is then copied as written, with no further
  // lookups, so SUB\MISSING\QUILLMAR.CFG gives sub/MISSING/QUILLMAR.CFG.
  bool exists = true;
  while (i <= path.size()) {
    size_t slash = path.find('/', i);
    if (slash == std::string::npos) slash = path.size();
    const std::string name = path.substr(i, slash - i);
    if (!name.empty() && exists && name != "." && name != "..") {
      const std::string folder = mapped;
      if (!Exists(folder + name)) {
        const std::string other = CaseMatch(folder, name, names);
        if (other.empty()) {
          exists = false;
          mapped += name;
        } else {
          mapped += other;
        }
      } else {
        mapped += name;
      }
    } else {
      mapped += name;
    }
    if (slash < path.size()) mapped += '/';
    i = slash + 1;
  }
  return mapped;
}

}  // namespace quillmar
