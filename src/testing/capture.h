#pragma once

// Captures what the program writes to the console and to the trace file, so
// tests can compare the bytes.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "host/console.h"
#include "host/files.h"
#include "host/trace.h"
#include "testing/temp_dir.h"

namespace quillmar {

// A console without colours whose two streams go to temporary files.
class CapturedConsole {
 public:
  CapturedConsole() {
    con.out.file = Scratch();
    con.err.file = Scratch();
  }
  CapturedConsole(const CapturedConsole&) = delete;
  CapturedConsole& operator=(const CapturedConsole&) = delete;
  ~CapturedConsole() {
    for (std::FILE* f : {con.out.file, con.err.file})
      if (f != nullptr) std::fclose(f);
  }

  // Everything printed so far on standard output; each line ends with "\n".
  std::string Out() { return AllOf(con.out.file); }
  // Everything printed so far on standard error.
  std::string Err() { return AllOf(con.err.file); }

  Console con;

 private:
  static std::FILE* Scratch() {
    std::FILE* f = ScratchFile();
    if (f == nullptr) ADD_FAILURE() << "cannot create a temporary file";
    return f;
  }
  static std::string AllOf(std::FILE* f) {
    std::string text;
    if (f == nullptr) return text;
    std::fflush(f);
    std::rewind(f);
    char buf[4096];
    for (size_t got; (got = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, got);
    return text;
  }
};

// A trace file created in its own temporary folder, tracing on.
class TraceFile {
  TempDir dir_;  // made before the file and removed after it

 public:
  TraceFile() {
    trace.on = true;
    CreateOutput(trace.file, dir_.File("QUILLMAR.TMP"));
  }

  // Closes the file and returns all its bytes; each line ends with CR LF.
  std::string Close() {
    CloseOutput(trace.file);
    return ReadFileBytes(dir_.File("QUILLMAR.TMP"));
  }

  Trace trace;
};

}  // namespace quillmar
