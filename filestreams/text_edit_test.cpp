#include "filestreams/text_edit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace filestreams {
namespace {

struct EditCase {
  std::string before;
  std::string after;
};

// Runs the edit in place on a copy with room to spare, and checks that it
// returned the string it was given.
void expectEdits(char* (*edit)(char*), const std::vector<EditCase>& cases) {
  for (const EditCase& c : cases) {
    SCOPED_TRACE("input \"" + c.before + "\"");
    std::vector<char> text(c.before.begin(), c.before.end());
    text.push_back('\0');
    EXPECT_EQ(edit(text.data()), text.data());
    EXPECT_EQ(std::string(text.data()), c.after);
  }
}

TEST(TextEdit, StripNewlineRemovesOneTrailingLineFeed) {
  expectEdits(stripNewline, {
                                {"A\r\n", "A\r"},
                                {"A\n ", "A\n "},
                                {"\n\n", "\n"},
                                {"\n", ""},
                                {"", ""},
                                {"AB", "AB"},
                            });
}

TEST(TextEdit, TrimSpacesTrimsOnlySpacesAtBothEnds) {
  expectEdits(trimSpaces, {
                              {"  A B  ", "A B"},
                              {"   ", ""},
                              {"\tA", "\tA"},
                              {"A\t ", "A\t"},
                              {" A  B", "A  B"},
                              {"", ""},
                              {"AB", "AB"},
                          });
}

TEST(TextEdit, CapitalizeWordsSplitsOnlyAtSpaces) {
  expectEdits(capitalizeWords, {
                                   {"SMITH", "Smith"},
                                   {"john  smith", "John  Smith"},
                                   {"3RD STREET", "3rd Street"},
                                   {"(NOTE) X", "(note) X"},
                                   {"O'NEIL", "O'neil"},
                                   {"ANNE-MARIE", "Anne-marie"},
                                   {"a.b\tc", "A.b\tc"},
                                   {" lead", " Lead"},
                                   {"\xE9T\xC9", "\xE9t\xC9"},
                                   {"", ""},
                               });
}

}  // namespace
}  // namespace filestreams
