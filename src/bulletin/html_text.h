#pragma once

#include <string>
#include <string_view>

namespace quillmar {

// A text from the log or QUILLMAR.CFG made fit for the HTML page: each byte
// written as the UTF-8 of the character code page 437 shows for it (control
// bytes included, so an escape sequence is plain text) and & < > " ' as
// character references. Never fails.
std::string HtmlText(std::string_view cp437);

}  // namespace quillmar
