#include "text/search.h"

namespace quillmar {

long long Instr(std::string_view text, std::string_view pattern) {
  if (text.empty()) return 0;
  const size_t at = text.find(pattern);
  return at == std::string_view::npos ? 0 : static_cast<long long>(at) + 1;
}

bool Contains(std::string_view text, std::string_view pattern) { return Instr(text, pattern) != 0; }

size_t FindAny(const char* p, size_t size, const Needles& needles) {
  size_t best = size;
  const std::string_view hay(p, size);
  for (int i = 0; i < needles.count; ++i) {
    // A needle that starts before `best` may end after it.
    const size_t reach = best == size ? size : best + needles.n[i].size() - 1;
    const size_t at = hay.substr(0, reach).find(needles.n[i]);
    if (at != std::string_view::npos) best = at;
  }
  return best;
}

size_t FindLineEnd(const char* p, size_t size) {
  for (size_t i = 0; i < size; ++i)
    if (p[i] == '\r' || p[i] == '\n') return i;
  return size;
}

size_t AfterLastLineEnd(const char* p, size_t size) {
  for (size_t i = size; i > 0; --i)
    if (p[i - 1] == '\r' || p[i - 1] == '\n') return i;
  return 0;
}

size_t CountLineEnds(const char* p, size_t size, char next) {
  size_t count = 0;
  for (size_t i = 0; i < size; ++i) {
    const char after = i + 1 < size ? p[i + 1] : next;
    count += (p[i] == '\n') | ((p[i] == '\r') & (after != '\n'));
  }
  return count;
}

}  // namespace quillmar
