#pragma once

#include <string>
#include <string_view>

namespace quillmar {

// The bytes a text reader sees in a file of `data`: everything before the
// first Ctrl-Z, NUL bytes dropped. The plain reference of the line reader's
// rule, for tests and fuzz targets.
inline std::string TextBytes(std::string_view data) {
  std::string text;
  for (const char c : data) {
    if (c == '\x1a') break;
    if (c != '\0') text += c;
  }
  return text;
}

}  // namespace quillmar
