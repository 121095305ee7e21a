// Windows has no such links to follow: see files_windows.cc.
#ifndef _WIN32

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <utility>

#include "host/links.h"

namespace quillmar {
namespace {

// The kernel's rule for protected links: a link in a sticky folder that
// everyone may write is followed only when its owner is the folder's or the
// follower's.
bool Planted(const struct stat& link, const struct stat& holder) {
  return (holder.st_mode & S_ISVTX) != 0 && (holder.st_mode & S_IWOTH) != 0 &&
         link.st_uid != holder.st_uid && link.st_uid != ::geteuid();
}

// Whether `folder` lies on /proc, whose links name open files rather than
// paths: "pipe:[1234]", or a file the console was sent to.
bool OnProc(const std::string& folder) {
  constexpr long kProcMagic = 0x9fa0;
  struct statfs fs {};
  return ::statfs(folder.c_str(), &fs) == 0 && static_cast<long>(fs.f_type) == kProcMagic;
}

}  // namespace

std::pair<std::string, std::string> SplitPath(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

LinkEnd FollowLinks(std::string& path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return LinkEnd::File;
    const std::string folder = SplitPath(path).first;
    struct stat holder {};
    if (::stat(folder.c_str(), &holder) == 0 && Planted(link, holder)) return LinkEnd::Planted;
    if (OnProc(folder)) return LinkEnd::Open;
    std::string to(static_cast<size_t>(link.st_size) + 1, '\0');
    const ssize_t n = ::readlink(path.c_str(), to.data(), to.size());
    if (n <= 0 || static_cast<size_t>(n) >= to.size()) return LinkEnd::File;
    to.resize(static_cast<size_t>(n));
    path = to.front() == '/' ? to : folder + "/" + to;
  }
  return LinkEnd::File;
}

bool IsPlantedLink(int folder_fd, const std::string& name) {
  struct stat link {
  }, holder{};
  return ::fstatat(folder_fd, name.c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISLNK(link.st_mode) && ::fstat(folder_fd, &holder) == 0 && Planted(link, holder);
}

}  // namespace quillmar

#endif
