// The steps of a replacement on POSIX; Windows has its own in
// files_windows.cc.
#ifndef _WIN32

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

#include "host/error_text.h"
#include "host/paths.h"
#include "host/replace_steps.h"
#include "text/failure.h"

namespace quillmar {
namespace {

// Whether the errno of a sync says only that the file system does not sync.
bool SyncUnsupported(int error) {
  return error == EINVAL || error == ENOTSUP || error == EOPNOTSUPP || error == ENOSYS ||
         error == EROFS;
}

void Close(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// The folder holding the host path `path` and the name in it.
std::pair<std::string, std::string> Split(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// Follows the chain of symbolic links at `path` to the file it ends at,
// whether that exists or not: a bulletin reached through a link replaces
// that file, and the link stays. In a sticky folder that everyone may write,
// a link is followed only when it belongs to the folder's owner or to the
// user running, as the kernel's rule for protected links has it: anyone
// could plant one there to turn a run as root against any file. False when
// a link is refused.
bool FollowLinks(std::string& path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return true;
    const std::string folder = Split(path).first;
    struct stat holder {};
    if (::stat(folder.c_str(), &holder) == 0 && (holder.st_mode & S_ISVTX) != 0 &&
        (holder.st_mode & S_IWOTH) != 0 && link.st_uid != holder.st_uid &&
        link.st_uid != ::geteuid())
      return false;
    std::string to(static_cast<size_t>(link.st_size) + 1, '\0');
    const ssize_t n = ::readlink(path.c_str(), to.data(), to.size());
    if (n <= 0 || static_cast<size_t>(n) >= to.size()) return true;
    to.resize(static_cast<size_t>(n));
    path = to.front() == '/' ? to : folder + "/" + to;
  }
  return true;
}

// The target's name cut so that a temporary's name still fits the folder.
std::string FittedBase(int folder_fd, const std::string& name) {
  const long longest = ::fpathconf(folder_fd, _PC_NAME_MAX);
  return TemporaryBase(name, longest > 0 ? static_cast<size_t>(longest) : 255);
}

// Creates a new file for `base` in the folder, open for reading and writing,
// and names it in `name`. -1 with errno set when it cannot.
int CreateTemporary(int folder_fd, const std::string& base, mode_t mode, std::string& name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = TemporaryName(base);
    const int fd = ::openat(folder_fd, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Copies every byte of `from` over `to`, which ends where `from` does, and
// writes it to disk. 0, or the system's error number.
int CopyAll(int from, int to) {
  std::vector<char> block(1 << 16);
  off_t at = 0;
  for (;;) {
    const ssize_t got = ::pread(from, block.data(), block.size(), at);
    if (got < 0) return errno;
    if (got == 0) break;
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::pwrite(to, block.data() + done, static_cast<size_t>(got - done), at);
      if (put < 0) return errno;
      done += put;
      at += put;
    }
  }
  if (::ftruncate(to, at) != 0) return errno;
  if (::fsync(to) != 0 && !SyncUnsupported(errno)) return errno;
  return 0;
}

// Takes the lock of the folder open as `fd`, waiting while another run
// holds it. False when the folder cannot be locked at all (a file system
// without locks).
bool LockFolder(int fd, const std::string& written, Console& con) {
  for (LockWait wait;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    WaitAgain(wait, written, con);
  }
}

// Removes the temporaries for `base` that earlier runs left in the folder
// (killed before they could): a file of that name that nobody holds locked.
// A live run's temporary is locked, and another program's file is not named
// so. Called with the folder locked, so no run is making one meanwhile.
void RemoveLeftovers(int folder_fd, const std::string& base) {
  const int list_fd = ::openat(folder_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (list_fd < 0) return;
  DIR* dir = ::fdopendir(list_fd);
  if (dir == nullptr) {
    ::close(list_fd);
    return;
  }
  while (const dirent* entry = ::readdir(dir)) {
    if (!IsTemporaryOf(entry->d_name, base)) continue;
    const int fd = ::openat(folder_fd, entry->d_name, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
      ::unlinkat(folder_fd, entry->d_name, 0);
    ::close(fd);
  }
  ::closedir(dir);
}

[[noreturn]] void FailCreate(const std::string& written, int error) {
  FailSystem("create", written, error);
}

}  // namespace

void StartMember(ReplacementSet& set, Replacement& m, const std::string& written, Console& con) {
  m.out.name = written;
  std::string host = MapPath(written);
  if (!FollowLinks(host))
    Fail(Failure{"create", written,
                 "it is a link another user made in a sticky folder that everyone may write", 0});
  std::tie(m.folder, m.name) = Split(host);
  if (m.name.empty()) FailCreate(written, EISDIR);
  m.folder_fd = ::open(m.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (m.folder_fd < 0) FailCreate(written, errno);
  struct stat st {};
  m.existed = ::fstatat(m.folder_fd, m.name.c_str(), &st, 0) == 0;
  if (!m.existed && errno != ENOENT) FailCreate(written, errno);
  if (m.existed) {
    // Refuse what creating the target itself would refuse: a folder, a file
    // that may not be written, a pipe that nobody reads (which would block).
    if (S_ISDIR(st.st_mode)) FailCreate(written, EISDIR);
    const int fd = ::openat(m.folder_fd, m.name.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) FailCreate(written, errno);
    if (!S_ISREG(st.st_mode)) {
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
      m.way = Way::Direct;
      m.out.file.reset(::fdopen(fd, "wb"));
      if (!m.out.file) FailCreate(written, errno);
      std::setvbuf(m.out.file.get(), nullptr, _IONBF, 0);
      return;
    }
    ::close(fd);
  }

  m.base = FittedBase(m.folder_fd, m.name);
  const bool locked = LockFolder(m.folder_fd, written, con);
  if (locked) RemoveLeftovers(m.folder_fd, m.base);
  int error;
  {
    // Recorded at once, so that a signal finds it to remove.
    std::lock_guard<std::mutex> hold(set.lock);
    m.temporary_fd = CreateTemporary(m.folder_fd, m.base, m.existed ? 0600 : 0666, m.temporary);
    error = errno;
    if (m.temporary_fd < 0) m.temporary.clear();
  }
  if (m.temporary_fd >= 0) ::flock(m.temporary_fd, LOCK_EX | LOCK_NB);
  if (locked) ::flock(m.folder_fd, LOCK_UN);
  if (m.temporary_fd < 0) FailCreate(written, error);

  if (m.existed) {
    // The new file takes the target's owner, group and mode; where it cannot,
    // or where the target has other names, the target itself is rewritten.
    struct stat own {};
    bool kept = st.st_nlink == 1 && ::fstat(m.temporary_fd, &own) == 0;
    if (kept && (own.st_uid != st.st_uid || own.st_gid != st.st_gid))
      kept = ::fchown(m.temporary_fd, st.st_uid, st.st_gid) == 0;
    if (kept) {
      ::fchmod(m.temporary_fd, st.st_mode & 07777);  // after fchown, which drops set-id bits
    } else {
      m.way = Way::InPlace;
      m.target_fd = ::openat(m.folder_fd, m.name.c_str(), O_RDWR | O_CLOEXEC);
      if (m.target_fd < 0) FailCreate(written, errno);
    }
  }
  const int stream_fd = ::dup(m.temporary_fd);
  if (stream_fd >= 0) m.out.file.reset(::fdopen(stream_fd, "wb"));
  if (!m.out.file) {
    const int e = errno;
    if (stream_fd >= 0) ::close(stream_fd);
    FailCreate(written, e);
  }
  std::setvbuf(m.out.file.get(), nullptr, _IONBF, 0);
}

void FinishNewText(Replacement& m) {
  CloseOutput(m.out);
  if (m.temporary_fd >= 0 && ::fsync(m.temporary_fd) != 0 && !SyncUnsupported(errno))
    FailSystem("write", m.out.name, errno);
}

void LockFolders(ReplacementSet& set, Console& con) {
  // Each folder once, in one order for every run, so that two runs never
  // wait for each other.
  struct Folder {
    dev_t dev;
    ino_t ino;
    const Replacement* m;
  };
  std::vector<Folder> folders;
  for (const Replacement& m : set.members) {
    struct stat st {};
    if (m.way == Way::Direct || ::fstat(m.folder_fd, &st) != 0) continue;
    folders.push_back({st.st_dev, st.st_ino, &m});
  }
  std::sort(folders.begin(), folders.end(), [](const Folder& a, const Folder& b) {
    return std::pair(a.dev, a.ino) < std::pair(b.dev, b.ino);
  });
  for (size_t i = 0; i < folders.size(); ++i) {
    if (i > 0 && folders[i].dev == folders[i - 1].dev && folders[i].ino == folders[i - 1].ino)
      continue;
    const int fd = ::dup(folders[i].m->folder_fd);
    if (fd < 0) continue;
    set.held.push_back(fd);
    LockFolder(fd, folders[i].m->out.name, con);
  }
}

void UnlockFolders(ReplacementSet& set) {
  for (std::intptr_t held : set.held) {
    int fd = static_cast<int>(held);
    ::fsync(fd);           // the renames reach the disk too
    ::flock(fd, LOCK_UN);  // the member's own descriptor may share the lock
    Close(fd);
  }
  set.held.clear();
}

int RenameIn(const Replacement& m, const std::string& from, const std::string& to) {
  return ::renameat(m.folder_fd, from.c_str(), m.folder_fd, to.c_str()) == 0 ? 0 : errno;
}

int LinkIn(const Replacement& m, const std::string& from, const std::string& to) {
  return ::linkat(m.folder_fd, from.c_str(), m.folder_fd, to.c_str(), 0) == 0 ? 0 : errno;
}

int RemoveIn(const Replacement& m, const std::string& name) {
  return ::unlinkat(m.folder_fd, name.c_str(), 0) == 0 ? 0 : errno;
}

int CopyTargetAway(Replacement& m) {
  int fd = CreateTemporary(m.folder_fd, m.base, 0600, m.backup);
  if (fd < 0) {
    m.backup.clear();
    return errno;
  }
  const int error = CopyAll(m.target_fd, fd);
  Close(fd);
  return error;
}

int CopyOverTarget(Replacement& m, bool earlier) {
  if (!earlier) return CopyAll(m.temporary_fd, m.target_fd);
  int fd = ::openat(m.folder_fd, m.backup.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int error = CopyAll(fd, m.target_fd);
  Close(fd);
  return error;
}

void RemoveTemporaries(Replacement& m) {
  m.out.file.reset();
  for (std::string* name : {&m.temporary, &m.backup}) {
    if (!name->empty() && m.folder_fd >= 0) ::unlinkat(m.folder_fd, name->c_str(), 0);
    name->clear();
  }
  Close(m.temporary_fd);
  Close(m.target_fd);
  Close(m.folder_fd);
}

}  // namespace quillmar

#endif
