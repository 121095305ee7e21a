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

// A console without colours whose lines go to a temporary file.
class CapturedConsole {
 public:
  CapturedConsole() : file_(ScratchFile()) {
    if (file_ == nullptr) ADD_FAILURE() << "cannot create a temporary file";
    con.out = file_;
    con.colour = false;
  }
  CapturedConsole(const CapturedConsole&) = delete;
  CapturedConsole& operator=(const CapturedConsole&) = delete;
  ~CapturedConsole() {
    if (file_ != nullptr) std::fclose(file_);
  }

  // Everything printed so far; each console line ends with "\n".
  std::string Text() {
    std::fflush(file_);
    std::rewind(file_);
    std::string text;
    char buf[4096];
    for (size_t got; (got = std::fread(buf, 1, sizeof buf, file_)) > 0;) text.append(buf, got);
    return text;
  }

  Console con;

 private:
  std::FILE* file_;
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
