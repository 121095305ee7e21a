#include "host/current_folder.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace quillmar {

std::string CurrentFolder() {
  std::error_code error;
  const std::filesystem::path here = std::filesystem::current_path(error);
  return error ? std::string() : here.string();
}

bool IsRelativePath(std::string_view written) {
  std::string path(written);
  std::replace(path.begin(), path.end(), '\\', '/');
  // The system's own rule: "C:/TRIBBS" has a root on Windows and is a folder
  // named "C:" on POSIX.
  return std::filesystem::path(path).is_relative();
}

}  // namespace quillmar
