// Listing a folder on Windows; POSIX hosts have listing_posix.cc.

#include <windows.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/error_text.h"
#include "host/listing.h"
#include "host/paths.h"

namespace quillmar {
namespace {

struct FindCloser {
  explicit FindCloser(HANDLE handle) : h(handle) {}
  FindCloser(const FindCloser&) = delete;
  FindCloser& operator=(const FindCloser&) = delete;
  ~FindCloser() { FindClose(h); }
  HANDLE h;
};

bool IsFolder(const std::string& host) {
  const DWORD a = GetFileAttributesW(WidePath(host).c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Whether the entry `data`, at `host`, is a regular file: not a folder or a
// device, and a link (a reparse point) only when what it names opens as a
// file on disk.
bool IsRegular(const WIN32_FIND_DATAW& data, const std::string& host) {
  const DWORD a = data.dwFileAttributes;
  if ((a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) return false;
  if ((a & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return true;
  const HANDLE h =
      CreateFileW(WidePath(host).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  const bool file = GetFileInformationByHandle(h, &info) &&
                    (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
                    GetFileType(h) == FILE_TYPE_DISK;
  CloseHandle(h);
  return file;
}

}  // namespace

std::vector<ListedFile> ListFiles(const std::string& folder) {
  std::string host = MapPath(folder);  // "\\?\C:\BBS\LOGS", or a root such as "\\?\C:\"
  if (host.empty() || host.back() != '\\') host += '\\';
  const std::string shown_folder = folder.empty() ? "." : folder;
  // Every name is asked for: the system's own matching would also try the
  // short 8.3 names and their quirks.
  std::vector<ListedFile> found;
  WIN32_FIND_DATAW data;
  const HANDLE h = FindFirstFileExW(WidePath(host + "*").c_str(), FindExInfoBasic, &data,
                                    FindExSearchNameMatch, nullptr, 0);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    // A root has no "." entry, so an empty one lists nothing at all.
    if (error == ERROR_FILE_NOT_FOUND && IsFolder(host)) return found;
    FailSystem("list the folder", shown_folder, OpenErrno(error, host + "*"));
  }
  const FindCloser closer(h);
  do {
    const std::wstring_view wide = data.cFileName;
    std::string name = ToCodePage(CP_UTF8, wide);
    std::string path = host + name;
    if (!IsRegular(data, path)) continue;
    found.push_back({std::move(name), ToCodePage(CP_ACP, wide), std::move(path)});
  } while (FindNextFileW(h, &data));
  const DWORD error = GetLastError();
  if (error != ERROR_NO_MORE_FILES)
    FailSystem("list the folder", shown_folder, OpenErrno(error, host));
  return found;
}

std::string ListedName(const std::string& written) {
  return ToCodePage(CP_UTF8, FromCodePage(CP_ACP, written));
}

size_t LastComponentAt(const std::string& written) {
  size_t cut = written.find_last_of("\\/");
  if (cut == std::string::npos && written.size() >= 2 && written[1] == ':') cut = 1;
  return cut == std::string::npos ? 0 : cut + 1;
}

}  // namespace quillmar
