#pragma once

#include <string>
#include <vector>

namespace quillmar {

// Room in each of the lists `sub` and `excl`.
constexpr size_t kListEntries = 251;

// The settings of QUILLMAR.CFG. Members keep their key names.
struct Settings {
  std::string BBS;
  std::string LOG;
  float MAX = 0;
  std::string ANSI;
  std::string ASCII;
  std::string HTML;               // the HTML page; none is written when empty
  std::string JSON;               // the JSON document; none is written when empty
  std::vector<std::string> sub;   // "pattern,replacement" entries, in file order
  std::vector<std::string> excl;  // patterns, in file order
  std::string DIR;
  float DAYS = 0;  // the day count: the /DAYS=n switch unless a DAYS= line replaces it
};

}  // namespace quillmar
