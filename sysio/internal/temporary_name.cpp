#include "sysio/internal/temporary_name.h"

#include <algorithm>

namespace sysio {
namespace {

// The part of baseName that a temporary's name keeps: two dots and the suffix
// must fit beside it.
std::string_view keptOf(std::string_view baseName) {
  return baseName.substr(0, longestEntryName - 2 - temporarySuffixLength);
}

}  // namespace

std::string temporaryStem(std::string_view baseName) {
  std::string stem = ".";
  stem += keptOf(baseName);
  stem += '.';
  return stem;
}

bool isTemporaryName(std::string_view entry, std::string_view baseName) {
  const std::string_view kept = keptOf(baseName);
  const std::size_t stem = kept.size() + 2;
  if (entry.size() != stem + temporarySuffixLength || entry[0] != '.' || entry[stem - 1] != '.' ||
      entry.substr(1, kept.size()) != kept)
    return false;
  const std::string_view suffix = entry.substr(stem);
  return std::all_of(suffix.begin(), suffix.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
}

}  // namespace sysio
