#include "cli/display_render.h"

#include <gtest/gtest.h>

#include <ostream>

namespace cli {
namespace {

struct Case {
  const char* name;
  std::string in;
  Rendering rendering;
  std::string out;
};

// The case's name, not its bytes, in the test's listing and failures.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class RenderTest : public ::testing::TestWithParam<Case> {};

TEST_P(RenderTest, RendersAsTheCallerSeesIt) {
  EXPECT_EQ(renderDisplayText(GetParam().in, GetParam().rendering), GetParam().out);
}

const Case cases[] = {
    {"PlainDropsColourAndClear", "@X0Ahi@CLS@", Rendering::Plain, "hi\n"},
    {"PlainKeepsMarkers", "@MOREON@x@PAUSE@", Rendering::Plain, "[MORE ON]x[PAUSE]\n"},
    {"ColourIsBackgroundThenForeground", "@X0Ahi", Rendering::Terminal, "\x1b[40;92mhi\x1b[0m\n"},
    {"PaletteOrderIsNotAnsiOrder", "@X14", Rendering::Terminal, "\x1b[44;31m\x1b[0m\n"},
    {"BrightBackground", "@XF0", Rendering::Terminal, "\x1b[107;30m\x1b[0m\n"},
    {"ClearScreenAndMarkers", "@CLS@@PAUSE@", Rendering::Terminal,
     "\x1b[2J\x1b[H\x1b[7m[PAUSE]\x1b[27m\x1b[0m\n"},
    {"NotAColourCodeStaysLiteral", "@XG1 @X1", Rendering::Terminal, "@XG1 @X1\x1b[0m\n"},
    {"TextEndingInLineEndGetsNoSecond", "a\n", Rendering::Terminal, "a\n\x1b[0m"},
    {"CodePage437ShownAsUtf8", "\xc9\xcd\xbb", Rendering::Plain, "\u2554\u2550\u2557\n"},
    {"EmptyFileIsOneEmptyLine", "", Rendering::Plain, "\n"},
    {"OwnEscapeSequencesAreShownNotObeyed", "a\x1b[2J\tb\x7f\n", Rendering::Terminal,
     "a\\x1b[2J\\x09b\\x7f\n\x1b[0m"},
};

// The row's name becomes part of the test's name, so it must be unique and hold only letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Cases, RenderTest, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace cli
