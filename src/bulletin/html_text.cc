/*
 * Replaces five markup characters with references and hands other bytes to AppendCp437, in a
 * single pass over the input, so the & of a reference just written is not escaped again.
 */
#include "bulletin/html_text.h"

#include "bulletin/cp437.h"

namespace quillmar {

std::string HtmlText(std::string_view cp437) {
  std::string out;
  out.reserve(cp437.size());
  for (const char ch : cp437) {
    switch (ch) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        AppendCp437(out, static_cast<unsigned char>(ch));
    }
  }
  return out;
}

}  // namespace quillmar
