// Files on POSIX; Windows has its own in files_windows.cc, and the writing
// both share is in files.cc.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

#include "host/error_text.h"
#include "host/files.h"
#include "host/links.h"
#include "host/paths.h"
#include "text/failure.h"

namespace quillmar {

namespace {

// Whether the folder that holds the host path `host` exists.
bool FolderExists(const std::string& host) {
  const size_t slash = host.find_last_of('/');
  if (slash == std::string::npos) return true;
  std::error_code ec;
  return std::filesystem::is_directory(slash == 0 ? "/" : host.substr(0, slash), ec);
}

// ext4 writes a file that was emptied by truncation to disk when the handle
// that emptied it closes, so that a file rewritten in place survives a crash.
// A trace of a hundred MB is not asked to be on disk, and that write makes
// every later sync in the run (the bulletins') wait for it, and the next
// run's emptying too. So the emptying handle `emptied` of the regular file
// `host` is closed at once, while the file is still empty, and the bytes go
// through a second handle on the same file; `emptied` itself when there is
// no such second handle.
int AfterEmptying(const std::string& host, int emptied) {
  struct stat was {};
  if (::fstat(emptied, &was) != 0 || !S_ISREG(was.st_mode)) return emptied;
  const int fd = ::open(host.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return emptied;
  struct stat is {};
  if (::fstat(fd, &is) != 0 || is.st_dev != was.st_dev || is.st_ino != was.st_ino) {
    ::close(fd);
    return emptied;
  }
  ::close(emptied);
  return fd;
}

// Opens `host` without waiting: a pipe with no writer reads as empty, and
// one with no reader is refused (ENXIO) instead of blocking the run for ever;
// an output `as_named` (a /proc link) is neither created nor emptied, and
// any other output refuses a link at `host`.
// Null with errno set when the open fails.
std::FILE* OpenWithoutWaiting(const std::string& host, bool output, bool as_named = false) {
  // A link at the end of a path already followed was swapped in since; the
  // file a /proc link names is written as it is, never emptied first.
  const int flags = !output    ? O_RDONLY
                    : as_named ? O_WRONLY
                               : O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW;
  int fd = ::open(host.c_str(), flags | O_NONBLOCK, 0666);
  if (fd < 0) return nullptr;
  if ((flags & O_TRUNC) != 0) fd = AfterEmptying(host, fd);
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::FILE* f = ::fdopen(fd, output ? "wb" : "rb");
  if (!f) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return nullptr;
  }
  std::setvbuf(f, nullptr, _IONBF, 0);
  return f;
}

}  // namespace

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

std::string ErrorText(int error) { return std::strerror(error); }

FileHandle TryOpenInput(const std::string& host, int& error) {
  errno = 0;
  FileHandle f(OpenWithoutWaiting(host, false));
  error = f ? 0 : errno ? errno : ENOENT;
  return f;
}

FileHandle OpenInput(const std::string& host, const std::string& shown) {
  int error = 0;
  FileHandle f = TryOpenInput(host, error);
  if (!f) FailSystem("open", shown, error);
  return f;
}

FileIdentity IdentityOf(const std::string& written) {
  std::string host = MapPath(written);
  struct stat st {};
  if (::stat(host.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return {};
    return {true, static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), ""};
  }
  // Not there: the name a link leads to, in the folder it is in.
  if (errno != ENOENT || FollowLinks(host) != LinkEnd::File) return {};
  const auto [folder, name] = SplitPath(host);
  if (name.empty() || ::stat(folder.c_str(), &st) != 0) return {};
  return {true, static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), name};
}

bool IsSameFile(std::FILE* open, const std::string& host) {
  struct stat a, b;
  return ::fstat(::fileno(open), &a) == 0 && ::stat(host.c_str(), &b) == 0 &&
         a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

FileFacts FileFactsOf(std::FILE* file) {
  struct stat st;
  if (::fstat(::fileno(file), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  return {true, static_cast<std::uint64_t>(st.st_size)};
}

std::uint64_t PlainFileSize(const std::string& host) {
  struct stat st;
  if (::stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  return static_cast<std::uint64_t>(st.st_size);
}

size_t ReadAt(std::FILE* file, char* to, size_t n, std::uint64_t offset, int& error) {
  const int fd = ::fileno(file);
  size_t got = 0;
  while (got < n) {
    const ssize_t r = ::pread(fd, to + got, n - got, static_cast<off_t>(offset + got));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      error = errno;
      break;
    }
    if (r == 0) break;
    got += static_cast<size_t>(r);
  }
  return got;
}

int WriteGathered(std::FILE* file, const std::string_view* pieces, size_t n) {
  constexpr size_t kMostPieces = 64;
  struct iovec iov[kMostPieces];
  size_t count = 0;
  for (size_t i = 0; i < n; ++i) {
    if (pieces[i].empty()) continue;
    if (count == kMostPieces) return EINVAL;
    iov[count++] = {const_cast<char*>(pieces[i].data()), pieces[i].size()};
  }
  // As stdio does: a short write goes on from where it stopped, a failed
  // one fails.
  struct iovec* at = iov;
  while (count > 0) {
    const ssize_t wrote = ::writev(::fileno(file), at, static_cast<int>(count));
    if (wrote < 0) return errno ? errno : EIO;
    auto left = static_cast<size_t>(wrote);
    while (count > 0 && left >= at->iov_len) {
      left -= at->iov_len;
      ++at;
      --count;
    }
    if (count > 0) {
      at->iov_base = static_cast<char*>(at->iov_base) + left;
      at->iov_len -= left;
    }
  }
  return 0;
}

void CreateOutput(OutputFile& out, const std::string& written) {
  out.name = written;
  out.pending.used = 0;
  // Links are followed as for the bulletins: never one another user planted
  // in a sticky folder, never the file behind a /proc link as a name.
  std::string host = MapPath(written);
  const LinkEnd end = FollowLinks(host);
  if (end == LinkEnd::Planted) Fail(Failure{"create", written, kPlantedLinkText, 0});
  errno = 0;
  out.file.reset(OpenWithoutWaiting(host, true, end == LinkEnd::Open));
  if (!out.file) FailSystem("create", written, errno ? errno : EACCES);
  struct stat st {};
  if (end == LinkEnd::Open &&
      (::fstat(::fileno(out.file.get()), &st) != 0 || S_ISREG(st.st_mode))) {
    out.file.reset();
    Fail(Failure{"create", written, kOpenFileLinkText, 0});
  }
}

int ProbeFile(const std::string& written, FolderNames& names) {
  const std::string host = MapPath(written, names);
  const int fd = ::open(host.c_str(), O_RDWR);
  if (fd >= 0) return ::close(fd) == 0 ? kProbeOpened : kProbeCloseFailed;
  switch (errno) {
    case ENOENT:
      return FolderExists(host) ? kDosFileNotFound : kDosPathNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kDosPathNotFound;
    case EMFILE:
    case ENFILE:
      return kDosTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
      return kDosAccessDenied;
    default:
      return kDosGeneralFailure;
  }
}

FileHandle OpenIfPresent(const std::string& written) {
  const std::string host = MapPath(written);
  errno = 0;
  FileHandle f(OpenWithoutWaiting(host, false));
  if (!f) {
    const int error = errno ? errno : ENOENT;
    if (error == ENOENT && FolderExists(host)) return f;
    FailSystem("open", written, error);
  }
  return f;
}

}  // namespace quillmar
