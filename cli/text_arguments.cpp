#include "cli/text_arguments.h"

#include <optional>
#include <utility>

#include "cli/code_page.h"
#include "cli/diagnostics.h"
#include "datafiles/index_entry.h"
#include "sysio/program_arguments.h"

namespace cli {
namespace {

bool converted(TextKind kind, bool bytesAsGiven) {
  if (kind == TextKind::Path) return sysio::pathArgumentsAreUtf8();
  return !bytesAsGiven && sysio::argumentsAreUtf8();
}

// The stored form of value, or nothing after saying why there is none.
std::optional<std::string> storedForm(const std::string& label, const std::string& value,
                                      TextKind kind) {
  Unconvertible why;
  std::optional<std::string> stored = codePage437FromUtf8(value, &why);
  if (stored) return stored;
  const char* hint = kind == TextKind::Path ? "" : " (--raw takes the bytes as given)";
  if (why.character == 0)
    report("%s is not UTF-8 at byte %zu; nothing was changed%s", label.c_str(), why.offset, hint);
  else
    report("%s holds U+%04X at byte %zu, which code page 437 lacks; nothing was changed%s",
           label.c_str(), static_cast<unsigned>(why.character), why.offset, hint);
  return std::nullopt;
}

// Names in records and indexes hold at most maxNameLength bytes: a longer
// one (or an empty one, which no index can hold) is never cut or passed on.
bool nameFits(const std::string& label, const std::string& name) {
  constexpr std::size_t longest = datafiles::IndexEntry::maxNameLength;
  if (name.empty())
    report("%s: the name is empty", label.c_str());
  else if (name.size() > longest)
    report("%s: the name is longer than %zu characters", label.c_str(), longest);
  return !name.empty() && name.size() <= longest;
}

}  // namespace

std::optional<std::string> storedText(const std::string& label, const std::string& typed,
                                      bool bytesAsGiven) {
  if (!converted(TextKind::Text, bytesAsGiven)) return typed;
  return storedForm(label, typed, TextKind::Text);
}

void TextArguments::add(const CLI::Option* option, std::string& value, TextKind kind) {
  arguments_.push_back({option, &value, kind});
}

bool TextArguments::convert(bool bytesAsGiven) const {
  for (const Argument& a : arguments_) {
    if (a.option->count() == 0) continue;
    const std::string label = a.option->get_name();
    if (converted(a.kind, bytesAsGiven)) {
      std::optional<std::string> stored = storedForm(label, *a.value, a.kind);
      if (!stored) return false;
      *a.value = std::move(*stored);
    }
    if (a.kind == TextKind::Name && !nameFits(label, *a.value)) return false;
  }
  return true;
}

}  // namespace cli
