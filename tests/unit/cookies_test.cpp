// Which of the browser's cookies a download outside the browser carries.
#include "exam/cookies.h"

#include <gtest/gtest.h>

namespace quorvex {
namespace {

// A host-only cookie matches its host alone. A dot domain matches that name and any name under it,
// but not one merely ending in its letters. Host and scheme compare without case, and a path
// matches only at a '/' boundary. A secure cookie goes only over https. A longer path comes first,
// then the order added.
TEST(CookieJar, ARequestCarriesTheCookiesOfItsHostPathAndScheme) {
  TNwCookieJar jar;
  jar.Add({"host", "1", "exam.example", "/", false});
  jar.Add({"domain", "2", ".example", "/", false});
  jar.Add({"deep", "3", "exam.example", "/files", false});
  jar.Add({"secure", "4", "exam.example", "/", true});
  jar.Add({"other", "5", "other.test", "/", false});
  const struct {
    std::string url;
    const char* header;
  } cases[] = {
      {"http://exam.example/doexam/1.html", "host=1; domain=2"},
      {"https://exam.example/files/a.pdf", "deep=3; host=1; domain=2; secure=4"},
      {"http://EXAM.example:8080/files", "deep=3; host=1; domain=2"},
      {"http://exam.example/filesystem", "host=1; domain=2"},  // not under /files
      {"http://sub.exam.example/", "domain=2"},                // host-only stays home
      {"http://example/", "domain=2"},
      {"http://badexample/", ""},
      {"http://exam.example?x=/files", "host=1; domain=2"},
      {"not a url", ""},
      // The host, path and scheme are libcurl's reading, the one the request is made of.
      {"http:/exam.example/doexam/1.html", "host=1; domain=2"},
      {"http:///exam.example/files", "deep=3; host=1; domain=2"},
      {"exam.example/files", "deep=3; host=1; domain=2"},
      {"http://exam%2Eexample/files", "deep=3; host=1; domain=2"},
      {"http://exam.example/files/../a.pdf", "host=1; domain=2"},
      {"http://evil.test\\@exam.example/", "host=1; domain=2"},
      {"HTTPS://exam.example/", "host=1; domain=2; secure=4"},
      {"ftp://exam.example/files", ""},
      // A URL with a control byte is refused: cut at a NUL, libcurl would go elsewhere.
      {std::string("http://evil.test") + '\0' + ".exam.example/", ""},
      {"http://exam.example/\r\nX: 1", ""},
      {"http://exam.example\t/", ""},
      {"http://exam .example/", ""},
  };
  // Pairs are joined with "; ", and an empty header means no cookie matched or the URL was
  // refused.
  for (const auto& c : cases) EXPECT_EQ(jar.HeaderFor(c.url), c.header) << c.url;
}

// A cookie with a line break or ';' in its value, or '=' or a NUL in its name, is left out.
// BrowserCookie with an empty path still reaches /x.
TEST(CookieJar, ACookieThatWouldBendTheHeaderIsNeverSent) {
  TNwCookieJar jar;
  jar.Add({"plain", "1", "exam.example", "/", false});
  jar.Add({"line", "a\r\nX-Extra: 1", "exam.example", "/", false});
  jar.Add({"more", "2; admin=1", "exam.example", "/", false});
  jar.Add({"a=b", "3", "exam.example", "/", false});
  jar.Add({std::string("nul\0", 4), "4", "exam.example", "/", false});
  jar.Add(BrowserCookie("nopath", "5", ".example", "", false));
  EXPECT_EQ(jar.HeaderFor("http://exam.example/x"), "plain=1; nopath=5");
}

// A cookie is keyed by name, domain without case, and path, so the second Add replaces 'old' while
// /files keeps its own. Remove matches on those keys and ignores the value.
TEST(CookieJar, ACookieSetAgainReplacesItAndARemovedOneIsGone) {
  TNwCookieJar jar;
  jar.Add({"session", "old", "exam.example", "/", false});
  jar.Add({"session", "new", "EXAM.example", "/", false});
  jar.Add({"session", "elsewhere", "exam.example", "/files", false});
  EXPECT_EQ(jar.HeaderFor("http://exam.example/files/a"), "session=elsewhere; session=new");
  jar.Remove({"session", "", "exam.example", "/files", false});
  EXPECT_EQ(jar.HeaderFor("http://exam.example/files/a"), "session=new");
}

}  // namespace
}  // namespace quorvex
