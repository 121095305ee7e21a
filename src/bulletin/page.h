#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "bulletin/listing.h"

namespace quillmar {

// The HTML page of the bulletins: the BBS name, the title, a bar chart of the
// rows' Times and a table of the rows, one self-contained file without
// scripts. Texts from the log and QUILLMAR.CFG go through HtmlText; every
// line ends with CR LF. Never fails.
std::string HtmlPage(std::string_view bbs, std::string_view title,
                     const std::vector<ListedRow>& rows);

}  // namespace quillmar
