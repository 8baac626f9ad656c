/*
 * Builds and recognises temporary names by one layout, so both functions must change together.
 */
#include "sysio/temporary_name.h"

#include <algorithm>

namespace sysio {

std::string temporaryStem(std::string_view baseName) {
  std::string stem = ".";
  stem += baseName;
  stem += '.';
  return stem;
}

bool isTemporaryName(std::string_view entry, std::string_view baseName) {
  // The two dots count: A.DAT gives 7, so its temporaries have 13 characters.
  const std::size_t stem = baseName.size() + 2;
  // The length is compared first, which keeps the indexing in range.
  if (entry.size() != stem + temporarySuffixLength || entry[0] != '.' ||
      entry[stem - 1] != '.' || entry.substr(1, baseName.size()) != baseName)
    return false;
  const std::string_view suffix = entry.substr(stem);
  return std::all_of(suffix.begin(), suffix.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
}

}  // namespace sysio
