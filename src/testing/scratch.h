#pragma once

// Real files for tests and fuzz targets alike, without GoogleTest: a scratch
// folder removed when it goes, an anonymous scratch file, and whole-file reads
// and writes in binary. What a failure means is the caller's to say.

#include <stdlib.h>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <sys/stat.h>
#endif

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>

namespace quillmar {

// A fresh folder under the system's temporary folder, removed with all it
// holds when the object goes; its path is empty when none could be made.
class ScratchFolder {
 public:
  ScratchFolder() {
#ifdef _WIN32
    // No mkdtemp: numbered names until one is new.
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int i = 0; i <= 1000; ++i) {
      std::error_code ec;
      const std::string name =
          (base / ("quillmar-" + std::to_string(_getpid()) + "-" + std::to_string(i))).string();
      if (std::filesystem::create_directory(name, ec)) {
        path_ = name;
        break;
      }
      if (ec) break;
    }
#else
    std::string pattern = (std::filesystem::temp_directory_path() / "quillmar-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
#endif
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  ~ScratchFolder() {
    if (path_.empty()) return;
    std::error_code ec;
    // Read-only entries made by a test must not keep the folder alive.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(path_, ec))
      std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }

  // The folder's host path, without a final "/"; empty when it was not made.
  const std::string& path() const { return path_; }

  // The host path of `name` inside the folder.
  std::string File(std::string_view name) const { return path_ + "/" + std::string(name); }

 private:
  std::string path_;
};

// An anonymous scratch file, open for reading and writing in binary and gone
// once closed; null when none can be made. std::tmpfile, except on Windows,
// whose C runtime makes it in the root of the drive, where users may not.
inline std::FILE* ScratchFile() {
#ifdef _WIN32
  const std::filesystem::path folder = std::filesystem::temp_directory_path();
  for (int i = 0; i < 1000; ++i) {
    const std::string name =
        (folder / ("quillmar-" + std::to_string(_getpid()) + "-f" + std::to_string(i))).string();
    const int fd = _open(name.c_str(), _O_CREAT | _O_EXCL | _O_RDWR | _O_BINARY | _O_TEMPORARY,
                         _S_IREAD | _S_IWRITE);
    if (fd >= 0) return _fdopen(fd, "w+b");
  }
  return nullptr;
#else
  return std::tmpfile();
#endif
}

// Creates or replaces the file at `path` with exactly `bytes`; false when it
// cannot be written whole.
inline bool WriteWholeFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return !out.fail();
}

// Every byte of the file at `path`; empty when it cannot be read.
inline std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace quillmar
