#include "host/system.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <exception>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace quillmar {

std::string CommandTail(const std::vector<std::string>& args) {
  std::string tail;
  for (const std::string& arg : args) {
    if (&arg != &args.front()) tail += ' ';
    tail += arg;
  }
  const size_t first = tail.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : tail.substr(first);
}

std::string PathText(const char* path_variable) {
  std::string path = path_variable ? path_variable : "";
#ifndef _WIN32
  for (char& c : path)
    if (c == ':') c = ';';
#endif
  return path;
}

Date Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  return Date{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

void PrepareConsole() {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  std::setvbuf(stderr, nullptr, _IONBF, 0);
#ifndef _WIN32
  std::signal(SIGPIPE, SIG_IGN);
#endif
}

void TakeStandardStreams() {
#ifndef _WIN32
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open gives the lowest free descriptor: this one.
    const int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != fd) ::close(null);
  }
#endif
}

void EndAbortsAsFatal() {
  // Only memory running out gets the program here: it throws nothing that
  // escapes a thread or a destructor otherwise. Nothing is allocated.
  std::set_terminate([] {
    std::fputs("Fatal error: Out of memory\n", stderr);
    std::_Exit(3);
  });
}

bool ShowsColours(std::FILE* stream) {
#ifdef _WIN32
  // A console, and one that shows the SGR sequences (Windows 10 and later,
  // once asked to); a file, a pipe or the NUL device gets plain text.
  const HANDLE out = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  DWORD mode = 0;
  if (!GetConsoleMode(out, &mode)) return false;
  return (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
         SetConsoleMode(out, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
#else
  return isatty(fileno(stream)) != 0;
#endif
}

}  // namespace quillmar
