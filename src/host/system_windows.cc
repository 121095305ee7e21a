// The host's services on Windows; POSIX has its own in system_posix.cc.

#include <io.h>
#include <windows.h>

#include <cstdio>
#include <ctime>

#include "host/system.h"

namespace quillmar {

std::string PathText(const char* path_variable) { return path_variable ? path_variable : ""; }

std::tm LocalTime(std::time_t now) {
  std::tm local{};
  localtime_s(&local, &now);
  return local;
}

void PrepareConsole() {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  std::setvbuf(stderr, nullptr, _IONBF, 0);
}

// Not done on Windows: a run started there without a standard stream has
// not been tried.
void TakeStandardStreams() {}

bool ShowsColours(std::FILE* stream) {
  // A console, and one that shows the SGR sequences (Windows 10 and later,
  // once asked to); a file, a pipe or the NUL device gets plain text.
  const HANDLE out = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  DWORD mode = 0;
  if (!GetConsoleMode(out, &mode)) return false;
  return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
         SetConsoleMode(out, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

}  // namespace quillmar
