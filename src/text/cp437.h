#pragma once

#include <string>
#include <string_view>

namespace quillmar {

// The character that code page 437 shows for byte `b`, as a DOS screen does:
// 00h to 1Fh and 7Fh as their glyphs (NUL as a blank), 20h to 7Eh as ASCII.
char32_t Cp437Glyph(unsigned char b);

// Appends the UTF-8 form of `c`, a character below U+110000, to `out`.
void AppendUtf8(std::string& out, char32_t c);

// Whether every byte of `text` above 7Fh is part of a well-formed UTF-8
// sequence: no overlong form, no surrogate, nothing past U+10FFFF.
bool IsUtf8(std::string_view text);

// The UTF-8 text `utf8` in code page 437: bytes below 80h as they are, each
// character of CP437's bytes 80h to FFh as that byte, every other character
// (and every byte of a sequence that is not well formed) as "?".
std::string Utf8ToCp437(std::string_view utf8);

}  // namespace quillmar
