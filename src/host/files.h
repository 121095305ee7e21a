#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/output.h"
#include "host/paths.h"

namespace quillmar {

// Opens the file at the DOS path `written` for reading, in binary. Fails with
// the system's reason when it cannot be opened.
FileHandle OpenInput(const std::string& written);

// Opens the file at the host path `host` for reading, in binary, as
// OpenInput does; a failure names it `shown`.
FileHandle OpenInput(const std::string& host, const std::string& shown);

// Opens the file at the host path `host` for reading as OpenInput does, or
// gives no file and sets `error` to the system's reason (an errno value), for
// a caller that may try again later. Never fails.
FileHandle TryOpenInput(const std::string& host, int& error);

// Whether the host path `host` names the file open as `open` (the same file
// through any other name or link). False when `host` cannot be looked at.
bool IsSameFile(std::FILE* open, const std::string& host);

// What tells one file from another whatever its name or the links to it: the
// device and inode (POSIX) or the volume and file index (Windows) of a file
// that is there; for one that is not, its folder's and its name in that
// folder. Not `known` for a device or a pipe, which are written as they are
// and may take several writers, nor for a path that cannot be looked at.
struct FileIdentity {
  bool known = false;
  std::uint64_t volume = 0;
  std::uint64_t index = 0;
  std::string name;  // for a file not there: its name in the folder
  bool operator==(const FileIdentity&) const = default;
};

// The identity of the file at the DOS path `written`, through links. Never
// fails.
FileIdentity IdentityOf(const std::string& written);

// What one look at the open `file` tells: whether it is a plain file on
// disk, whose reads never wait on a writer (not a pipe or a device), and the
// size it had then (0 for other files).
struct FileFacts {
  bool plain = false;
  std::uint64_t size = 0;
};
FileFacts FileFactsOf(std::FILE* file);

// The size of the plain file at the host path `host`, through links; 0 for
// other files and when it cannot be looked at.
std::uint64_t PlainFileSize(const std::string& host);

// Reads up to `n` bytes of the plain file `file` from `offset` into `to`;
// fewer only at its end. Several threads may read one file so at once.
// Returns the bytes read; on failure sets `error` (an errno value).
size_t ReadAt(std::FILE* file, char* to, size_t n, std::uint64_t offset, int& error);

// Writes the `n` pieces at `pieces` to the unbuffered `file`, one after
// another, as one write of their bytes together would: in one system call
// where the system gathers pieces. Returns the errno of a failed write, or 0.
int WriteGathered(std::FILE* file, const std::string_view* pieces, size_t n);

// Reads up to `n` bytes of `file` from where it stands; fewer only at its
// end. Returns the bytes read; on failure sets `error` (an errno value).
size_t ReadOn(std::FILE* file, char* to, size_t n, int& error);

// What the file probe answers: the file opened and closed, or the DOS code of
// the refusal.
enum ProbeAnswer : int {
  kProbeOpened = -1,
  kDosFileNotFound = 2,
  kDosPathNotFound = 3,
  kDosTooManyOpenFiles = 4,
  kDosAccessDenied = 5,  // which a read-only file or a folder gives too
  kDosGeneralFailure = 31,
  kProbeCloseFailed = 999,
};

// The file probe: opens `written` for reading and writing and closes it at
// once, and answers with a ProbeAnswer. Folders listed to match a name's case
// are kept in `names`.
int ProbeFile(const std::string& written, FolderNames& names);

// Opens the file at `written` for reading, in binary, like OpenInput; gives
// no file when it does not exist but its folder does. Fails when the folder
// is missing or the file cannot be opened.
FileHandle OpenIfPresent(const std::string& written);

}  // namespace quillmar
