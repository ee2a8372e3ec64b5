/*
 * Checks Format, which fills printf-like specifiers, optionally indexed as %1:s, from a list of
 * TNwFmtArg values. The first test pins the output for formats the program writes. The second
 * shows that a type mismatch, a missing argument, an unknown or unfinished specifier, or too much
 * width, precision or total padding throws EFormatError with a fixed message.
 */
#include "common/format.h"

#include <gtest/gtest.h>

#include <vector>

namespace quorvex {
namespace {

struct FormatCase {
  const char* format;
  std::vector<TNwFmtArg> args;
  const char* expected;
};

TEST(Format, WritesTheFormatsTheProgramUses) {
  // %x prints upper case, and %u of -1 wraps to 4294967295. %2.2d does not shorten 123. Widths and
  // precisions count characters, not bytes, so "%3s" on one CJK character adds two spaces. A
  // negative * width or precision adds nothing, giving "a|7". "%1:s %0:s %s" gives "b a b" because
  // an unindexed specifier takes the argument after the last one used.
  const FormatCase cases[] = {
      {"%0:s [TID %1:10u][%2:-8s] %3:s [%4:s]",
       {"2021-03-04 09:05:07:042 ", 5120, "INFO", "Form created", ""},
       "2021-03-04 09:05:07:042  [TID       5120][INFO    ] Form created []"},
      {"%0:s [TID %1:10u][%2:-8s] %3:s [%4:s]",
       {"t", 1234567890123LL, "WARNING", "m", "console"},
       "t [TID 1234567890123][WARNING ] m [console]"},
      {"%s.%2.2d.%s.log", {"quorvex", 0, ""}, "quorvex.00..log"},
      {"%s.%2.2d.%s.log", {"quorvex", 5, "console"}, "quorvex.05.console.log"},
      {"%s.%2.2d.%s.log", {"q", 123, "t"}, "q.123.t.log"},
      {"%s V%d.0", {"Quorvex", 8}, "Quorvex V8.0"},
      {"%s://%s/doexam/%s.html?%s",
       {"https", "exam.example.com", "E-17", "a=1&b=2"},
       "https://exam.example.com/doexam/E-17.html?a=1&b=2"},
      {"keyboard hook success, id:%d", {-42}, "keyboard hook success, id:-42"},
      {"CPU: %d, Memory: %dG", {4, 8}, "CPU: 4, Memory: 8G"},
      {"%5.3d|%-6d|%.4d", {7, -7, -7}, "  007|-7    |-0007"},
      {"%u", {-1}, "4294967295"},
      {"%x", {255}, "FF"},
      {"%*d|%-*s|", {4, 9, 3, "ab"}, "   9|ab |"},
      {"%*s|%.*d", {-5, "a", -2, 7}, "a|7"},
      {"%.2s|%3s|%-3s|", {"文字列", "中", "é"}, "文字|  中|é  |"},
      {"%1:s %0:s %s", {"a", "b"}, "b a b"},
      {"100%% %S", {"sure"}, "100% sure"},
      {"no placeholder", {}, "no placeholder"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Format(c.format, TNwFmtArgs(c.args)), c.expected) << c.format;
  }
}

TEST(Format, RaisesAFormatErrorForWrongOrMissingArguments) {
  const std::pair<const char*, std::vector<TNwFmtArg>> cases[] = {
      {"%d", {"text"}},
      {"%s", {5}},
      {"%s %s", {"one"}},
      {"%2:s", {"a", "b"}},
      {"%q", {1}},
      {"ends with %", {}},
      {"%*d", {"w", 1}},
      {"%-", {1}},
      // A width or precision from the arguments is held to the cap of a written one, and so is
      // the padding of the whole call.
      {"%1000001s", {"a"}},
      {"%*s", {2'000'000'000, "a"}},
      {"%-*s", {int64_t{1} << 40, "a"}},
      {"%.*d", {2'000'000'000, 1}},
      {"%.1000001d", {1}},
      {"%1000000s%1000000s", {"a", "b"}},
      {"%.600000d%600000d", {1, 2}},
  };
  for (const auto& [format, args] : cases) {
    EXPECT_THROW(Format(format, TNwFmtArgs(args)), EFormatError) << format;
  }
  EXPECT_EQ(Format("%*s", {1'000'000, "a"}).size(), 1'000'000u);
  try {
    Format("%d", {"x"});
    FAIL();
  } catch (const EFormatError& e) {
    // The message quotes the format, not the argument.
    EXPECT_STREQ(e.what(), "Format '%d' invalid or incompatible with argument");
  }
}

}  // namespace
}  // namespace quorvex
