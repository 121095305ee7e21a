// The steps of a replacement on POSIX; Windows has its own in
// replace_windows.cc.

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
#include "host/links.h"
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

// Makes `m` write straight to the device or pipe open as `fd`.
void WriteDirect(Replacement& m, int fd, const std::string& written) {
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  m.way = Way::Direct;
  m.out.file.reset(::fdopen(fd, "wb"));
  if (!m.out.file) FailCreate(written, errno);
  std::setvbuf(m.out.file.get(), nullptr, _IONBF, 0);
}

// A file of no name for a new or an earlier text, where the target's folder
// may not be written: it goes when the run ends, however it ends. -1 with
// errno set when there is none.
int AnonymousFile() {
  std::FILE* f = std::tmpfile();
  if (f == nullptr) return -1;
  const int fd = ::fcntl(::fileno(f), F_DUPFD_CLOEXEC, 0);
  const int error = errno;
  std::fclose(f);
  errno = error;
  return fd;
}

}  // namespace

void StartMember(ReplacementSet& set, Replacement& m, const std::string& written, Console& con) {
  m.out.name = written;
  std::string host = MapPath(written);
  const LinkEnd end = FollowLinks(host);
  if (end == LinkEnd::Planted) Fail(Failure{"create", written, kPlantedLinkText, 0});
  if (end == LinkEnd::Open) {
    // /dev/stdout and its kin: written straight to the device or pipe they
    // name; a plain file behind them is the console's log, never replaced.
    const int fd = ::open(host.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) FailCreate(written, errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) {
      ::close(fd);
      Fail(Failure{"create", written, kOpenFileLinkText, 0});
    }
    WriteDirect(m, fd, written);
    return;
  }
  std::tie(m.folder, m.name) = SplitPath(host);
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
      WriteDirect(m, fd, written);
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
    m.temporary_fd = CreateTemporary(m.folder_fd, m.base, 0666, m.temporary);
    error = errno;
    if (m.temporary_fd < 0) m.temporary.clear();
  }
  if (m.temporary_fd >= 0) ::flock(m.temporary_fd, LOCK_EX | LOCK_NB);
  if (locked) ::flock(m.folder_fd, LOCK_UN);
  if (m.temporary_fd < 0 && m.existed && (error == EACCES || error == EPERM)) {
    // A target that may be written in a folder that may not: its new text
    // waits in a file of no name and is copied in when the set is moved.
    m.temporary_fd = AnonymousFile();
    error = errno;
  }
  if (m.temporary_fd < 0) FailCreate(written, error);
  struct stat fresh {};
  if (::fstat(m.temporary_fd, &fresh) == 0) m.fresh_mode = fresh.st_mode & 07777;
  // The target's text may be no one else's to read: the new one is kept
  // private until it takes the target's mode.
  if (m.existed) ::fchmod(m.temporary_fd, 0600);
  const int stream_fd = ::dup(m.temporary_fd);
  if (stream_fd >= 0) m.out.file.reset(::fdopen(stream_fd, "wb"));
  if (!m.out.file) {
    const int e = errno;
    if (stream_fd >= 0) ::close(stream_fd);
    FailCreate(written, e);
  }
  std::setvbuf(m.out.file.get(), nullptr, _IONBF, 0);
}

void SettleWay(Replacement& m) {
  if (m.way == Way::Direct) return;
  Close(m.target_fd);
  m.way = Way::Rename;
  struct stat st {};
  if (::fstatat(m.folder_fd, m.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT || m.temporary.empty()) FailSystem("replace", m.out.name, errno);
    // Removed since the run began (by the sysop, say): the new text is simply
    // put in place, with the mode a new file gets.
    m.existed = false;
    ::fchmod(m.temporary_fd, static_cast<mode_t>(m.fresh_mode));
    return;
  }
  m.existed = true;
  // A link put at the target's name since the run followed the links there:
  // never followed now, and one that another user planted is refused.
  if (IsPlantedLink(m.folder_fd, m.name)) Fail(Failure{"replace", m.out.name, kPlantedLinkText, 0});
  if (!S_ISREG(st.st_mode) && m.temporary.empty()) FailSystem("replace", m.out.name, EISDIR);
  if (!S_ISREG(st.st_mode)) return;
  // The new file takes the target's owner, group and mode; where it cannot,
  // or where the target has other names, the target itself is rewritten.
  // Looked at with the folder locked: a committing run's second name for
  // the earlier text is gone by then.
  struct stat own {};
  bool kept = !m.temporary.empty() && st.st_nlink == 1 && ::fstat(m.temporary_fd, &own) == 0;
  if (kept && (own.st_uid != st.st_uid || own.st_gid != st.st_gid))
    kept = ::fchown(m.temporary_fd, st.st_uid, st.st_gid) == 0;
  if (kept) {
    ::fchmod(m.temporary_fd, st.st_mode & 07777);  // after fchown, which drops set-id bits
    return;
  }
  m.way = Way::InPlace;
  m.target_fd = ::openat(m.folder_fd, m.name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (m.target_fd < 0) FailSystem("replace", m.out.name, errno);
  struct stat opened {};
  // The very file looked at, not one swapped in meanwhile.
  if (::fstat(m.target_fd, &opened) != 0 || opened.st_dev != st.st_dev ||
      opened.st_ino != st.st_ino || !S_ISREG(opened.st_mode))
    FailSystem("replace", m.out.name, EAGAIN);
  ::fcntl(m.target_fd, F_SETFL, ::fcntl(m.target_fd, F_GETFL) & ~O_NONBLOCK);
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
  // Beside the target where its folder may be written, else in a file of
  // no name.
  m.backup_fd =
      m.temporary.empty() ? AnonymousFile() : CreateTemporary(m.folder_fd, m.base, 0600, m.backup);
  if (m.backup_fd < 0) {
    m.backup.clear();
    return errno;
  }
  return CopyAll(m.target_fd, m.backup_fd);
}

int CopyOverTarget(Replacement& m, bool earlier) {
  return CopyAll(earlier ? m.backup_fd : m.temporary_fd, m.target_fd);
}

void RemoveTemporaries(Replacement& m) {
  m.out.file.reset();
  for (std::string* name : {&m.temporary, &m.backup}) {
    if (!name->empty() && m.folder_fd >= 0) ::unlinkat(m.folder_fd, name->c_str(), 0);
    name->clear();
  }
  Close(m.temporary_fd);
  Close(m.backup_fd);
  Close(m.target_fd);
  Close(m.folder_fd);
}

}  // namespace quillmar
