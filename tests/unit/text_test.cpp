// The lines of a text as the readers of desktop files and /proc take them.
#include "common/text.h"

#include <gtest/gtest.h>

namespace quorvex {
namespace {

TEST(SplitLines, AFinalNewlineEndsTheLastLineAndStartsNone) {
  using Lines = std::vector<std::string_view>;
  const struct {
    std::string_view text;
    Lines lines;
  } cases[] = {
      {"", {}},
      {"\n", {""}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\n\nb", {"a", "", "b"}},
      {"a\r\nb\n\n", {"a\r", "b", ""}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitLines(c.text), c.lines) << c.text;
}

}  // namespace
}  // namespace quorvex
