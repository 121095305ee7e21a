#pragma once

#include <string>

namespace quillmar {

// Appends to `out` the UTF-8 of the character a DOS screen shows for `byte`
// in code page 437: control bytes as their glyphs (an escape as an arrow),
// NUL as a blank, 7Fh as the house. Never fails.
void AppendCp437(std::string& out, unsigned char byte);

}  // namespace quillmar
