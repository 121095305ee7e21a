#pragma once

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace quillmar {

// A calendar day as the host gives it.
struct Date {
  int year = 0;  // four digits
  int month = 0;
  int day = 0;
};

// The command tail as typed: `args` joined by single blanks, leading blanks
// removed.
std::string CommandTail(const std::vector<std::string>& args);

// The PATH text with the host's separators read as ";" (empty when unset).
std::string PathText(const char* path_variable);

// Today's local date.
Date Today();

// The local calendar time at `now` (the host's own call, which Today uses).
std::tm LocalTime(std::time_t now);

// Makes standard output and standard error unbuffered, so that each console
// line, written in one go, reaches them whole and in order; and keeps a reader
// that goes away early (quillmar | head -1) from ending the run, whose job is
// the bulletins: console lines it cannot take are dropped. Never fails.
void PrepareConsole();

// Opens the null device on each of descriptors 0, 1 and 2 that is closed, so
// that no file the run opens (a bulletin, the trace) takes the place of a
// standard stream and receives console lines. Never fails.
void TakeStandardStreams();

// Makes a run that the C++ runtime would abort (an exception that cannot even
// be allocated once memory is gone, a failure in a destructor) end with the
// fatal report "Fatal error: Out of memory" and status 3 instead. Never fails.
void EndAbortsAsFatal();

// Whether `stream` (standard output or standard error) is a terminal, so
// colours can be shown. On Windows: a console, whose handling of the SGR
// sequences this turns on. Both streams stay in text mode there, so each
// console line ends with CR LF as Windows programs' output does.
bool ShowsColours(std::FILE* stream);

}  // namespace quillmar
