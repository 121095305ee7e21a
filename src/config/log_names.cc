#include "config/log_names.h"

#include <algorithm>
#include <utility>

#include "host/files.h"
#include "host/listing.h"
#include "host/paths.h"
#include "host/replace.h"
#include "text/failure.h"

namespace quillmar {
namespace {

unsigned char Fold(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 'a' && u <= 'z' ? static_cast<unsigned char>(u - 32) : u;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The length of the character at `i`: a lead byte and its continuation
// bytes, or a single byte where they do not form one.
size_t CharLength(std::string_view s, size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  const size_t n = c < 0xc2 ? 1 : c < 0xe0 ? 2 : c < 0xf0 ? 3 : c < 0xf5 ? 4 : 1;
  if (i + n > s.size()) return 1;
  for (size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xc0) != 0x80) return 1;
  return n;
}

bool SameChar(std::string_view a, size_t i, size_t na, std::string_view b, size_t j, size_t nb) {
  if (na != nb) return false;
  for (size_t k = 0; k < na; ++k)
    if (Fold(a[i + k]) != Fold(b[j + k])) return false;
  return true;
}

// <0, 0 or >0 as `a` sorts before, with or after `b` when digit runs are
// numbers and case is ignored.
int NaturalCompare(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    if (IsDigit(a[i]) && IsDigit(b[j])) {
      const size_t ei = std::find_if_not(a.begin() + i, a.end(), IsDigit) - a.begin();
      const size_t ej = std::find_if_not(b.begin() + j, b.end(), IsDigit) - b.begin();
      // Leading zeros do not change a number; then the longer run is larger.
      while (i + 1 < ei && a[i] == '0') ++i;
      while (j + 1 < ej && b[j] == '0') ++j;
      if (ei - i != ej - j) return ei - i < ej - j ? -1 : 1;
      const int c = a.substr(i, ei - i).compare(b.substr(j, ej - j));
      if (c != 0) return c;
      i = ei;
      j = ej;
      continue;
    }
    // A number sorts where its first digit would; a digit never meets one
    // here, so the two always differ.
    const unsigned char x = IsDigit(a[i]) ? '0' : Fold(a[i]);
    const unsigned char y = IsDigit(b[j]) ? '0' : Fold(b[j]);
    if (x != y) return x < y ? -1 : 1;
    ++i;
    ++j;
  }
  if (i < a.size()) return 1;
  return j < b.size() ? -1 : 0;
}

}  // namespace

bool WildcardMatch(std::string_view pattern, std::string_view name) {
  // Greedy, going back only to the last '*': the text it took grows by one
  // character at a time, so no pattern takes more than length × length steps.
  size_t p = 0, n = 0;
  size_t star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = ++p;
      resume = n;
      continue;
    }
    const size_t step = CharLength(name, n);
    if (p < pattern.size()) {
      const size_t len = CharLength(pattern, p);
      if ((pattern[p] == '?' && len == 1) || SameChar(pattern, p, len, name, n, step)) {
        p += len;
        n += step;
        continue;
      }
    }
    if (star == std::string_view::npos) return false;
    p = star;
    resume += CharLength(name, resume);
    n = resume;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool LogNameBefore(std::string_view a, std::string_view b) {
  const int c = NaturalCompare(a, b);
  return c != 0 ? c < 0 : a < b;
}

bool IsLogPattern(const std::string& LOG) {
  return LOG.find_first_of("*?", LastComponentAt(LOG)) != std::string::npos;
}

std::vector<LogName> FindLogs(const std::string& LOG, std::FILE* except) {
  if (!IsLogPattern(LOG)) return {{LOG, MapPath(LOG)}};
  const size_t start = LastComponentAt(LOG);
  const std::string folder = LOG.substr(0, start);
  const std::string pattern = ListedName(LOG.substr(start));
  std::vector<ListedFile> found = ListFiles(folder);
  // LOG=*.TMP under /DEBUG would read the trace as it grows, and a bulletin's
  // temporary may be removed by its run before it is opened.
  std::erase_if(found, [&](const ListedFile& f) {
    return !WildcardMatch(pattern, f.name) || IsTemporaryName(f.name) ||
           (except != nullptr && IsSameFile(except, f.host));
  });
  if (found.empty()) Fail(Failure{"find", LOG, "no file matches", 0});
  std::sort(found.begin(), found.end(),
            [](const ListedFile& x, const ListedFile& y) { return LogNameBefore(x.name, y.name); });
  std::vector<LogName> logs;
  logs.reserve(found.size());
  for (ListedFile& f : found) logs.push_back({folder + f.shown, std::move(f.host)});
  return logs;
}

}  // namespace quillmar
