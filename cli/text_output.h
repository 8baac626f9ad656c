#pragma once
// Plain results on standard output: one line per item, fields separated by
// tabs (so that cut and awk take them apart), texts as stored, except that no
// control byte of a data file reaches the terminal raw, and that in a UTF-8
// locale the code page 437 bytes are written as their UTF-8 characters.

#include <initializer_list>
#include <string>
#include <string_view>

namespace cli {

// The text with each byte below 32 and byte 127 written as "\xHH" (two
// lower-case hex digits: "\x1b" for ESC, "\x0a" for a line feed) and each
// backslash as "\\", so that the form reads back unambiguously; where the
// bytes would reach a terminal as they are stored and 128 to 159 would act
// as controls there (sysio::upperControlsReachTerminal), those too; every
// other byte as stored.
std::string escapedText(std::string_view text);

// The fields, each escaped, tab-separated, and a line end.
void printFields(std::initializer_list<std::string_view> fields);

// The text escaped, without a line end.
void printText(std::string_view text);

// A line whose texts are already escaped, and a line end.
void printLine(std::string_view line);

// The bytes as standard output shows them: in UTF-8 where the locale is
// UTF-8, as stored elsewhere.
std::string shownInLocale(std::string_view text);

// A stored text (a name given on the command line, say) as a message names
// it: escaped, and shown in the locale as above.
std::string shownText(std::string_view stored);

}  // namespace cli
