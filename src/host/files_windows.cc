// Files on Windows; the POSIX side is in files.cc, which also holds the
// writing both share.
#ifdef _WIN32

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
#include "host/replace_steps.h"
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
  for (char c : host.substr(host.find_last_of("\\/") + 1))
    id.name += c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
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
  // Opened without access, through links, as FileSize sees an open file.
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

namespace {

// A C runtime descriptor on `h`, which it then owns; -1 when none (and `h`
// is closed).
int Descriptor(HANDLE h) {
  const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(h), 0);
  if (fd < 0) CloseHandle(h);
  return fd;
}

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

void Close(int& fd) {
  if (fd >= 0) _close(fd);
  fd = -1;
}

std::string Join(const std::string& folder, const std::string& name) {
  return folder.empty() || folder.back() == '\\' ? folder + name : folder + "\\" + name;
}

std::string Upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return text;
}

// Takes the lock of a folder: a mutex named after it (nothing is left on
// disk), which Windows gives back when a run ends in any way.
HANDLE LockFolder(const std::string& folder, const std::string& written, Console& con) {
  std::uint64_t hash = 14695981039346656037ULL;  // FNV-1a, since a name holds no '\'
  for (char c : Upper(folder)) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
  char name[64];
  std::snprintf(name, sizeof name, "Local\\QUILLMAR-%016llx",
                static_cast<unsigned long long>(hash));
  const HANDLE mutex = CreateMutexA(nullptr, FALSE, name);
  if (mutex == nullptr) return nullptr;
  for (LockWait wait;;) {
    const DWORD got = WaitForSingleObject(mutex, 0);
    if (got == WAIT_OBJECT_0 || got == WAIT_ABANDONED) return mutex;
    if (got != WAIT_TIMEOUT) {
      CloseHandle(mutex);
      return nullptr;
    }
    WaitAgain(wait, written, con);
  }
}

void Unlock(HANDLE mutex) {
  if (mutex == nullptr) return;
  ReleaseMutex(mutex);
  CloseHandle(mutex);
}

// A folder's lock, given back when it goes.
struct FolderLock {
  explicit FolderLock(HANDLE held) : mutex(held) {}
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  ~FolderLock() { Unlock(mutex); }
  HANDLE mutex;
};

// Creates a new file for `base` in `folder`, which others may read and write
// but not remove while it is open: its handle tells other runs it is alive.
// Returns a descriptor and names the file in `name`; -1 with `error` set.
int CreateTemporary(const std::string& folder, const std::string& base, std::string& name,
                    DWORD& error) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = TemporaryName(base);
    const HANDLE h = CreateFileW(WidePath(Join(folder, name)).c_str(), GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) return Descriptor(h);
    error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
  }
  name.clear();
  return -1;
}

// Removes the temporaries for `base` that earlier runs left in `folder`: one
// that a live run holds open cannot be removed.
void RemoveLeftovers(const std::string& folder, const std::string& base) {
  WIN32_FIND_DATAW found;
  const HANDLE find = FindFirstFileW(WidePath(Join(folder, base + ".QM*")).c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    const std::wstring wide = found.cFileName;
    const int size = static_cast<int>(wide.size());
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string entry(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, entry.data(), n, nullptr, nullptr);
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && IsTemporaryOf(entry, base))
      DeleteFileW(WidePath(Join(folder, entry)).c_str());
  } while (FindNextFileW(find, &found));
  FindClose(find);
}

// Copies every byte of `from` over `to`, which ends where `from` does, and
// writes it to disk. 0, or the errno value of the failure.
int CopyAll(int from, int to) {
  std::vector<char> block(1 << 16);
  if (_lseeki64(from, 0, SEEK_SET) < 0 || _lseeki64(to, 0, SEEK_SET) < 0) return errno;
  long long at = 0;
  for (;;) {
    const int got = _read(from, block.data(), static_cast<unsigned>(block.size()));
    if (got < 0) return errno;
    if (got == 0) break;
    if (_write(to, block.data(), static_cast<unsigned>(got)) != got) return errno ? errno : ENOSPC;
    at += got;
  }
  if (_chsize_s(to, at) != 0) return errno;
  if (!FlushFileBuffers(HandleOf(to))) return Errno(GetLastError());
  return 0;
}

}  // namespace

// Windows decides the way when the member is made: its handle on the target
// keeps the file from being swapped meanwhile.
void SettleWay(Replacement&) {}

void StartMember(ReplacementSet& set, Replacement& m, const std::string& written, Console& con) {
  m.out.name = written;
  std::string target = MapPath(written);
  // Under the folder's lock: Windows refuses to move a file onto one that
  // another run holds open, even for a moment.
  FolderLock lock{LockFolder(Parent(target), written, con)};
  // Refuse what creating the target itself would refuse: a folder, a file
  // that may not be written.
  DWORD error;
  const HANDLE h = Open(target, GENERIC_WRITE, OPEN_EXISTING, error);
  DWORD links = 1;
  if (h == INVALID_HANDLE_VALUE) {
    if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION)
      FailSystem("create", written, OpenErrno(error, target));
  } else {
    if (GetFileType(h) != FILE_TYPE_DISK) {
      // A device or a pipe cannot be replaced: it is written as it is.
      m.way = Way::Direct;
      m.out.file.reset(Stream(h, true));
      if (!m.out.file) FailSystem("create", written, EMFILE);
      std::setvbuf(m.out.file.get(), nullptr, _IONBF, 0);
      return;
    }
    // Through a symbolic link the file it names is replaced, not the link;
    // and the name keeps the spelling it has.
    const std::string real = FinalPath(h);
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileInformationByHandle(h, &info)) links = info.nNumberOfLinks;
    m.existed = true;
    CloseHandle(h);
    if (!real.empty() && Upper(Parent(real)) != Upper(Parent(target))) {
      Unlock(lock.mutex);
      lock.mutex = LockFolder(Parent(real), written, con);
    }
    if (!real.empty()) target = real;
  }
  m.folder = Parent(target);
  m.name = target.substr(target.find_last_of('\\') + 1);
  m.base = TemporaryBase(m.name, 255);

  if (lock.mutex != nullptr) RemoveLeftovers(m.folder, m.base);
  {
    // Recorded at once, so that a failure finds it to remove.
    std::lock_guard<std::mutex> hold(set.lock);
    m.temporary_fd = CreateTemporary(m.folder, m.base, m.temporary, error);
  }
  Unlock(lock.mutex);
  lock.mutex = nullptr;
  if (m.temporary_fd < 0) FailSystem("create", written, OpenErrno(error, Join(m.folder, "x")));

  if (links > 1) {
    // The target has other names: the target itself is rewritten.
    m.way = Way::InPlace;
    const HANDLE t = Open(target, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, error);
    if (t == INVALID_HANDLE_VALUE) FailSystem("create", written, OpenErrno(error, target));
    m.target_fd = Descriptor(t);
  }
  HANDLE stream;
  if (!DuplicateHandle(GetCurrentProcess(), HandleOf(m.temporary_fd), GetCurrentProcess(), &stream,
                       0, FALSE, DUPLICATE_SAME_ACCESS))
    FailSystem("create", written, EMFILE);
  m.out.file.reset(Stream(stream, true));
  if (!m.out.file) FailSystem("create", written, EMFILE);
  std::setvbuf(m.out.file.get(), nullptr, _IONBF, 0);
}

void FinishNewText(Replacement& m) {
  CloseOutput(m.out);
  if (m.temporary_fd < 0) return;
  if (!FlushFileBuffers(HandleOf(m.temporary_fd)))
    FailSystem("write", m.out.name, Errno(GetLastError()));
  // A file open cannot be renamed; the folder's lock now keeps it alive.
  if (m.way == Way::Rename) Close(m.temporary_fd);
}

void LockFolders(ReplacementSet& set, Console& con) {
  // Each folder once, in one order for every run, so that two runs never
  // wait for each other.
  std::vector<std::pair<std::string, const Replacement*>> folders;
  for (const Replacement& m : set.members)
    if (m.way != Way::Direct) folders.emplace_back(Upper(m.folder), &m);
  std::sort(folders.begin(), folders.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  for (size_t i = 0; i < folders.size(); ++i) {
    if (i > 0 && folders[i].first == folders[i - 1].first) continue;
    const HANDLE mutex = LockFolder(folders[i].second->folder, folders[i].second->out.name, con);
    if (mutex != nullptr) set.held.push_back(reinterpret_cast<std::intptr_t>(mutex));
  }
}

void UnlockFolders(ReplacementSet& set) {
  for (std::intptr_t held : set.held) Unlock(reinterpret_cast<HANDLE>(held));
  set.held.clear();
}

int RenameIn(const Replacement& m, const std::string& from, const std::string& to) {
  return MoveFileExW(WidePath(Join(m.folder, from)).c_str(), WidePath(Join(m.folder, to)).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
             ? 0
             : Errno(GetLastError());
}

int LinkIn(const Replacement& m, const std::string& from, const std::string& to) {
  return CreateHardLinkW(WidePath(Join(m.folder, to)).c_str(),
                         WidePath(Join(m.folder, from)).c_str(), nullptr)
             ? 0
             : Errno(GetLastError());
}

int RemoveIn(const Replacement& m, const std::string& name) {
  return DeleteFileW(WidePath(Join(m.folder, name)).c_str()) ? 0 : Errno(GetLastError());
}

int CopyTargetAway(Replacement& m) {
  DWORD error = 0;
  int fd = CreateTemporary(m.folder, m.base, m.backup, error);
  if (fd < 0) return Errno(error);
  const int copied = CopyAll(m.target_fd, fd);
  Close(fd);
  return copied;
}

int CopyOverTarget(Replacement& m, bool earlier) {
  if (!earlier) return CopyAll(m.temporary_fd, m.target_fd);
  DWORD error;
  const HANDLE h = Open(Join(m.folder, m.backup), GENERIC_READ, OPEN_EXISTING, error);
  if (h == INVALID_HANDLE_VALUE) return Errno(error);
  int fd = Descriptor(h);
  if (fd < 0) return EMFILE;
  const int copied = CopyAll(fd, m.target_fd);
  Close(fd);
  return copied;
}

void RemoveTemporaries(Replacement& m) {
  m.out.file.reset();
  Close(m.temporary_fd);
  Close(m.target_fd);
  for (std::string* name : {&m.temporary, &m.backup}) {
    if (!name->empty()) DeleteFileW(WidePath(Join(m.folder, *name)).c_str());
    name->clear();
  }
}

int ProbeFile(const std::string& written, FolderNames& names) {
  const std::string host = MapPath(written, names);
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

#endif
