#include "config/find.h"

#include "host/files.h"
#include "text/cut.h"
#include "text/search.h"

namespace quillmar {
namespace {

// A read-only file and a folder refuse the probe as access denied but are there.
bool Present(const std::string& path, FolderNames& names) {
  const int probe = ProbeFile(path, names);
  return probe == kProbeOpened || probe == kDosAccessDenied;
}

}  // namespace

std::vector<std::string> PathFolders(const std::string& path) {
  std::vector<std::string> folders;
  if (path.empty()) return folders;
  const long long length = static_cast<long long>(path.size());
  long long start = 0;
  for (;;) {
    const long long semi = Instr(Mid(path, start + 1), ";");
    const long long at = semi == 0 ? 0 : start + semi;
    std::string dir(semi == 0 ? Mid(path, start + 1) : Mid(path, start + 1, at - start - 1));
    if (!dir.empty() && dir.back() != '\\') dir += '\\';
    folders.push_back(std::move(dir));
    if (at == 0 || at == length) return folders;
    start = at;
  }
}

std::string FindFile(const std::string& name, const std::string& path) {
  // A PATH may hold thousands of folders under one large folder.
  FolderNames names;
  if (Present(name, names)) return "";
  for (const std::string& dir : PathFolders(path))
    if (Present(dir + name, names)) return dir;
  return "ERROR";
}

}  // namespace quillmar
