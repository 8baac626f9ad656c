#include "cli/index_check.h"

#include <utility>

#include "cli/data_session.h"
#include "cli/index_files.h"
#include "cli/text_output.h"
#include "datafiles/catalogue.h"
#include "datafiles/index_entry.h"
#include "datafiles/index_image.h"
#include "datafiles/text_field.h"

namespace cli {
namespace {

namespace E = datafiles::IndexEntry;

std::uint16_t userOf(const std::uint8_t* entry) { return datafiles::getU16(entry, E::indexUser); }

struct Checker {
  const IndexKind& kind;
  const datafiles::IndexImage& image;
  const UserNames& names;
  const ProblemSink& sink;
  IndexCheck::Index& found;

  void problem(Json json, const std::string& text) {
    ++found.problems;
    sink(std::move(json), text);
  }

  // Every user whose name the index does not lead to: not found at all, or
  // found as another user (who comes first in the probe sequence).
  void usersFound() {
    for (std::size_t u = 1; u <= names.users(); ++u) {
      const std::string& name = names.of(kind, u);
      if (name.empty()) continue;
      const std::int32_t slot = image.find(name);
      const std::string prefix = std::string(kind.fileName) + ": user " + std::to_string(u) + " " +
                                 escapedText(name) + ": ";
      if (slot == 0) {
        problem({{"problem", "notFound"},
                 {"index", kind.fileName},
                 {"user", u},
                 {"name", jsonText(name)}},
                prefix + "not found");
      } else if (const unsigned other = userOf(image.entry(slot)); other != u) {
        problem({{"problem", "findsOtherUser"},
                 {"index", kind.fileName},
                 {"user", u},
                 {"name", jsonText(name)},
                 {"slot", slot},
                 {"foundUser", other}},
                prefix + "finds user " + std::to_string(other) + " (slot " + std::to_string(slot) +
                    ")");
      }
    }
  }

  // Every entry naming a user whose record carries another name, or no user.
  void entriesMatch() {
    const std::size_t users = names.users();
    for (std::int32_t slot = 1; slot <= image.slotsRead(); ++slot) {
      const std::uint8_t* entry = image.entry(slot);
      const std::string name(datafiles::getText(entry, E::indexName));
      if (name.empty()) continue;
      ++found.entries;
      const std::size_t user = userOf(entry);
      const std::string prefix = std::string(kind.fileName) + ": slot " + std::to_string(slot) +
                                 " " + escapedText(name) + ": ";
      if (user < 1 || user > users) {
        problem({{"problem", "noSuchUser"},
                 {"index", kind.fileName},
                 {"slot", slot},
                 {"name", jsonText(name)},
                 {"user", user}},
                prefix + "user " + std::to_string(user) + " is beyond USERS.DAT");
      } else if (!datafiles::equalFolded(name, names.of(kind, user))) {
        const std::string& actual = names.of(kind, user);
        problem({{"problem", "otherName"},
                 {"index", kind.fileName},
                 {"slot", slot},
                 {"name", jsonText(name)},
                 {"user", user},
                 {"recordName", jsonText(actual)}},
                prefix + "user " + std::to_string(user) + "'s " + kind.fieldName + " is " +
                    (actual.empty() ? "empty" : escapedText(actual)));
      }
    }
  }
};

}  // namespace

std::size_t IndexCheck::problems() const {
  std::size_t all = 0;
  for (const Index& index : indexes) all += index.problems;
  return all;
}

IndexCheck checkIndexes(const UserNames& names, const ProblemSink& sink, Progress* progress) {
  IndexCheck check;
  check.users = names.users();
  for (const IndexKind& kind : {realNames(), aliases()}) {
    const std::string step = std::string("reading ") + kind.fileName;
    if (progress != nullptr) progress->setStep(step.c_str(), E::slotCount);
    const datafiles::IndexImage image(kind.file, progress != nullptr ? &Progress::advance : nullptr,
                                      progress);
    if (progress != nullptr) progress->clear();
    check.indexes.push_back({kind.fileName});
    Checker checker{kind, image, names, sink, check.indexes.back()};
    checker.usersFound();
    checker.entriesMatch();
  }
  return check;
}

int indexCheckCommand(const GlobalOptions& options) {
  // A missing index is checked as one without entries: every name is unfound.
  if (!openExistingUsers() || !openPresentIndexes()) return exitUnusable;
  Progress progress("index check");
  const UserNames names = readUserNames(&progress);
  Json list = Json::array();
  const IndexCheck check = checkIndexes(
      names,
      [&](Json problem, const std::string& text) {
        if (options.json)
          list.push_back(std::move(problem));
        else
          printLine(text);
      },
      &progress);
  if (options.json) printJson(list);
  // As a file-system check does: a clean index is silent and succeeds.
  return check.problems() == 0 ? exitSuccess : exitRefused;
}

}  // namespace cli
