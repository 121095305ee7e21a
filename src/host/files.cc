#include "host/files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "host/error_text.h"
#include "host/links.h"
#include "host/paths.h"
#include "text/failure.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace quillmar {

void FailSystem(const char* operation, const std::string& file, int error) {
  Fail(Failure{operation, file, ErrorText(error), 0});
}

namespace {

// The POSIX side of the host layer; Windows has its own in files_windows.cc.
#ifndef _WIN32

// Whether the folder that holds the host path `host` exists.
bool FolderExists(const std::string& host) {
  const size_t slash = host.find_last_of('/');
  if (slash == std::string::npos) return true;
  std::error_code ec;
  return std::filesystem::is_directory(slash == 0 ? "/" : host.substr(0, slash), ec);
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
  const int fd = ::open(host.c_str(), flags | O_NONBLOCK, 0666);
  if (fd < 0) return nullptr;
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

#endif

}  // namespace

#ifndef _WIN32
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
#endif

FileHandle OpenInput(const std::string& written) { return OpenInput(MapPath(written), written); }

size_t ReadOn(std::FILE* file, char* to, size_t n, int& error) {
  errno = 0;
  const size_t got = std::fread(to, 1, n, file);
  if (got < n && std::ferror(file)) error = errno ? errno : EIO;
  return got;
}

#ifndef _WIN32
int ProbeFile(const std::string& written, FolderNames& names) {
  const std::string host = MapPath(written, names);
  const int fd = ::open(host.c_str(), O_RDWR);
  if (fd >= 0) return ::close(fd) == 0 ? -1 : 999;
  switch (errno) {
    case ENOENT:
      return FolderExists(host) ? 2 : 3;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return 3;
    case EMFILE:
    case ENFILE:
      return 4;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
      return 5;
    default:
      return 31;  // general failure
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
#endif

}  // namespace quillmar
