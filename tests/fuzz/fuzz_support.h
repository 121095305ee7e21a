#pragma once

// Shared by the fuzz targets: a check that stops the run with a message, a
// scratch folder for the process and whole-file writes that stop it when
// they fail, and the line rule written the plain way, as the reference for
// the line reader.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "testing/reference_scan.h"
#include "testing/scratch.h"
#include "testing/text_bytes.h"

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

// The process's scratch folder, made at the first use and removed when the
// process ends normally.
inline const ScratchFolder& ScratchDir() {
  static const ScratchFolder dir;
  if (dir.path().empty()) Stop("mkdtemp", "no scratch folder in the temporary folder");
  return dir;
}

// Where the console lines of the code under test go: nowhere.
inline std::FILE* ConsoleSink() {
  static std::FILE* const sink = std::fopen("/dev/null", "w");
  if (sink == nullptr) Stop("fopen", "/dev/null");
  return sink;
}

// Creates or replaces the file at `path` with exactly `bytes`.
inline void WriteBytes(const std::string& path, std::string_view bytes) {
  if (!WriteWholeFile(path, bytes)) Stop("write", path);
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
