// Files on Windows; the POSIX side is in files.cc, which also holds the
// writing both share.
#ifdef _WIN32

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "host/error_text.h"
#include "host/files.h"
#include "host/paths.h"
#include "text/failure.h"

namespace quillmar {
namespace {

[[noreturn]] void FailSystem(const char* operation, const std::string& file, int error) {
  Fail(Failure{operation, file, ErrorText(error), 0});
}

// Every file is opened so that others may go on reading, writing, renaming
// or removing it: a board writing its log at the same moment is not locked
// out, nor is a caller reading a bulletin.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

struct Closer {
  explicit Closer(HANDLE handle) : h(handle) {}
  Closer(const Closer&) = delete;
  Closer& operator=(const Closer&) = delete;
  ~Closer() { CloseHandle(h); }
  HANDLE h;
};

HANDLE Open(const std::string& host, DWORD access, DWORD disposition, DWORD& error) {
  const HANDLE h = CreateFileW(WidePath(host).c_str(), access, kShareAll, nullptr, disposition,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  error = h == INVALID_HANDLE_VALUE ? GetLastError() : 0;
  return h;
}

// A C stream on `h`, in binary: CR LF is written and read exactly.
std::FILE* Stream(HANDLE h, bool write) {
  const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(h), write ? 0 : _O_RDONLY);
  if (fd < 0) {
    CloseHandle(h);
    return nullptr;
  }
  std::FILE* f = _fdopen(fd, write ? "wb" : "rb");
  if (f == nullptr) _close(fd);
  return f;
}

DWORD Attributes(const std::string& host) { return GetFileAttributesW(WidePath(host).c_str()); }

bool IsFolder(const std::string& host) {
  const DWORD a = Attributes(host);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The length of the root of a host path: "\\?\X:" or "\\?\UNC\server\share";
// 0 for a device name.
size_t RootLength(const std::string& host) {
  if (host.rfind("\\\\?\\UNC\\", 0) == 0) {
    size_t end = host.find('\\', 8);
    if (end != std::string::npos) end = host.find('\\', end + 1);
    return end == std::string::npos ? host.size() : end;
  }
  if (host.rfind("\\\\?\\", 0) == 0) return std::min<size_t>(6, host.size());
  return 0;
}

// The folder that holds `host` (a root with its final '\'), or empty for a
// root itself.
std::string Parent(const std::string& host) {
  const size_t root = RootLength(host);
  const size_t cut = host.find_last_of('\\');
  if (cut == std::string::npos || cut < root || host.size() <= root + 1) return {};
  return cut == root ? host.substr(0, root + 1) : host.substr(0, cut);
}

bool FolderExists(const std::string& host) {
  const std::string parent = Parent(host);
  return parent.empty() || IsFolder(parent);
}

// The errno value that a POSIX host gives for the same refusal.
int Errno(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_NOT_READY:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_NETWORK_ACCESS_DENIED:
      return EACCES;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      return EPIPE;
    default:
      return EIO;
  }
}

// The errno value for a refused open of `host`, told apart as POSIX does: a
// folder refuses writing as one, and a file standing where a folder should
// makes the path "not a directory".
int OpenErrno(DWORD error, const std::string& host) {
  if (error == ERROR_ACCESS_DENIED && IsFolder(host)) return EISDIR;
  const int e = Errno(error);
  if (e == ENOENT) {
    for (std::string up = Parent(host); !up.empty(); up = Parent(up)) {
      const DWORD a = Attributes(up);
      if (a == INVALID_FILE_ATTRIBUTES) continue;
      return (a & FILE_ATTRIBUTE_DIRECTORY) != 0 ? ENOENT : ENOTDIR;
    }
  }
  return e;
}

// Opens `written` for reading. POSIX opens a folder and fails at the first
// read; Windows refuses the open, which is reported as that read.
HANDLE OpenForReading(const std::string& written, const std::string& host, DWORD& error) {
  const HANDLE h = Open(host, GENERIC_READ, OPEN_EXISTING, error);
  if (h == INVALID_HANDLE_VALUE && error == ERROR_ACCESS_DENIED && IsFolder(host))
    FailSystem("read", written, EISDIR);
  return h;
}

// Opens (creating or emptying) `host` for writing; a device is not emptied.
HANDLE OpenForWriting(const std::string& host, DWORD& error) {
  // OPEN_ALWAYS and then truncating, since CREATE_ALWAYS refuses hidden files.
  const HANDLE h = Open(host, GENERIC_WRITE, OPEN_ALWAYS, error);
  if (h != INVALID_HANDLE_VALUE && GetFileType(h) == FILE_TYPE_DISK && !SetEndOfFile(h)) {
    error = GetLastError();
    CloseHandle(h);
    return INVALID_HANDLE_VALUE;
  }
  return h;
}

// The path of the file `h` is open on, through any symbolic links; empty
// when the system cannot tell.
std::string FinalPath(HANDLE h) {
  const DWORD n = GetFinalPathNameByHandleW(h, nullptr, 0, FILE_NAME_NORMALIZED);
  if (n == 0) return {};
  std::wstring path(n, L'\0');
  path.resize(GetFinalPathNameByHandleW(h, path.data(), n, FILE_NAME_NORMALIZED));
  if (path.empty()) return {};
  const int size = static_cast<int>(path.size());
  const int m = WideCharToMultiByte(CP_UTF8, 0, path.data(), size, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<size_t>(m), '\0');
  WideCharToMultiByte(CP_UTF8, 0, path.data(), size, text.data(), m, nullptr, nullptr);
  return text;
}

}  // namespace

std::string ErrorText(int error) {
  // The wording of glibc, which the POSIX hosts show.
  switch (error) {
    case ENOENT:
      return "No such file or directory";
    case EACCES:
      return "Permission denied";
    case EISDIR:
      return "Is a directory";
    case ENOTDIR:
      return "Not a directory";
    case EMFILE:
      return "Too many open files";
    case ENOSPC:
      return "No space left on device";
    case ENAMETOOLONG:
      return "File name too long";
    case ENOMEM:
      return "Cannot allocate memory";
    case EEXIST:
      return "File exists";
    case EROFS:
      return "Read-only file system";
    case EPIPE:
      return "Broken pipe";
    case EBADF:
      return "Bad file descriptor";
    case EINVAL:
      return "Invalid argument";
    case EIO:
      return "Input/output error";
    default:
      return std::strerror(error);
  }
}

FileHandle OpenInput(const std::string& written) {
  const std::string host = MapPath(written);
  DWORD error;
  const HANDLE h = OpenForReading(written, host, error);
  if (h == INVALID_HANDLE_VALUE) FailSystem("open", written, OpenErrno(error, host));
  FileHandle f(Stream(h, false));
  if (!f) FailSystem("open", written, EMFILE);
  std::setvbuf(f.get(), nullptr, _IONBF, 0);
  return f;
}

bool IsPlainFile(std::FILE* file) {
  const intptr_t h = _get_osfhandle(_fileno(file));
  return h != -1 && GetFileType(reinterpret_cast<HANDLE>(h)) == FILE_TYPE_DISK;
}

void CreateOutput(OutputFile& out, const std::string& written) {
  out.name = written;
  out.pending.clear();
  const std::string host = MapPath(written);
  DWORD error;
  const HANDLE h = OpenForWriting(host, error);
  if (h == INVALID_HANDLE_VALUE) FailSystem("create", written, OpenErrno(error, host));
  out.file.reset(Stream(h, true));
  if (!out.file) FailSystem("create", written, EMFILE);
  std::setvbuf(out.file.get(), nullptr, _IONBF, 0);
}

ReplacementFile::~ReplacementFile() {
  if (temporary.empty()) return;
  out.file.reset();
  DeleteFileW(WidePath(temporary).c_str());
}

void CreateReplacement(ReplacementFile& f, const std::string& written) {
  f.target = MapPath(written);
  f.out.name = written;
  // Refuse what creating the target itself would refuse: a folder, a file
  // that may not be written.
  DWORD error;
  const HANDLE h = Open(f.target, GENERIC_WRITE, OPEN_EXISTING, error);
  if (h == INVALID_HANDLE_VALUE) {
    if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION)
      FailSystem("create", written, OpenErrno(error, f.target));
  } else {
    if (GetFileType(h) != FILE_TYPE_DISK) {
      // A device or a pipe cannot be replaced: it is written as it is.
      f.out.pending.clear();
      f.out.file.reset(Stream(h, true));
      if (!f.out.file) FailSystem("create", written, EMFILE);
      std::setvbuf(f.out.file.get(), nullptr, _IONBF, 0);
      return;
    }
    // Through a symbolic link the file it names is replaced, not the link;
    // and the name keeps the spelling it has.
    const std::string real = FinalPath(h);
    if (!real.empty()) f.target = real;
    CloseHandle(h);
  }
  // A fresh name beside the target, as mkstemp makes on POSIX.
  const char* const kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::uint64_t seed = (static_cast<std::uint64_t>(GetCurrentProcessId()) << 32) ^ GetTickCount64();
  for (int attempt = 0;; ++attempt) {
    std::string name = f.target + ".QM";
    std::uint64_t v = seed;
    for (int i = 0; i < 6; ++i, v /= 36) name += kLetters[v % 36];
    const HANDLE t = Open(name, GENERIC_WRITE, CREATE_NEW, error);
    if (t != INVALID_HANDLE_VALUE) {
      f.temporary = name;
      f.out.pending.clear();
      f.out.file.reset(Stream(t, true));
      if (!f.out.file) FailSystem("create", written, EMFILE);
      break;
    }
    if ((error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) || attempt == 100)
      FailSystem("create", written, OpenErrno(error, name));
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
  }
  std::setvbuf(f.out.file.get(), nullptr, _IONBF, 0);
}

void MoveIntoPlace(ReplacementFile& f) {
  CloseOutput(f.out);
  if (f.temporary.empty()) return;
  if (!MoveFileExW(WidePath(f.temporary).c_str(), WidePath(f.target).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    FailSystem("replace", f.out.name, Errno(GetLastError()));
  f.temporary.clear();
}

int ProbeFile(const std::string& written) {
  const std::string host = MapPath(written);
  DWORD error;
  const HANDLE h = Open(host, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, error);
  if (h != INVALID_HANDLE_VALUE) return CloseHandle(h) ? -1 : 999;
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
      // A name Windows cannot hold is a name POSIX does not find.
      return FolderExists(host) ? 2 : 3;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return 3;
    case ERROR_TOO_MANY_OPEN_FILES:
      return 4;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
    case ERROR_NETWORK_ACCESS_DENIED:
      return 5;
    default:
      return 31;  // general failure
  }
}

bool ReadWholeFile(const std::string& written, std::string& data) {
  const std::string host = MapPath(written);
  DWORD error;
  const HANDLE h = OpenForReading(written, host, error);
  if (h == INVALID_HANDLE_VALUE) {
    const int e = OpenErrno(error, host);
    if (e == ENOENT && FolderExists(host)) return false;
    FailSystem("open", written, e);
  }
  const Closer closer{h};
  data.clear();
  char block[1 << 16];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(h, block, sizeof block, &got, nullptr)) {
      if (GetLastError() == ERROR_BROKEN_PIPE) return true;
      FailSystem("read", written, Errno(GetLastError()));
    }
    if (got == 0) return true;
    data.append(block, got);
  }
}

}  // namespace quillmar

#endif
