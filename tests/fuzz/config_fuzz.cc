// Fuzz target: QUILLMAR.CFG. The input is the whole file, read by ReadConfig
// from a scratch folder with the console going to /dev/null.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "config/config.h"
#include "fuzz_support.h"
#include "text/cp437.h"
#include "text/failure.h"

namespace quillmar::fuzz {
namespace {

std::FILE* NullConsole() {
  static std::FILE* const out = std::fopen("/dev/null", "w");
  if (out == nullptr) Stop("fopen", "/dev/null");
  return out;
}

// A setting read from the file holds bytes of one of its lines.
void CheckFromFile(const std::string& text, const std::string& value, const char* what) {
  QFUZZ_CHECK(text.find(value) != std::string::npos, std::string(what) + " " + Shown(value));
}

void CheckConfig(std::string_view data) {
  const std::string path = ScratchDir().File("QUILLMAR.CFG");
  WriteBytes(path, data);
  const std::string text = TextBytes(data);
  Console con{{NullConsole()}, {NullConsole()}};
  Settings cfg;
  cfg.DAYS = 7;
  try {
    const ConfigOutcome outcome = ReadConfig(path, cfg, con);
    QFUZZ_CHECK(!text.empty(), "an empty file was read");
    QFUZZ_CHECK(
        cfg.sub.size() <= kListEntries && cfg.excl.size() <= kListEntries,
        "lists of " + std::to_string(cfg.sub.size()) + " and " + std::to_string(cfg.excl.size()));
    if (outcome != ConfigOutcome::Ok) return;
    QFUZZ_CHECK(!cfg.BBS.empty() && !cfg.LOG.empty() && !cfg.DIR.empty() && !cfg.ANSI.empty() &&
                    !cfg.ASCII.empty() && cfg.MAX != 0,
                "accepted with a setting missing");
    // A file of UTF-8 (marked, or whose every byte above 7Fh is part of a
    // sequence) has its names turned into code page 437; paths stay as written.
    const bool utf8 = text.rfind("\xEF\xBB\xBF", 0) == 0 || IsUtf8(text);
    const std::string names = utf8 ? Utf8ToCp437(text) : text;
    CheckFromFile(names, cfg.BBS, "BBS");
    CheckFromFile(text, cfg.LOG, "LOG");
    CheckFromFile(text, cfg.DIR, "DIR");
    CheckFromFile(text, cfg.ANSI, "ANSI");
    CheckFromFile(text, cfg.ASCII, "ASCII");
    CheckFromFile(text, cfg.HTML, "HTML");
    CheckFromFile(text, cfg.JSON, "JSON");
    for (const std::string& s : cfg.sub) CheckFromFile(names, s, "SUB");
    for (const std::string& s : cfg.excl) CheckFromFile(names, s, "EXCL");
  } catch (const Failure& f) {
    // An orderly failure: an empty file, or a number too large for MAX= or
    // DAYS=.
    QFUZZ_CHECK(text.empty() || f.reason.find("Overflow") != std::string::npos,
                "failed with " + Describe(f));
  }
}

}  // namespace
}  // namespace quillmar::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  quillmar::fuzz::CheckConfig(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
