#pragma once
// In-place edits of NUL-terminated strings read from files: names and lines.
// Only ASCII is interpreted: the space is byte 32, the line feed byte 10, and
// case changes only a-z and A-Z; tabs, carriage returns and bytes above 127
// stay as they are. Each returns the string it was given.

namespace filestreams {

// Removes one trailing line feed; a carriage return before it stays.
char* stripNewline(char* text);

// Removes spaces from both ends; spaces inside stay.
char* trimSpaces(char* text);

// Upper-cases the first byte of every word and lower-cases the rest. Only the
// space separates words, so a letter after an apostrophe or a hyphen is
// lower-cased, and a word that begins with a digit has no capital at all.
char* capitalizeWords(char* text);

}  // namespace filestreams
