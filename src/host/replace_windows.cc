// The steps of a replacement on Windows; POSIX has its own in replace_posix.cc.

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "host/error_text.h"
#include "host/files_windows.h"
#include "host/paths.h"
#include "host/replace_steps.h"
#include "text/cut.h"
#include "text/failure.h"

namespace quillmar {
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

}  // namespace quillmar
