// DOS paths on Windows; the POSIX mapping is in paths_posix.cc.

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "host/paths.h"

namespace quillmar {

std::wstring FromCodePage(unsigned page, std::string_view text) {
  // The system call fails on a length of 0, so empty text is answered here.
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  // The first call only measures. As the length is given explicitly, no terminator is counted or
  // written, and n is exactly the size of the result.
  const int n = MultiByteToWideChar(page, 0, text.data(), size, nullptr, 0);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(page, 0, text.data(), size, wide.data(), n);
  return wide;
}

std::string ToCodePage(unsigned page, std::wstring_view wide) {
  if (wide.empty()) return {};
  const int size = static_cast<int>(wide.size());
  const int n = WideCharToMultiByte(page, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(page, 0, wide.data(), size, text.data(), n, nullptr, nullptr);
  return text;
}

namespace {

std::string ToUtf8(std::wstring_view wide) { return ToCodePage(CP_UTF8, wide); }

// Only a to z change, which is enough for comparing with the device names.
wchar_t Upper(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - 32) : c; }

bool StartsWith(std::wstring_view s, std::wstring_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// Whether the last component of `path` is a bare name of a DOS device.
bool IsDevice(std::wstring_view path) {
  // Cutting at ':' too makes "C:NUL" a device. The whole component is compared, so "NUL.TXT" and
  // "COM0" are ordinary files.
  const size_t cut = path.find_last_of(L"\\:");
  std::wstring name(cut == std::wstring_view::npos ? path : path.substr(cut + 1));
  for (wchar_t& c : name) c = Upper(c);
  if (name == L"NUL" || name == L"CON" || name == L"PRN" || name == L"AUX") return true;
  return name.size() == 4 && (StartsWith(name, L"COM") || StartsWith(name, L"LPT")) &&
         name[3] >= L'1' && name[3] <= L'9';
}

std::wstring CurrentFolder() {
  const DWORD n = GetCurrentDirectoryW(0, nullptr);
  std::wstring cur(n, L'\0');
  // The measuring call counts the terminator and the second call does not, so the resize drops it.
  cur.resize(GetCurrentDirectoryW(n, cur.data()));
  return cur;
}

// The current folder of drive `letter` ("X:"), as the system keeps it.
std::wstring DriveFolder(std::wstring_view drive) {
  const std::wstring name(drive);
  const DWORD n = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
  std::wstring full(n, L'\0');
  full.resize(GetFullPathNameW(name.c_str(), n, full.data(), nullptr));
  return full;
}

// Splits an absolute path ("X:\..." or "\\server\share\...", with or without
// the "\\?\" prefix) into its root in "\\?\" form and the rest.
void SplitRoot(std::wstring_view path, std::wstring& root, std::wstring_view& rest) {
  if (StartsWith(path, L"\\\\?\\UNC\\")) {
    path.remove_prefix(8);
  } else if (StartsWith(path, L"\\\\?\\")) {
    path.remove_prefix(4);
  } else if (StartsWith(path, L"\\\\")) {
    path.remove_prefix(2);
  } else {
    root = L"\\\\?\\" + std::wstring(path.substr(0, 2));
    rest = path.substr(2);
    return;
  }
  if (path.size() >= 2 && path[1] == L':') {
    root = L"\\\\?\\" + std::wstring(path.substr(0, 2));
    rest = path.substr(2);
    return;
  }
  // server\share
  size_t end = path.find(L'\\');
  // The root runs to the second '\': SERVER\BBS\LOGS gives the root \\?\UNC\SERVER\BBS and the
  // rest \LOGS, so that ".." cannot climb out of the share.
  if (end != std::wstring_view::npos) end = path.find(L'\\', end + 1);
  if (end == std::wstring_view::npos) end = path.size();
  root = L"\\\\?\\UNC\\" + std::wstring(path.substr(0, end));
  rest = path.substr(end);
}

// The absolute form of `path`, whose separators are all '\'.
std::wstring Absolute(const std::wstring& path) {
  if (StartsWith(path, L"\\\\")) return path;
  const bool drive = path.size() >= 2 && path[1] == L':' &&
                     ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z'));
  if (drive) {
    if (path.size() >= 3 && path[2] == L'\\') return path;
    // Where the drive's current folder is its root, this doubles the '\'; MapPath drops the empty
    // component.
    return DriveFolder(path.substr(0, 2)) + L"\\" + path.substr(2);
  }
  const std::wstring cur = CurrentFolder();
  if (!path.empty() && path[0] == L'\\') {
    std::wstring root;
    std::wstring_view rest;
    // Only the root of the current folder counts: with C:\BBS current, \TRIBBS\X gives
    // \\?\C:\TRIBBS\X, which MapPath splits again.
    SplitRoot(cur, root, rest);
    return root + path;
  }
  return cur + L"\\" + path;
}

}  // namespace

std::string MapPath(std::string_view written) {
  // Converted before any search for '\': in some double-byte ANSI code pages the second byte of a
  // character can have the value of '\'.
  std::wstring path = FromCodePage(CP_ACP, written);
  for (wchar_t& c : path)
    if (c == L'/') c = L'\\';
  if (IsDevice(path) || StartsWith(path, L"\\\\.\\")) return ToUtf8(path);
  std::wstring root;
  std::wstring_view rest;
  // `rest` and `parts` are views into this string, so it has to live until `mapped` is built.
  const std::wstring full = Absolute(path);
  SplitRoot(full, root, rest);
  // The "\\?\" form takes no "." or ".." and no empty component.
  std::vector<std::wstring_view> parts;
  while (!rest.empty()) {
    const size_t sep = rest.find(L'\\');
    const std::wstring_view part = rest.substr(0, sep);
    rest = sep == std::wstring_view::npos ? std::wstring_view() : rest.substr(sep + 1);
    if (part.empty() || part == L".") continue;
    if (part == L"..") {
      // At the root there is nothing to pop, so C:\BBS\..\..\X.TXT ends as \\?\C:\X.TXT.
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::wstring mapped = root;
  for (std::wstring_view part : parts) (mapped += L'\\') += part;
  // A root alone needs its '\': \\?\C: would name the volume, not its top folder.
  if (parts.empty()) mapped += L'\\';
  return ToUtf8(mapped);
}

// Windows itself ignores case: nothing is listed.
std::string MapPath(std::string_view written, FolderNames&) { return MapPath(written); }

std::wstring WidePath(const std::string& host) { return FromCodePage(CP_UTF8, host); }

}  // namespace quillmar
