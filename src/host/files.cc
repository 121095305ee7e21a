#include "host/files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "host/background.h"
#include "host/error_text.h"
#include "host/paths.h"
#include "text/failure.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace quillmar {
namespace {

[[noreturn]] void FailSystem(const char* operation, const std::string& file, int error) {
  Fail(Failure{operation, file, ErrorText(error), 0});
}

void Flush(OutputFile& out) {
  if (out.pending.empty()) return;
  errno = 0;
  if (std::fwrite(out.pending.data(), 1, out.pending.size(), out.file.get()) != out.pending.size())
    FailSystem("write", out.name, errno ? errno : EIO);
  out.pending.clear();
}

void FlushFile(OutputFile& out) {
  errno = 0;
  if (std::fflush(out.file.get()) != 0) FailSystem("write", out.name, errno ? errno : EIO);
}

// The POSIX side of the host layer; Windows has its own in files_windows.cc.
#ifndef _WIN32

// Whether the folder that holds the host path `host` exists.
bool FolderExists(const std::string& host) {
  const size_t slash = host.find_last_of('/');
  if (slash == std::string::npos) return true;
  std::error_code ec;
  return std::filesystem::is_directory(slash == 0 ? "/" : host.substr(0, slash), ec);
}

// The file that a chain of symbolic links ends at, whether it exists or not:
// a bulletin reached through a link replaces that file, and the link stays.
std::string FollowLinks(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
    std::error_code ec;
    const std::filesystem::path to = std::filesystem::read_symlink(path, ec);
    if (ec) break;
    path = (to.is_absolute() ? to : std::filesystem::path(path).parent_path() / to).string();
  }
  return path;
}

// Opens `host` without waiting: a pipe with no writer reads as empty, and
// one with no reader is refused (ENXIO) instead of blocking the run for ever.
// Null with errno set when the open fails.
std::FILE* OpenWithoutWaiting(const std::string& host, bool output) {
  const int flags = output ? O_WRONLY | O_CREAT | O_TRUNC : O_RDONLY;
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

FileHandle OpenInput(const std::string& written) {
  errno = 0;
  FileHandle f(OpenWithoutWaiting(MapPath(written), false));
  if (!f) FailSystem("open", written, errno ? errno : ENOENT);
  return f;
}

bool IsPlainFile(std::FILE* file) {
  struct stat st;
  return ::fstat(::fileno(file), &st) == 0 && S_ISREG(st.st_mode);
}

void CreateOutput(OutputFile& out, const std::string& written) {
  out.name = written;
  out.pending.clear();
  errno = 0;
  out.file.reset(OpenWithoutWaiting(MapPath(written), true));
  if (!out.file) FailSystem("create", written, errno ? errno : EACCES);
}
#endif

void WriteLine(OutputFile& out, std::string_view line) {
  out.pending.append(line);
  out.pending.append("\r\n");
  if (out.pending.size() >= kOutputBlock) {
    if (out.background != nullptr) {
      HandOver(*out.background);
    } else {
      Flush(out);
    }
  }
}

void FlushOutput(OutputFile& out) {
  if (out.background != nullptr) return HandOver(*out.background);
  Flush(out);
  FlushFile(out);
}

void WriteNow(OutputFile& out, const PendingBytes& bytes) {
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), out.file.get()) != bytes.size())
    FailSystem("write", out.name, errno ? errno : EIO);
  FlushFile(out);
}

void CloseOutput(OutputFile& out) {
  if (!out.file) return;
  Flush(out);
  errno = 0;
  const bool flushed = std::fflush(out.file.get()) == 0;
  std::FILE* f = out.file.release();
  const bool closed = std::fclose(f) == 0;
  if (!flushed || !closed) FailSystem("write", out.name, errno ? errno : EIO);
}

#ifndef _WIN32
ReplacementFile::~ReplacementFile() {
  if (temporary.empty()) return;
  out.file.reset();
  std::remove(temporary.c_str());
}

void CreateReplacement(ReplacementFile& f, const std::string& written) {
  f.target = FollowLinks(MapPath(written));
  f.out.name = written;
  // Refuse what creating the target itself would refuse: a folder, a file
  // that may not be written, a pipe that nobody reads (which would block).
  struct stat st {};
  const bool exists = ::stat(f.target.c_str(), &st) == 0;
  if (exists) {
    if (S_ISDIR(st.st_mode)) FailSystem("create", written, EISDIR);
    const int fd = ::open(f.target.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd < 0) FailSystem("create", written, errno);
    ::close(fd);
    if (!S_ISREG(st.st_mode)) {
      // A device or a pipe cannot be replaced: it is written as it is.
      CreateOutput(f.out, written);
      return;
    }
  }
  std::string name = f.target + ".QMXXXXXX";
  const int fd = ::mkstemp(name.data());
  if (fd < 0) FailSystem("create", written, errno);
  f.temporary = name;
  // Keep the target's permissions, or those a new file would get.
  mode_t mode;
  if (exists) {
    mode = st.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  ::fchmod(fd, mode);
  f.out.file.reset(::fdopen(fd, "wb"));
  if (!f.out.file) {
    ::close(fd);
    FailSystem("create", written, errno);
  }
  std::setvbuf(f.out.file.get(), nullptr, _IONBF, 0);
}

void MoveIntoPlace(ReplacementFile& f) {
  CloseOutput(f.out);
  if (f.temporary.empty()) return;
  if (std::rename(f.temporary.c_str(), f.target.c_str()) != 0)
    FailSystem("replace", f.out.name, errno);
  f.temporary.clear();
}

int ProbeFile(const std::string& written) {
  const std::string host = MapPath(written);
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

bool ReadWholeFile(const std::string& written, std::string& data) {
  const std::string host = MapPath(written);
  errno = 0;
  FileHandle f(OpenWithoutWaiting(host, false));
  if (!f) {
    const int error = errno ? errno : ENOENT;
    if (error == ENOENT && FolderExists(host)) return false;
    FailSystem("open", written, error);
  }
  data.clear();
  // Room for the whole file and a record more at once: growing step by step
  // would copy a large user file several times.
  struct stat st;
  if (::fstat(::fileno(f.get()), &st) == 0 && S_ISREG(st.st_mode))
    data.reserve(static_cast<size_t>(st.st_size) + 256);
  char block[1 << 16];
  for (;;) {
    const size_t got = std::fread(block, 1, sizeof block, f.get());
    data.append(block, got);
    if (got < sizeof block) {
      if (std::ferror(f.get())) FailSystem("read", written, errno ? errno : EIO);
      return true;
    }
  }
}
#endif

}  // namespace quillmar
