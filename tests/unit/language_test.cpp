/*
 * Checks the compiled-in language table and the INI reader and writer behind it. The resource must
 * begin with a UTF-8 BOM, use CRLF throughout, and hold two sections with the same 47 keys in the
 * same order. TNwI18n looks up a section's keys without regard to case. A missing key gives back
 * the key itself, or the default through i18nDef, and i18nf/i18nDefF fill printf-style arguments.
 * ParseIni and WriteIni must round-trip, SectionForLocale picks the section, and TNwI18n::_ keeps
 * a single instance for the process.
 */
#include "common/language.h"

#include <gtest/gtest.h>

#include "common/resources.h"
#include "common/text.h"

namespace quorvex {
namespace {

// value() throws if the resource is missing, which fails the calling test.
std::string Resource() {
  return LoadResource("LANGUAGEINI").value();
}

// Keys of each section in file order.
std::map<std::string, std::vector<std::string>> KeysInOrder(std::string_view text) {
  // Keys that come before any section header go under the empty section name.
  std::map<std::string, std::vector<std::string>> keys;
  std::string section;
  for (std::string_view line : SplitString(text, '\n')) {
    line = Trim(line);
    if (line.empty()) continue;
    if (line.front() == '[') {
      // The brackets are dropped by taking everything between the first and last character, so
      // "[en-us]" gives "en-us".
      section = std::string(line.substr(1, line.size() - 2));
    } else {
      // The key is the text before the first '='; a line without '=' is a key as a whole, because
      // find returns npos.
      keys[section].emplace_back(TrimRight(line.substr(0, line.find('='))));
    }
  }
  return keys;
}

TEST(LanguageTable, CompiledInWithBothSectionsAlike) {
  std::string bytes = Resource();
  // EF BB BF is the UTF-8 byte order mark.
  ASSERT_TRUE(bytes.starts_with("\xEF\xBB\xBF"));
  // Each LF must follow a CR. bytes[i - 1] cannot underflow, because the BOM assertion above
  // guarantees the first three bytes are not '\n'.
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n') {
      ASSERT_EQ(bytes[i - 1], '\r') << "bare LF at " << i;
    }
  }
  // substr(3) skips the BOM, so the first key is not read with it attached.
  auto keys = KeysInOrder(std::string_view(bytes).substr(3));
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys["en-us"].size(), 47u);
  EXPECT_EQ(keys["en-us"], keys["zh-cn"]);
  EXPECT_EQ(keys["en-us"].front(), "RsRegURLProtoFail");
  EXPECT_EQ(keys["en-us"].back(), "Cancel");
}

TEST(LanguageTable, LooksUpTheShippedValues) {
  TNwI18n en(Resource(), "en-us");
  TNwI18n zh(Resource(), "zh-cn");
  EXPECT_EQ(en.i18n("RsQuorvexModule"), "Quorvex module");
  EXPECT_EQ(en.i18n("RsInvalidToken"), "Invalid call arguments, please try again.");
  EXPECT_EQ(zh.i18n("RsClose"), "关闭");
  // Lookup ignores case: "rsclose" finds RsClose.
  EXPECT_EQ(en.i18n("rsclose"), "Close");
  EXPECT_EQ(en.i18n("RsForward"), "Forward");
  EXPECT_TRUE(en.i18n("Have found ban APP:%s.").starts_with("Please close %s"));
  EXPECT_EQ(en.i18n("banAPP").substr(0, 36), "todesk=ToDesk;DingTalk=Ding Talk;Fei");
  EXPECT_NE(en.i18n("banAPP").find(";TeamViewer=Team View; EVCapture=EV Record;"),
            std::string::npos);
  EXPECT_NE(en.i18n("RsMultipleScreenTip").find("RDP,  teamviewer."), std::string::npos);
  EXPECT_EQ(en.i18nf("RsDownloadSuccessFully", {"/home/a/x.pdf"}),
            "Download File to /home/a/x.pdf successfully");
  EXPECT_EQ(zh.i18nf("In order to ensure exam performs normally, please change to a better "
                     "equipped computer, the current has a lower configuration, CPU:%d, "
                     "Memory:%dG",
                     {2, 4}),
            "为保证考试正常进行，请换一台电脑； 当前电脑配置较低， CPU: 2, 内存: 4G");
  for (const char* key : {"RsUpgradeURL", "RsProductURL"}) {
    EXPECT_TRUE(en.i18n(key).starts_with("https://")) << key;
    EXPECT_TRUE(zh.i18n(key).starts_with("https://")) << key;
  }
  // A missing key gives back the key itself; i18nDef gives its default instead.
  EXPECT_EQ(en.i18n("NoSuchKey"), "NoSuchKey");
  EXPECT_EQ(en.i18nDef("NoSuchKey", "fallback"), "fallback");
  // An integer given for a %s placeholder throws EFormatError rather than being formatted.
  EXPECT_THROW(en.i18nf("RsDownloadSuccessFully", {5}), EFormatError);
}

TEST(LanguageTable, ParsesByTheIniRules) {
  const std::string ini =
      "\xEF\xBB\xBF"
      "orphan=before any section\r"
      "[ Main ]\n"
      "; a comment\r\n"
      "  Spaced  =  value with = inside  \r\n"
      "Escaped=one\\ntwo\\n\r\n"
      "Other\\x=back\\slash\n"
      "Empty=\n"
      "NoValue\n"
      "Twice=first\n"
      // A key that starts with U+FEFF keeps it, as every character without case.
      "\xEF\xBB\xBFmarked=kept\n"
      "[other]\n"
      "Only=other\n"
      "[MAIN]\n"
      "Twice=second\n";
  // "main" finds both "[ Main ]" and "[MAIN]": section names are trimmed and compared without
  // case, their entries merge, and the later Twice wins.
  TNwI18n t(ini, "main");
  EXPECT_EQ(t.i18n("spaced"), "value with = inside");
  EXPECT_EQ(t.i18n("Escaped"), "one\n\rtwo\n\r");
  EXPECT_EQ(t.i18n("Other\\x"), "back\\slash");
  // "Empty=" is a present, empty value, so the default is not used; "NoValue" has no '=' and
  // counts as missing.
  EXPECT_EQ(t.i18nDef("Empty", "def"), "");
  EXPECT_EQ(t.i18nDef("NoValue", "def"), "def");
  EXPECT_EQ(t.i18n("NoValue"), "NoValue");
  EXPECT_EQ(t.i18n("Twice"), "second");
  EXPECT_EQ(t.i18n("Only"), "Only");
  // "orphan" comes before any section, so it is not part of "main".
  EXPECT_EQ(t.i18n("orphan"), "orphan");
  // é (C3 A9) changes case, while U+FEFF has no case and passes through unchanged.
  EXPECT_EQ(UpperText("\xEF\xBB\xBFmarked\xC3\xA9"), "\xEF\xBB\xBFMARKED\xC3\x89");
  EXPECT_EQ(LowerText("\xEF\xBB\xBFMARKED\xC3\x89"), "\xEF\xBB\xBFmarked\xC3\xA9");
  // A sequence cut short at the end is not lost.
  EXPECT_EQ(UpperText("cut\xD1"), "CUT\xEF\xBF\xBD");
  for (const char* key : {"\xEF\xBB\xBFmarked", "\xEF\xBB\xBFMARKED"}) {
    EXPECT_EQ(t.i18n(key), "kept");
  }
  // Without its leading U+FEFF the key does not match.
  EXPECT_EQ(t.i18nDef("marked", "def"), "def");
  // The default is unescaped as well.
  EXPECT_EQ(t.i18nDef("missing", "a\\nb"), "a\n\rb");
  EXPECT_EQ(t.i18nDefF("missing", "%s!", {"x"}), "x!");

  // With an unknown section, every lookup misses and defaults apply.
  TNwI18n unknown_section(ini, "fr-fr");
  EXPECT_EQ(unknown_section.i18nDef("Spaced", "def"), "def");
}

TEST(LanguageTable, WrittenBackItReadsAsTheSameTable) {
  for (const std::string& ini :
       {Resource(),
        std::string(
            "[a]\n[ b c ]\nx\n=v\n[\n;c\n\xEF\xBB\xBFk=\xEF\xBB\xBFv\n[]\ny= \t z\ncut\xD1\n")}) {
    // Round trip: writing and parsing again must give the same table, and writing again the same
    // bytes.
    const TIniData table = ParseIni(ini);
    const std::string written = WriteIni(table);
    EXPECT_EQ(ParseIni(written), table);
    EXPECT_EQ(WriteIni(ParseIni(written)), written);
  }
  // The writer emits a BOM and CRLF, upper-cases section and key names, orders keys (BARE before
  // KEY) and writes a key with no value without '='.
  EXPECT_EQ(WriteIni(ParseIni("[s]\nKey=v\nBare\n")), "\xEF\xBB\xBF[S]\r\nBARE\r\nKEY=v\r\n");
}

TEST(LanguageTable, EmptyOrMissingResource) {
  TNwI18n empty(std::string(), "en-us");
  EXPECT_EQ(empty.i18n("RsClose"), "RsClose");
  EXPECT_EQ(empty.i18nDef("RsClose", "def"), "RsClose");
  // An absent resource throws EResNotFound, while an empty string only yields an empty table.
  EXPECT_THROW(TNwI18n(std::nullopt, "en-us"), EResNotFound);
}

TEST(LanguageTable, SectionFollowsTheUserLocaleExactly) {
  // Only the exact spelling "zh-CN" selects Chinese; even "zh-cn" falls back to en-us.
  EXPECT_EQ(SectionForLocale("zh-CN"), "zh-cn");
  for (const char* other : {"zh-TW", "zh-HK", "zh-SG", "zh-cn", "en-GB", ""}) {
    EXPECT_EQ(SectionForLocale(other), "en-us") << other;
  }
}

TEST(LanguageTable, ProcessWideInstanceIsCreatedOnce) {
  INwI8n& first = TNwI18n::_("zh-cn");
  INwI8n& again = TNwI18n::_("en-us");
  // The first call's section is kept: the later call with "en-us" returns the same object, which
  // still answers in Chinese.
  EXPECT_EQ(&first, &again);
  EXPECT_EQ(&I18n(), &first);
  EXPECT_EQ(I18n().i18n("RsClose"), "关闭");
}

}  // namespace
}  // namespace quorvex
