// Files on Windows; the POSIX side is in files_posix.cc, and the writing
// both share in files.cc.

#include "host/files_windows.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "host/error_text.h"
#include "host/files.h"
#include "host/paths.h"
#include "text/cut.h"
#include "text/failure.h"

namespace quillmar {
namespace {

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

bool FolderExists(const std::string& host) {
  const std::string parent = Parent(host);
  return parent.empty() || IsFolder(parent);
}

}  // namespace

int OpenErrno(unsigned long error, const std::string& host) {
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

namespace {

// Opens `written` for reading. POSIX opens a folder and fails at the first
// read; Windows refuses the open, which is reported as that read.
HANDLE OpenForReading(const std::string& written, const std::string& host, DWORD& error) {
  const HANDLE h = Open(host, GENERIC_READ, OPEN_EXISTING, error);
  if (h == INVALID_HANDLE_VALUE && error == ERROR_ACCESS_DENIED && IsFolder(host))
    FailSystem("read", written, EISDIR);
  return h;
}

// The open file `h`, unbuffered, or no file (`h` closed) when the C library
// has no room for another.
FileHandle InputStream(HANDLE h) {
  FileHandle f(Stream(h, false));
  if (f) std::setvbuf(f.get(), nullptr, _IONBF, 0);
  return f;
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

}  // namespace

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

// The folder that holds `host` (a root with its final '\'), or empty for a
// root itself.
std::string Parent(const std::string& host) {
  const size_t root = RootLength(host);
  const size_t cut = host.find_last_of('\\');
  if (cut == std::string::npos || cut < root || host.size() <= root + 1) return {};
  return cut == root ? host.substr(0, root + 1) : host.substr(0, cut);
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

FileHandle OpenInput(const std::string& host, const std::string& shown) {
  DWORD error;
  const HANDLE h = OpenForReading(shown, host, error);
  if (h == INVALID_HANDLE_VALUE) FailSystem("open", shown, OpenErrno(error, host));
  FileHandle f = InputStream(h);
  if (!f) FailSystem("open", shown, EMFILE);
  return f;
}

FileHandle TryOpenInput(const std::string& host, int& error) {
  DWORD code;
  const HANDLE h = Open(host, GENERIC_READ, OPEN_EXISTING, code);
  if (h == INVALID_HANDLE_VALUE) {
    error = OpenErrno(code, host);
    return FileHandle();
  }
  FileHandle f = InputStream(h);
  error = f ? 0 : EMFILE;
  return f;
}

namespace {

// The volume and file index of the file or folder at `host`, through links.
bool VolumeAndIndex(const std::string& host, FileIdentity& id) {
  const HANDLE h =
      CreateFileW(WidePath(host).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  const bool disk = GetFileType(h) == FILE_TYPE_DISK && GetFileInformationByHandle(h, &info);
  CloseHandle(h);
  if (!disk) return false;
  id.known = true;
  id.volume = info.dwVolumeSerialNumber;
  id.index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
}

}  // namespace

FileIdentity IdentityOf(const std::string& written) {
  const std::string host = MapPath(written);
  FileIdentity id;
  if (VolumeAndIndex(host, id) || Attributes(host) != INVALID_FILE_ATTRIBUTES) return id;
  // Not there: its folder's, and its name, whose case Windows ignores.
  const std::string folder = Parent(host);
  if (!VolumeAndIndex(folder.empty() ? "." : folder, id)) return {};
  id.name = Upper(host.substr(host.find_last_of("\\/") + 1));
  return id;
}

bool IsSameFile(std::FILE* open, const std::string& host) {
  BY_HANDLE_FILE_INFORMATION a, b;
  const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(open)));
  if (h == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(h, &a)) return false;
  // No access asked for: only the file's identity is read.
  const HANDLE other = CreateFileW(WidePath(host).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (other == INVALID_HANDLE_VALUE) return false;
  const Closer closer(other);
  return GetFileInformationByHandle(other, &b) &&
         a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

FileFacts FileFactsOf(std::FILE* file) {
  const intptr_t h = _get_osfhandle(_fileno(file));
  if (h == -1 || GetFileType(reinterpret_cast<HANDLE>(h)) != FILE_TYPE_DISK) return {};
  LARGE_INTEGER size;
  if (!GetFileSizeEx(reinterpret_cast<HANDLE>(h), &size)) return {true, 0};
  return {true, static_cast<std::uint64_t>(size.QuadPart)};
}

std::uint64_t PlainFileSize(const std::string& host) {
  // Opened without access, through links, as FileFactsOf sees an open file.
  const HANDLE h = CreateFileW(WidePath(host).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 0;
  const Closer closer(h);
  LARGE_INTEGER size;
  if (GetFileType(h) != FILE_TYPE_DISK || !GetFileSizeEx(h, &size)) return 0;
  return static_cast<std::uint64_t>(size.QuadPart);
}

size_t ReadAt(std::FILE* file, char* to, size_t n, std::uint64_t offset, int& error) {
  const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  size_t got = 0;
  while (got < n) {
    OVERLAPPED at{};
    const std::uint64_t from = offset + got;
    at.Offset = static_cast<DWORD>(from);
    at.OffsetHigh = static_cast<DWORD>(from >> 32);
    DWORD read = 0;
    const DWORD want = static_cast<DWORD>(std::min<size_t>(n - got, 1u << 30));
    if (!ReadFile(h, to + got, want, &read, &at)) {
      if (GetLastError() != ERROR_HANDLE_EOF) error = Errno(GetLastError());
      break;
    }
    if (read == 0) break;
    got += read;
  }
  return got;
}

int WriteGathered(std::FILE* file, const std::string_view* pieces, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    errno = 0;
    if (!pieces[i].empty() &&
        std::fwrite(pieces[i].data(), 1, pieces[i].size(), file) != pieces[i].size())
      return errno ? errno : EIO;
  }
  return 0;
}

void CreateOutput(OutputFile& out, const std::string& written) {
  out.name = written;
  out.pending.used = 0;
  const std::string host = MapPath(written);
  DWORD error;
  const HANDLE h = OpenForWriting(host, error);
  if (h == INVALID_HANDLE_VALUE) FailSystem("create", written, OpenErrno(error, host));
  out.file.reset(Stream(h, true));
  if (!out.file) FailSystem("create", written, EMFILE);
  std::setvbuf(out.file.get(), nullptr, _IONBF, 0);
}

int ProbeFile(const std::string& written, FolderNames& names) {
  const std::string host = MapPath(written, names);
  DWORD error;
  const HANDLE h = Open(host, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, error);
  if (h != INVALID_HANDLE_VALUE) return CloseHandle(h) ? kProbeOpened : kProbeCloseFailed;
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
      // A name Windows cannot hold is a name POSIX does not find.
      return FolderExists(host) ? kDosFileNotFound : kDosPathNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return kDosPathNotFound;
    case ERROR_TOO_MANY_OPEN_FILES:
      return kDosTooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
    case ERROR_NETWORK_ACCESS_DENIED:
      return kDosAccessDenied;
    default:
      return kDosGeneralFailure;
  }
}

FileHandle OpenIfPresent(const std::string& written) {
  const std::string host = MapPath(written);
  DWORD error;
  const HANDLE h = OpenForReading(written, host, error);
  if (h == INVALID_HANDLE_VALUE) {
    const int e = OpenErrno(error, host);
    if (e == ENOENT && FolderExists(host)) return FileHandle();
    FailSystem("open", written, e);
  }
  FileHandle f(Stream(h, false));
  if (!f) FailSystem("open", written, EMFILE);
  std::setvbuf(f.get(), nullptr, _IONBF, 0);
  return f;
}

}  // namespace quillmar
