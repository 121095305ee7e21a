#pragma once

#include <string>
#include <string_view>

namespace quillmar {

// The host path of a DOS path: '\' and '/' both separate folders, and a
// component that does not exist in its exact spelling takes the one entry of
// its folder that differs from it only in case, as DOS names do.
std::string MapPath(std::string_view written);

}  // namespace quillmar
