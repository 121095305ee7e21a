#pragma once

#include <string>
#include <string_view>

namespace quillmar {

// A text from the log or QUILLMAR.CFG made fit for the HTML page: each byte
// read as code page 437 and written as UTF-8, a control character (below 32,
// or 127) as its Unicode control picture so that an escape sequence shows as
// text, and & < > " ' as character references. Never fails.
std::string HtmlText(std::string_view cp437);

}  // namespace quillmar
