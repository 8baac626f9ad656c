#pragma once
// Plain results on standard output: one line per item, fields separated by
// tabs (so that cut and awk take them apart), texts as stored, except that no
// control byte of a data file reaches the terminal raw.

#include <initializer_list>
#include <string>
#include <string_view>

namespace cli {

// The text with each byte below 32 and byte 127 written as "\xHH" (two
// lower-case hex digits: "\x1b" for ESC, "\x0a" for a line feed) and each
// backslash as "\\", so that the form reads back unambiguously; every other
// byte as stored.
std::string escapedText(std::string_view text);

// The fields, each escaped, tab-separated, and a line end.
void printFields(std::initializer_list<std::string_view> fields);

// The text escaped, without a line end.
void printText(std::string_view text);

}  // namespace cli
