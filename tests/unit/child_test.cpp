// Where a popup window opens when its page asks for a place and a size.
#include "exam/child.h"

#include <gtest/gtest.h>

namespace quorvex {
namespace {

// Each case checks one wish alone. A width or height is the client size, so the 2 × 21 frame is
// added: 500 × 400 gives 502 × 421. A size below 100 is raised to 100, so 50 × 60 gives 102 × 121.
// A place is pushed back inside the desktop, so X 5000 gives 1280 − 354 = 926.
TEST(PopupBounds, EachWishAppliesWhenSetWithinTheDesktopAndAtLeast100Wide) {
  const TNwBox desktop{0, 0, 1280, 1024};
  const TNwBox form{464, 384, 352 + 2, 256 + 21};  // client 352 × 256 in a 2 × 21 frame
  const struct {
    const char* what;
    TNwPopupFeatures features;
    TNwBox bounds;
  } cases[] = {
      {"nothing asked", {}, form},
      {"a place", {.X = 10, .Y = 20, .XSet = true, .YSet = true}, {10, 20, 354, 277}},
      {"a size",
       {.Width = 500, .Height = 400, .WidthSet = true, .HeightSet = true},
       {464, 384, 502, 421}},
      {"too small",
       {.Width = 50, .Height = 60, .WidthSet = true, .HeightSet = true},
       {464, 384, 102, 121}},
      {"off the left and top", {.X = -30, .Y = -5, .XSet = true, .YSet = true}, {0, 0, 354, 277}},
      {"off the right and bottom",
       {.X = 5000, .Y = 5000, .XSet = true, .YSet = true},
       {1280 - 354, 1024 - 277, 354, 277}},
      {"a value without its flag", {.X = 10, .Width = 500}, form},
  };
  for (const auto& c : cases) {
    // The 2 and 21 are the frame's extra width and height, the same frame already counted in
    // `form`.
    EXPECT_EQ(PopupBounds(form, 2, 21, c.features, desktop), c.bounds) << c.what;
  }
  // A desktop that starts left of 0 clamps at 0.
  EXPECT_EQ(PopupBounds(form, 2, 21, {.X = -300, .XSet = true}, {-200, 0, 1480, 1024}).Left, 0);
}

// Zeros from PopupFeaturesOf count as unset when no size is given, so the popup stays centred.
// Once a width and height are given, a left or top of 0 is a real place: 0, 0 with 300 × 200 gives
// 0, 0, 302 × 221.
TEST(PopupFeaturesOf, APlaceAskedWithASizeCountsAtZeroToo) {
  const TNwBox desktop{0, 0, 1280, 1024};
  const TNwBox form{464, 384, 354, 277};
  const struct {
    const char* what;
    int x, y, width, height;
    TNwBox bounds;
  } cases[] = {
      {"nothing asked: centred", 0, 0, 0, 0, form},
      {"left and top 0 with a size", 0, 0, 300, 200, {0, 0, 302, 221}},
      {"top 0, left 5", 5, 0, 300, 200, {5, 0, 302, 221}},
      {"a place without a size", 10, 20, 0, 0, {10, 20, 354, 277}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PopupBounds(form, 2, 21, PopupFeaturesOf(c.x, c.y, c.width, c.height), desktop),
              c.bounds)
        << c.what;
  }
}

}  // namespace
}  // namespace quorvex
