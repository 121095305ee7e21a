// The host's services on POSIX; Windows has its own in system_windows.cc.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>

#include "host/system.h"

namespace quillmar {

std::string PathText(const char* path_variable) {
  std::string path = path_variable ? path_variable : "";
  for (char& c : path)
    if (c == ':') c = ';';
  return path;
}

std::tm LocalTime(std::time_t now) {
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

void PrepareConsole() {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  std::setvbuf(stderr, nullptr, _IONBF, 0);
  std::signal(SIGPIPE, SIG_IGN);
}

void TakeStandardStreams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open gives the lowest free descriptor: this one.
    const int null = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != fd) ::close(null);
  }
}

bool ShowsColours(std::FILE* stream) { return isatty(fileno(stream)) != 0; }

}  // namespace quillmar
