#pragma once
// Plain results on standard output: one line per item, fields separated by
// tabs (so that cut and awk take them apart), texts as stored.

#include <initializer_list>
#include <string_view>

namespace cli {

void printFields(std::initializer_list<std::string_view> fields);

}  // namespace cli
