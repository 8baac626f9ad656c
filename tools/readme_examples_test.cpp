// Every example of the README's bbsdata section, taken from the README as it
// stands and run on a fresh copy of the system `make demo` writes, so that the
// README and the demo cannot drift apart.
//
// The rules read the examples' comments: an example exits 0 unless its
// comment says "status 1" (then 1 is allowed too, with a message); a comment
// that begins with a digit is a line of the output, its fields separated by
// two or more spaces, an explanation in parentheses at its end left out.

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "testsupport/file_bytes.h"
#include "testsupport/program_runner.h"
#include "testsupport/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Outcome;

struct Example {
  std::string line;  // as the README shows it
  std::vector<std::string> words;
  std::string comment;
};

// Splits a shell line of the README into its words (double quotes group) and
// the comment after an unquoted '#'; a pipeline after an unquoted '|' is the
// reader's own and left out.
Example parseExample(const std::string& line) {
  Example e{line, {}, ""};
  std::string word;
  bool quoted = false, inWord = false, piped = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (!quoted && c == '#') {
      const std::size_t text = line.find_first_not_of(' ', i + 1);
      if (text != std::string::npos) e.comment = line.substr(text);
      break;
    }
    if (c == '"') quoted = !quoted;
    if (piped || (!quoted && c == '|')) {
      piped = true;
    } else if (!quoted && c == ' ') {
      if (inWord) e.words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      if (c != '"') word += c;
      inWord = true;
    }
  }
  if (inWord) e.words.push_back(word);
  return e;
}

// The indented block that follows the bbsdata heading.
std::vector<Example> readmeExamples(const std::string& readme) {
  std::vector<Example> examples;
  const std::vector<std::string> lines = testsupport::linesOf(readme);
  std::size_t i = 0;
  while (i < lines.size() && lines[i] != "## bbsdata: the data files from the shell") ++i;
  while (i < lines.size() && lines[i].rfind("    ", 0) != 0) ++i;
  for (; i < lines.size() && lines[i].rfind("    ", 0) == 0; ++i)
    examples.push_back(parseExample(lines[i].substr(4)));
  return examples;
}

// The output line a comment shows, as fields; empty when it shows none.
std::vector<std::string> shownFields(const std::string& comment) {
  if (comment.empty() || comment[0] < '0' || comment[0] > '9') return {};
  std::vector<std::string> fields;
  const std::regex gap(" {2,}");
  for (std::sregex_token_iterator f(comment.begin(), comment.end(), gap, -1), end; f != end; ++f)
    if (!f->str().empty() && f->str()[0] != '(') fields.push_back(*f);
  return fields;
}

bool hasLineStartingWith(const std::string& out, const std::vector<std::string>& fields) {
  for (const std::string& line : testsupport::linesOf(out)) {
    std::vector<std::string> got;
    std::size_t start = 0;
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
      got.push_back(line.substr(start, tab - start));
    got.push_back(line.substr(start));
    if (got.size() >= fields.size() && std::equal(fields.begin(), fields.end(), got.begin()))
      return true;
  }
  return false;
}

// A fresh demo system, with the bulletin tarvelin wrote in it; the README's
// absolute paths (/srv/bbs/node4, /backup/...) are taken beneath `elsewhere`.
struct DemoCopy {
  DemoCopy() {
    fs::create_directories(elsewhere());
    const Outcome made = testsupport::runProgram(MAKE_SAMPLE_SYSTEM_BINARY, {system()}, dir.str());
    EXPECT_EQ(made.status, 0) << made.err;
    const Outcome bulletin = testsupport::runProgram(TARVELIN_BINARY, {}, system());
    EXPECT_EQ(bulletin.status, 0) << bulletin.out << bulletin.err;
  }
  std::string system() const { return dir.at("demo"); }
  std::string elsewhere() const { return dir.at("elsewhere"); }

  // The example's arguments with its absolute paths moved beneath
  // elsewhere(), their directories made as a sysop would have them.
  std::vector<std::string> argumentsOf(const Example& e) const {
    std::vector<std::string> args(e.words.begin() + 1, e.words.end());
    for (std::size_t i = 0; i < args.size(); ++i) {
      if (args[i].empty() || args[i][0] != '/') continue;
      args[i] = elsewhere() + args[i];
      const bool isDirectory = i > 0 && (args[i - 1] == "--node-dir" || args[i - 1] == "--system");
      fs::create_directories(isDirectory ? fs::path(args[i]) : fs::path(args[i]).parent_path());
    }
    return args;
  }

  testsupport::TempDir dir;
};

TEST(ReadmeExamples, EveryBbsdataExampleRunsOnTheDemoSystem) {
  const std::vector<Example> examples = readmeExamples(testsupport::readText(README_PATH));
  ASSERT_FALSE(examples.empty()) << "no example block under the bbsdata heading of " README_PATH;
  for (const Example& e : examples) {
    SCOPED_TRACE(e.line);
    ASSERT_FALSE(e.words.empty());
    ASSERT_EQ(e.words[0], "bbsdata");
    const DemoCopy demo;
    const Outcome r = testsupport::runProgram(BBSDATA_BINARY, demo.argumentsOf(e), demo.system());
    if (e.comment.find("status 1") != std::string::npos && r.status == 1) {
      EXPECT_NE(r.err, "");
    } else {
      EXPECT_EQ(r.status, 0) << r.err;
    }
    if (const std::vector<std::string> fields = shownFields(e.comment); !fields.empty()) {
      EXPECT_TRUE(hasLineStartingWith(r.out, fields)) << r.out;
    }
  }
}

TEST(ReadmeExamples, ParsesQuotesCommentsAndPipelines) {
  const Example e = parseExample(R"(bbsdata stamp "John Smith" "A # B" 1 | less -R  # a comment)");
  EXPECT_EQ(e.words, (std::vector<std::string>{"bbsdata", "stamp", "John Smith", "A # B", "1"}));
  EXPECT_EQ(e.comment, "a comment");
  const Example c =
      parseExample(R"(bbsdata index find "john smith"  # 2  59488  John Smith  (user))");
  EXPECT_EQ(c.words.back(), "john smith");
  EXPECT_EQ(shownFields(c.comment), (std::vector<std::string>{"2", "59488", "John Smith"}));
  EXPECT_EQ(shownFields("silent and 0"), std::vector<std::string>{});
}

}  // namespace
