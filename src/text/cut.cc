#include "text/cut.h"

#include "text/failure.h"

namespace quillmar {
namespace {

[[noreturn]] void FailArgument(const char* what) {
  Fail(std::string("Illegal function call: ") + what + " in a text cut");
}

size_t Clamp(long long n, size_t size) {
  return static_cast<unsigned long long>(n) < size ? static_cast<size_t>(n) : size;
}

}  // namespace

std::string_view Left(std::string_view s, long long n) {
  if (n < 0) FailArgument("negative length");
  return s.substr(0, Clamp(n, s.size()));
}

std::string_view Right(std::string_view s, long long n) {
  if (n < 0) FailArgument("negative length");
  const size_t k = Clamp(n, s.size());
  return s.substr(s.size() - k);
}

std::string_view Mid(std::string_view s, long long p, long long n) {
  if (p < 1) FailArgument("position below 1");
  if (n < 0) FailArgument("negative length");
  const size_t start = static_cast<size_t>(p - 1);
  if (static_cast<unsigned long long>(p - 1) >= s.size()) return {};
  return s.substr(start, Clamp(n, s.size() - start));
}

std::string_view Mid(std::string_view s, long long p) {
  if (p < 1) FailArgument("position below 1");
  if (static_cast<unsigned long long>(p - 1) >= s.size()) return {};
  return s.substr(static_cast<size_t>(p - 1));
}

std::string Blanks(long long n) {
  if (n < 0) FailArgument("negative count of blanks");
  return std::string(static_cast<size_t>(n), ' ');
}

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

}  // namespace quillmar
