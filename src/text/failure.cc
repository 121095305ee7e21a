/*
 * Throws failures and words them according to which fields are set.
 */
#include "text/failure.h"

#include <utility>

namespace quillmar {

void Fail(Failure f) { throw std::move(f); }

void Fail(std::string reason) { Fail(Failure{"", "", std::move(reason), 0}); }

// The line number is tested first, so a failure that has one never shows its operation.
std::string Describe(const Failure& f) {
  if (f.line > 0) return f.file + " line " + std::to_string(f.line) + ": " + f.reason;
  if (!f.operation.empty()) return "Cannot " + f.operation + " " + f.file + ": " + f.reason;
  if (!f.file.empty()) return f.file + ": " + f.reason;
  return f.reason;
}

}  // namespace quillmar
