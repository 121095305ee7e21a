// What the host gives the same way everywhere; the rest is in
// system_posix.cc and system_windows.cc, of which the build takes one.

#include "host/system.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace quillmar {

std::string CommandTail(const std::vector<std::string>& args) {
  std::string tail;
  for (const std::string& arg : args) {
    // Compares addresses, not text, so only the first argument goes without a blank: {"A", "A"}
    // gives "A A".
    if (&arg != &args.front()) tail += ' ';
    tail += arg;
  }
  const size_t first = tail.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : tail.substr(first);
}

Date Today() {
  const std::tm local = LocalTime(std::time(nullptr));
  return Date{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

void EndAbortsAsFatal() {
  // Only memory running out gets the program here: it throws nothing that
  // escapes a thread or a destructor otherwise. Nothing is allocated.
  std::set_terminate([] {
    std::fputs("Fatal error: Out of memory\n", stderr);
    std::_Exit(3);
  });
}

}  // namespace quillmar
