// ibus's settings as `gsettings get` prints them, read into switch keys and engines.
#include "platform/inputmethod.h"

#include <gtest/gtest.h>

namespace quorvex::platform {
namespace {

using Texts = std::vector<std::string>;

TEST(InputMethodSettings, StringListsAsGsettingsPrintsThem) {
  const struct {
    const char* printed;
    Texts texts;
  } cases[] = {
      {"['xkb:us::eng', 'libpinyin']\n", {"xkb:us::eng", "libpinyin"}},
      {"@as []\n", {}},
      {"[\"it's\", 'a\\'b']", {"it's", "a'b"}},
      // GVariant writes control characters by letter or number, and any character beyond.
      {"['tab\\there', 'line\\nbreak', 'caf\\u00e9', '\\U0001f600\\u0001', '\\x\\u12']",
       {"tab\there", "line\nbreak", "caf\u00e9", "\U0001f600\x01", "xu12"}},
      {"['open", {}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseStringList(c.printed), c.texts) << c.printed;
}

TEST(InputMethodSettings, SwitchKeysOfAcceleratorNames) {
  // Maps only "space" and "Hangul" to keysyms; any other name gives 0.
  auto keysym_of = [](const std::string& name) -> unsigned long {
    return name == "space" ? 0x20 : name == "Hangul" ? 0xff31 : 0;
  };
  // Three of the seven survive. Modifier names match in any case (<SHIFT>), and a bare key such as
  // Hangul needs no modifier. A <Release> entry, an unknown key name, a lone modifier and an
  // unclosed bracket are all dropped.
  const auto keys =
      ParseSwitchKeys({"<Super>space", "<Control><SHIFT>space", "<Release><Super>space",
                       "<Alt>nokey", "Hangul", "<Super>", "<Ctrl"},
                      keysym_of);
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_TRUE(keys[0].Super && !keys[0].Control && !keys[0].Shift && keys[0].Keysym == 0x20);
  EXPECT_TRUE(keys[1].Control && keys[1].Shift && !keys[1].Super);
  EXPECT_TRUE(!keys[2].Super && !keys[2].Control && keys[2].Keysym == 0xff31);

  // Exactly its modifiers: Super+Shift+Space is not Super+Space.
  TNativeKeyEvent event;
  event.Keysym = 0x20;
  event.SuperDown = true;
  EXPECT_TRUE(IsSwitchKeyEvent(event, keys[0]));
  event.ShiftDown = true;
  EXPECT_FALSE(IsSwitchKeyEvent(event, keys[0]));
}

// NextEngine returns the engine after the current one, wrapping to the first. An unknown current
// engine also gives the first, and an empty list gives "".
TEST(InputMethodSettings, TheNextEngineGoesRound) {
  const Texts engines = {"xkb:us::eng", "libpinyin", "anthy"};
  EXPECT_EQ(NextEngine(engines, "xkb:us::eng"), "libpinyin");
  EXPECT_EQ(NextEngine(engines, "anthy"), "xkb:us::eng");
  EXPECT_EQ(NextEngine(engines, "No engine is set."), "xkb:us::eng");
  EXPECT_EQ(NextEngine({}, "libpinyin"), "");
}

}  // namespace
}  // namespace quorvex::platform
