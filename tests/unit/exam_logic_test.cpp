/*
 * Checks the exam helpers that need no browser: building the exam URL from launch parameters,
 * recognising launch links, filling the load-error page template, the two-pass close decision, and
 * canonical origins and hosts. The error-page tests load the real LANGUAGEINI resource for en-us
 * and zh-cn, so their expectations follow the shipped strings. The origin table pins the exact
 * spelling OriginOf returns. The last check ties that spelling to BuildExamUrl, so the URL that is
 * loaded names the same host and port as the trusted origin.
 */
#include "common/resources.h"
#include "exam/examlogic.h"

#include <gtest/gtest.h>

#include "tests/support/checks_fakes.h"

namespace quorvex {
namespace {

TEST(ExamUrl, BuiltFromTheLaunchParametersWithTheHostCanonical) {
  EXPECT_EQ(BuildExamUrl({"1234", "d", "a=1&b=2", "p"}), "p://d/doexam/1234.html?a=1&b=2");
  EXPECT_EQ(BuildExamUrl({"1234", "d", "", "p"}), "p://d/doexam/1234.html?");
  EXPECT_EQ(BuildExamUrl({"e 1", "127.0.0.1:8080", "x=中 文", "http"}),
            "http://127.0.0.1:8080/doexam/e 1.html?x=中 文");
}

// Only the invokedexam path of this scheme counts, matched without regard to case. Another path of
// the same scheme is not a launch link, and neither is the link placed after another scheme.
TEST(ExamUrl, LaunchLinksAreKnownInAnyCase) {
  EXPECT_TRUE(IsLaunchLink("tvqdx://invokedexam?token=1"));
  EXPECT_TRUE(IsLaunchLink("TVQDX://InvokedExam"));
  EXPECT_FALSE(IsLaunchLink("tvqdx://closeBrowswer"));
  EXPECT_FALSE(IsLaunchLink("http://tvqdx://invokedexam"));
}

class LoadErrorPage : public ::testing::Test {
 protected:
  // Each placeholder appears once, so an expansion that runs twice, or in the wrong order, shows
  // up as doubled or literal text.
  const std::string tmpl_ =
      "%style%|<h1>%title%</h1><p>%tip%</p><a href=\"%action1href%\">%action1%</a>"
      "<a href=\"%action2href%\">%action2%</a>";
  TNwI18n en_{LoadResource("LANGUAGEINI"), "en-us"};
};

// The tip ends with "<br/>" and then the code and error text joined by a colon, so -105 and
// NAME_NOT_RESOLVED become -105:NAME_NOT_RESOLVED. The first link retries the failed URL; the
// second calls window.quorvex.Close().
TEST_F(LoadErrorPage, FillsThePlaceholdersInOrder) {
  std::string page = BuildLoadErrorPage(tmpl_, "<style>s</style>", en_, -105, "NAME_NOT_RESOLVED",
                                        "http://exam.example/doexam/1.html?a=1");
  EXPECT_EQ(page,
            "<style>s</style>|<h1>The Exam Page Load Failed</h1><p>The exam page load failed, "
            "please check your network connections, please check if have any proxy, fire wall, "
            "or antivirals software turned on, and then retry. <br/>-105:NAME_NOT_RESOLVED</p>"
            "<a href=\"http://exam.example/doexam/1.html?a=1\">Retry</a>"
            "<a href=\"javascript:window.quorvex.Close()\">Close</a>");

  TNwI18n zh(LoadResource("LANGUAGEINI"), "zh-cn");
  page = BuildLoadErrorPage(tmpl_, "", zh, -3, "ERR_ABORTED", "u");
  EXPECT_NE(page.find("<h1>考试页面加载失败</h1>"), std::string::npos);
  EXPECT_NE(page.find(">重试</a>"), std::string::npos);
  EXPECT_NE(page.find(">关闭</a>"), std::string::npos);
}

// Each inserted value is itself a placeholder name, so substitution must be a single pass over the
// template. The style "%tip%" stays at the start, and the URL keeps %title% and %action2% as
// written. The second call shows that the error text and URL are HTML-escaped, quotes included, so
// neither can close the href attribute or add tags.
TEST_F(LoadErrorPage, WhatIsPutInIsNeverExpandedAgainAndMarkupIsEscaped) {
  std::string page =
      BuildLoadErrorPage(tmpl_, "%tip%", en_, -2, "%action1href%", "http://h/%title%/%action2%");
  EXPECT_NE(page.find("href=\"http://h/%title%/%action2%\""), std::string::npos) << page;
  EXPECT_TRUE(page.starts_with("%tip%|")) << page;
  EXPECT_NE(page.find("-2:%action1href%</p>"), std::string::npos) << page;

  page = BuildLoadErrorPage(tmpl_, "", en_, -2, "<img src=x onerror=alert(1)>",
                            "http://h/\"><script>alert(1)</script>");
  EXPECT_EQ(page.find("<script>"), std::string::npos) << page;
  EXPECT_EQ(page.find("<img"), std::string::npos) << page;
  EXPECT_NE(page.find("href=\"http://h/&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;\""),
            std::string::npos)
      << page;
}

// ctNone is refused and leaves can_close false. The first real request sets can_close and asks for
// tear-down; only a later request made while can_close is already true gives csClose. Every call
// first logs "Clicked close query" and then the type as a number: ctAPI is 1 and ctShutcut is 2.
TEST(ExamClose, NeedsAReasonAndTakesTwoPasses) {
  testing::FakeLog log;
  bool can_close = false;
  EXPECT_EQ(CloseQuery(TNwCloseType::ctNone, can_close, log), TNwCloseStep::csRefuse);
  EXPECT_FALSE(can_close);
  EXPECT_EQ(CloseQuery(TNwCloseType::ctAPI, can_close, log), TNwCloseStep::csTearDown);
  EXPECT_TRUE(can_close);
  EXPECT_EQ(CloseQuery(TNwCloseType::ctAPI, can_close, log), TNwCloseStep::csClose);
  EXPECT_EQ(log.Lines, (std::vector<std::string>{
                           "INFO Clicked close query",
                           "INFO close type in none, do not close",
                           "INFO Clicked close query",
                           "INFO close type is 1, closing",
                           "INFO Clicked close query",
                           "INFO close type is 1, closing",
                       }));
  // A request while the browser is still closing goes through at once.
  can_close = true;
  EXPECT_EQ(CloseQuery(TNwCloseType::ctShutcut, can_close, log), TNwCloseStep::csClose);
  EXPECT_EQ(log.Lines.back(), "INFO close type is 2, closing");
}

// The expected origin lowercases scheme and host and drops user info, path, query and fragment.
// Default port 80 or 443 is added for http and https, but not for ftp. Hex, octal, shortened,
// single-number and percent-encoded IPv4 forms, leading zeros in ports, non-ASCII or upper-case
// punycode hosts, and long IPv6 forms each collapse to one spelling. A missing host, bad octets,
// five parts, a port above 65535, a bad IPv6 form, an encoded slash or a bad escape all give "".
TEST(ExamOrigin, OriginsAreCanonicalAsTheEngineReadsThem) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://127.0.0.1:8080/doexam/1.html?a=1", "http://127.0.0.1:8080"},
      {"HTTP://Exam.Example.com/x", "http://exam.example.com:80"},
      {"https://exam.example.com", "https://exam.example.com:443"},
      {"https://user:pw@exam.example.com:8443#f", "https://exam.example.com:8443"},
      {"http://[::1]:9/", "http://[::1]:9"},
      {"http://[::1]/", "http://[::1]:80"},
      {"ftp://files.example", "ftp://files.example"},
      // Other spellings of the same host and port.
      {"http://0x7f.0.0.1:8080/", "http://127.0.0.1:8080"},
      {"http://127.0.0.%31:8080/", "http://127.0.0.1:8080"},
      {"http://127.1:08080/", "http://127.0.0.1:8080"},
      {"http://2130706433/", "http://127.0.0.1:80"},
      {"http://0177.0.0.1/", "http://127.0.0.1:80"},
      {"https://exam.example:0443/", "https://exam.example:443"},
      {"http://b\xC3\xBC"
       "cher.de/",
       "http://xn--bcher-kva.de:80"},
      {"http://XN--BCHER-KVA.de/", "http://xn--bcher-kva.de:80"},
      {"http://[0:0:0:0:0:0:0:1]:9/", "http://[::1]:9"},
      {"http://[1:0:0:2:0:0:0:3]/", "http://[1:0:0:2::3]:80"},
      {"http://[::ffff:1.2.3.4]/", "http://[::ffff:102:304]:80"},
      // No host, or none the engine would load.
      {"data:text/html,<p>x", ""},
      {"about:blank", ""},
      {"null", ""},
      {"", ""},
      {"http:///path", ""},
      {"http://256.0.0.1/", ""},
      {"http://1.2.3.4.5/", ""},
      {"http://exam.0x/", ""},
      {"http://a.com:65536/", ""},
      {"http://[1::2::3]/", ""},
      {"http://a%2Fb.com/", ""},
      {"http://a%ZZ.com/", ""},
  };
  for (const auto& [url, origin] : cases) EXPECT_EQ(OriginOf(url), origin) << url;
  EXPECT_EQ(ExamOrigin({"1", "Exam.Example:8080", "", "http"}), "http://exam.example:8080");
  EXPECT_EQ(ExamOrigin({"1", "0x7f.0.0.1:0443", "", "HTTPS"}), "https://127.0.0.1:443");
  // HostOf drops scheme, port and path, lowercases the host, keeps IPv6 brackets and decodes
  // percent escapes.
  EXPECT_EQ(HostOf("Exam.Example:8080"), "exam.example");
  EXPECT_EQ(HostOf("https://exam.example:8443/x"), "exam.example");
  EXPECT_EQ(HostOf("[::1]:8080"), "[::1]");
  EXPECT_EQ(HostOf("127.0.0.%31"), "127.0.0.1");
  // The engine loads the very host and port the client trusts.
  EXPECT_EQ(BuildExamUrl({"7", "0x7F.1:0080", "a=1", "http"}),
            "http://127.0.0.1/doexam/7.html?a=1");
}

}  // namespace
}  // namespace quorvex
