// What a PDF link for a new window asks before anything is fetched.
#include "exam/downloadfile.h"

#include <gtest/gtest.h>

#include "tests/support/checks_fakes.h"

namespace quorvex {
namespace {

// Each case runs DownloadFile with a save prompt that answers an empty optional, which is how a
// cancelled dialog is reported. The prompt must receive the proposed name and filter for that
// language. Neither ShowResult nor Headers may be called afterwards.
TEST(DownloadFile, TheDialogProposesTheLocalizedNameAndCancelFetchesNothing) {
  const struct {
    const char* language;
    bool with_filter;
    // The filter is expected to be empty whenever WithFilter is false, as the third case shows.
    const char *proposed, *filter;
  } cases[] = {
      {"en-us", true, "Please enter file name here.pdf", "PDF|*.pdf"},
      {"zh-cn", true, "请在这里输入文件名.pdf", "PDF|*.pdf"},
      {"en-us", false, "Please enter file name here.pdf", ""},
  };
  for (const auto& c : cases) {
    std::vector<std::string> asked, shown;
    int headers = 0;
    // The file type 0x0103 below has a low byte of 3. The last test shows FileTypeOf maps 3 to
    // .pdf, so this call reaches the save prompt.
    DownloadFile({
                     .Strings = &testing::ShippedStrings(c.language),
                     .AskSavePath =
                         [&](const std::string& proposed, const std::string& filter,
                             TNwDownloadFileSetup::TAnswer answer) {
                           asked = {proposed, filter};
                           answer(std::nullopt);
                         },
                     .ShowResult = [&](const std::string& text) { shown.push_back(text); },
                     .Headers =
                         [&](const TNwRequestUrl&) {
                           ++headers;
                           return TNwDownloadRequest{};
                         },
                     .WithFilter = c.with_filter,
                 },
                 0x0103, "https://exam.example/files/Report.PDF");  // only the low byte counts
    EXPECT_EQ(asked, (std::vector<std::string>{c.proposed, c.filter})) << c.language;
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(headers, 0) << "nothing is fetched";
  }
}

// Each URL might pass a plain string check but could be parsed differently by libcurl: a NUL byte
// before a look-alike suffix, a CR LF that starts a new header line, and a space inside the host.
// Each must fail before the prompt and before Headers, showing the RsDownloadFail text exactly
// once.
TEST(DownloadFile, AURLLibcurlWouldReadOtherwiseFailsAtOnceWithoutCookies) {
  // The NUL is appended as a char to a std::string so it stays in the URL. Written inside a single
  // literal, it would end the C string there.
  for (const std::string& url :
       {std::string("https://evil.test") + '\0' + ".exam.example/a.pdf",
        std::string("https://exam.example/a.pdf\r\nX: 1"), std::string("http://exam .example/")}) {
    bool asked = false;
    int headers = 0;
    std::vector<std::string> shown;
    DownloadFile({.Strings = &testing::ShippedStrings("en-us"),
                  .AskSavePath = [&](const std::string&, const std::string&,
                                     TNwDownloadFileSetup::TAnswer) { asked = true; },
                  .ShowResult = [&](const std::string& text) { shown.push_back(text); },
                  .Headers =
                      [&](const TNwRequestUrl&) {
                        ++headers;
                        return TNwDownloadRequest{};
                      }},
                 kFileTypePdf, url);
    EXPECT_FALSE(asked);
    EXPECT_EQ(headers, 0);
    // The expected text is read from the same shipped strings, so the check does not depend on the
    // wording.
    EXPECT_EQ(shown,
              std::vector<std::string>{testing::ShippedStrings("en-us").i18n("RsDownloadFail")})
        << url;
  }
}

// Type 1 is not a known file type, so no save prompt is raised; ShowResult and Headers are not
// given here.
TEST(DownloadFile, AnUnknownFileTypeAsksNothing) {
  bool asked = false;
  DownloadFile({.Strings = &testing::ShippedStrings("en-us"),
                .AskSavePath = [&](const std::string&, const std::string&,
                                   TNwDownloadFileSetup::TAnswer) { asked = true; }},
               1, "https://exam.example/a.pdf");
  EXPECT_FALSE(asked);
  // FileTypeOf gives the .pdf type for 3 and an empty optional for 4.
  EXPECT_EQ(FileTypeOf(3)->Extension, ".pdf");
  EXPECT_FALSE(FileTypeOf(4).has_value());
}

}  // namespace
}  // namespace quorvex
