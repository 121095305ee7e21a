#pragma once

// Helpers for unit tests that need real files: scratch.h's, with a test
// failure where a file or folder cannot be made or written.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "testing/scratch.h"

namespace quillmar {

// A fresh folder under the system's temporary folder, removed with all it
// holds when the object goes; the test fails when none can be made.
class TempDir : public ScratchFolder {
 public:
  TempDir() {
    if (path().empty()) ADD_FAILURE() << "cannot create a folder in the temporary folder";
  }
};

// A temporary file holding `bytes`, positioned at its start.
class TempFile {
 public:
  explicit TempFile(std::string_view bytes) : file_(ScratchFile()) {
    if (file_ == nullptr) {
      ADD_FAILURE() << "cannot create a temporary file";
      return;
    }
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size())
      ADD_FAILURE() << "cannot write the temporary file";
    std::rewind(file_);
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() {
    if (file_ != nullptr) std::fclose(file_);
  }
  std::FILE* get() const { return file_; }

 private:
  std::FILE* file_;
};

// Creates or replaces the file at `path` with exactly `bytes`.
inline void WriteFileBytes(const std::string& path, std::string_view bytes) {
  if (!WriteWholeFile(path, bytes)) ADD_FAILURE() << "cannot write " << path;
}

}  // namespace quillmar
