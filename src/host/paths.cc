/*
 * Turns a path written the DOS way into one for a file system that tells case apart. MapPath makes
 * the slashes forward and goes through the path name by name, keeping a name that exists as
 * written and otherwise asking CaseMatch for an entry that differs only in case.
 */
#include "host/paths.h"

#include <filesystem>
#include <system_error>

// The POSIX mapping; Windows has its own in paths_windows.cc.
#ifndef _WIN32
namespace quillmar {
namespace {

namespace fs = std::filesystem;

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

bool Exists(const std::string& path) {
  std::error_code ec;
  // The link itself is looked at, not its target, so a dangling link still counts as existing.
  return fs::exists(fs::symlink_status(path, ec));
}

// The single entry of `folder` that equals `name` but for case, or empty.
std::string CaseMatch(const std::string& folder, std::string_view name) {
  std::error_code ec;
  std::string found;
  int matches = 0;
  for (fs::directory_iterator it(folder.empty() ? "." : folder, ec), last; !ec && it != last;
       it.increment(ec)) {
    const std::string entry = it->path().filename().string();
    if (SameIgnoringCase(entry, name)) {
      found = entry;
      ++matches;
    }
  }
  // With both "Readme" and "README" there, "readme" is ambiguous and counts as not found.
  return matches == 1 ? found : std::string();
}

}  // namespace

std::string MapPath(std::string_view written) {
  std::string path(written);
  for (char& c : path)
    if (c == '\\') c = '/';
  std::string mapped;
  size_t i = 0;
  if (!path.empty() && path[0] == '/') {
    mapped = "/";
    i = 1;
  }
  bool exists = true;
  while (i <= path.size()) {
    size_t slash = path.find('/', i);
    if (slash == std::string::npos) slash = path.size();
    const std::string name = path.substr(i, slash - i);
    if (!name.empty() && exists && name != "." && name != "..") {
      const std::string folder = mapped;
      if (!Exists(folder + name)) {
        const std::string other = CaseMatch(folder, name);
        if (other.empty()) {
          // Nothing below a missing name can be looked up, so the rest is kept as written: with
          // only /bbs there, "\BBS\New\A.TXT" gives "/bbs/New/A.TXT".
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
#endif
