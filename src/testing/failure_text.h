#pragma once

// Checks a failure's type and text in one line: the account that follows a
// region's message on the console.

#include <string>

#include "text/failure.h"

namespace quillmar {

// What `f()` fails with, as Describe words it; "no failure" when it returns.
template <typename F>
std::string FailureOf(F f) {
  try {
    f();
  } catch (const Failure& failure) {
    return Describe(failure);
  }
  return "no failure";
}

}  // namespace quillmar
