#pragma once
// --json: one JSON document per command on standard output, for scripts and
// web pages. Texts from the data files are given in UTF-8.

#include <nlohmann/json.hpp>

#include <string_view>

namespace cli {

using Json = nlohmann::json;

// A text from a data file (code page 437) as a JSON string.
Json jsonText(std::string_view text);

// The document on one line, followed by a line end. Every control byte of a
// text is escaped (DEL as \u007f), so none reaches a terminal raw.
void printJson(const Json& document);

}  // namespace cli
