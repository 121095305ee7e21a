#pragma once

// Shared by the fuzz targets: a scratch folder for the process, whole-file
// reads and writes, a check that stops the run with a message, and the line
// rule written the plain way, as the reference for the line reader.

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "testing/reference_scan.h"

namespace quillmar::fuzz {

// Prints what failed and aborts, so that libFuzzer keeps the input.
[[noreturn]] inline void Stop(const char* check, const std::string& detail) {
  std::fprintf(stderr, "\nfuzz check failed: %s\n%s\n", check, detail.c_str());
  std::fflush(stderr);
  std::abort();
}

// `detail` is only evaluated when the check fails.
#define QFUZZ_CHECK(ok, detail)                                  \
  do {                                                           \
    if (!(ok)) ::quillmar::fuzz::Stop(#ok, std::string(detail)); \
  } while (0)

// A folder under the system's temporary folder for this process, removed
// when the process ends normally.
class Scratch {
 public:
  Scratch() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quillmar-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) Stop("mkdtemp", pattern);
    path_ = pattern;
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }
  std::string File(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

// The process's scratch folder, made at the first use.
inline const Scratch& ScratchDir() {
  static const Scratch dir;
  return dir;
}

// Where the console lines of the code under test go: nowhere.
inline std::FILE* ConsoleSink() {
  static std::FILE* const sink = std::fopen("/dev/null", "w");
  if (sink == nullptr) Stop("fopen", "/dev/null");
  return sink;
}

inline void WriteBytes(const std::string& path, std::string_view bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) Stop("fopen", path);
  if (std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) Stop("fwrite", path);
  if (std::fclose(f) != 0) Stop("fclose", path);
}

inline std::string ReadBytes(const std::string& path) {
  std::string data;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return data;
  char buf[1 << 14];
  for (size_t got; (got = std::fread(buf, 1, sizeof buf, f)) > 0;) data.append(buf, got);
  std::fclose(f);
  return data;
}

// The bytes a text reader sees: everything before the first Ctrl-Z, NUL
// bytes dropped.
inline std::string TextBytes(std::string_view data) {
  std::string out;
  for (const char c : data) {
    if (c == '\x1a') break;
    if (c != '\0') out += c;
  }
  return out;
}

// The lines of a text file, read the plain way.
inline std::vector<std::string> ReferenceLines(std::string_view data) { return PlainLines(data); }

// Shows bytes with the unprintable ones escaped, for check messages.
inline std::string Shown(std::string_view s, size_t limit = 200) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size() && i < limit; ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 32 && c < 127 && c != '\\' && c != '"') {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    }
  }
  if (s.size() > limit) out += "...";
  return out + "\"";
}

}  // namespace quillmar::fuzz
