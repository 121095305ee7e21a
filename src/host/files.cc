// What file access does the same way on every host; the rest is in
// files_posix.cc and files_windows.cc, of which the build takes one.

#include "host/files.h"

#include <cerrno>

#include "host/error_text.h"
#include "host/paths.h"
#include "text/failure.h"

namespace quillmar {

void FailSystem(const char* operation, const std::string& file, int error) {
  Fail(Failure{operation, file, ErrorText(error), 0});
}

FileHandle OpenInput(const std::string& written) { return OpenInput(MapPath(written), written); }

size_t ReadOn(std::FILE* file, char* to, size_t n, int& error) {
  errno = 0;
  const size_t got = std::fread(to, 1, n, file);
  if (got < n && std::ferror(file)) error = errno ? errno : EIO;
  return got;
}

}  // namespace quillmar
