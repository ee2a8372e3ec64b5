#include "common/launch.h"

#include <gtest/gtest.h>

namespace quorvex {
namespace {

using Lines = std::vector<std::string>;

// Builds the expected token the same way: for example TokenFor("E17", "Exam.Example.com") hashes
// "E17Exam.Example.com" followed by the salt.
std::string TokenFor(const std::string& eid, const std::string& domain) {
  return Sha1Hex(eid + domain + std::string(kTokenSalt));
}

TEST(LaunchToken, Sha1HexOfUtf8Bytes) {
  // The standard SHA-1 digests of "abc" and the empty string; "中" is hashed as its three UTF-8
  // bytes.
  EXPECT_EQ(Sha1Hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  EXPECT_EQ(Sha1Hex(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  EXPECT_EQ(Sha1Hex("中"), "0869071c92c0c11170ac87036bebedb52ea0c993");
}

TEST(LaunchUrl, SplitsTheQueryBetweenTheFirstTwoQuestionMarks) {
  EXPECT_EQ(SplitLaunchUrl("tvqdx://invokedexam"), std::nullopt);
  EXPECT_EQ(SplitLaunchUrl(""), std::nullopt);
  EXPECT_EQ(*SplitLaunchUrl("x?"), Lines{""});
  // Empty pieces are kept, including the one after a trailing '&'.
  EXPECT_EQ(*SplitLaunchUrl("x?a=1&&b=2&"), (Lines{"a=1", "", "b=2", ""}));
  // Everything after a second '?' is dropped.
  EXPECT_EQ(*SplitLaunchUrl("x?a=1?b=2&c=3"), Lines{"a=1"});

  // LaunchValue matches names without case and returns the first match, taking the value after the
  // first '=' ("Eid=e=1" gives "e=1"); "eid" without '=' does not match.
  Lines lines{"TOKEN=abc", "eid", "token=second", "Eid=e=1"};
  EXPECT_EQ(LaunchValue(lines, "token"), "abc");
  EXPECT_EQ(LaunchValue(lines, "eid"), "e=1");
  EXPECT_EQ(LaunchValue(lines, "domain"), std::nullopt);
}

TEST(LaunchUrl, ReadsProtoAndDomainFromThePairsAndOnlyWebSchemesAndHosts) {
  const struct {
    std::string query;
    const char* proto;  // nullptr: not a valid link
    const char* domain;
  } cases[] = {
      {"token=t&domain=a.com&proto=https", "https", "a.com"},
      {"token=t&domain=a.com&proto=HTTPS", "HTTPS", "a.com"},
      {"token=t&domain=a.com", "http", "a.com"},
      // Names inside other values or names are not the pairs' names.
      {"token=t&domain=protoexam.example", "http", "protoexam.example"},
      {"token=t&eid=prototype-1&domain=a.com", "http", "a.com"},
      {"note=domain=x&token=t&domain=a.com:8080", "http", "a.com:8080"},
      {"token=t&domain=[::1]:80", "http", "[::1]:80"},
      // The token does not sign proto: only a scheme of the web may stand in front of the host.
      {"token=t&domain=a.com&proto=ftp", nullptr, nullptr},
      {"token=t&domain=a.com&proto=https://other.example/", nullptr, nullptr},
      {"token=t&domain=a.com&proto=javascript", nullptr, nullptr},
      {"token=t&domain=", nullptr, nullptr},
      {"token=t", nullptr, nullptr},
      {"token=t&domain=a.com/x", nullptr, nullptr},
      {"token=t&domain=a.com%3F", nullptr, nullptr},
      {"token=t&domain=evil.example@a.com", nullptr, nullptr},
      {"token=t&domain=evil.example%5Ca.com", nullptr, nullptr},
      {"token=t&domain=a.com%09", nullptr, nullptr},
      {"token=t&domain=a.com:99999", nullptr, nullptr},
      {"token=t&domain=" + std::string(20000, 'a'), nullptr, nullptr},
      {"token=t&domain=" + std::string(300, 'a') + ".com", nullptr, nullptr},
      {"domain=a.com", nullptr, nullptr},
  };
  // A link is Valid only when domain is a bare host with an optional port and proto is absent
  // (read as "http") or a web scheme, kept in the case given.
  for (const auto& c : cases) {
    const TNwLaunchLink link = ReadLaunchUrl("tvqdx://invokedexam?" + c.query);
    // The query is cut to 80 characters in failure output, because some cases run to 20000
    // characters.
    EXPECT_EQ(link.Valid, c.proto != nullptr) << c.query.substr(0, 80);
    if (c.proto && link.Valid) {
      EXPECT_EQ(link.Params.proto, c.proto) << c.query;
      EXPECT_EQ(link.Params.domain, c.domain) << c.query;
    }
    // Every rejected link that has a token must say why in Fault.
    if (!link.Valid && c.query.starts_with("token")) EXPECT_FALSE(link.Fault.empty()) << c.query;
  }
}

TEST(LaunchArgs, DecodesPercentThenLenientBase64) {
  EXPECT_EQ(DecodeLaunchArgs(""), "");
  // Percent first: "%3D%3D" becomes "==", and then Base64 "YT0xJmI9Mg==" gives "a=1&b=2".
  EXPECT_EQ(DecodeLaunchArgs("YT0xJmI9Mg%3D%3D"), "a=1&b=2");
  EXPECT_EQ(DecodeLaunchArgs("5Lit5paH"), "中文");
  // A raw "+" becomes a blank and is skipped; "%2B" keeps the Base64 "+".
  EXPECT_EQ(LenientBase64Decode("+/+/"), "\xFB\xFF\xBF");
  // Both hex cases decode, a bare '+' becomes a blank, and "%%" gives '%'.
  EXPECT_EQ(PercentDecode("%2B%2b+%%"), "++ %");
  // "Pj4%2B" decodes to "Pj4+" and three bytes; in "Pj4+" the '+' becomes a skipped blank, leaving
  // "Pj4" and two bytes, with the leftover bits dropped.
  EXPECT_EQ(DecodeLaunchArgs("Pj4%2B"), ">>>");
  EXPECT_EQ(DecodeLaunchArgs("Pj4+"), ">>");
  // Blanks, newlines and '=' anywhere in the input are skipped.
  EXPECT_EQ(LenientBase64Decode("Y W\n=J=j"), "abc");
  EXPECT_EQ(LenientBase64Decode("YW"), "a");  // leftover bits are dropped

  for (const char* bad : {"%", "%4", "%zz", "abc%g1", "%ff%fe"}) {
    // Bad or truncated escapes, and escapes that give bytes which are not UTF-8, throw
    // EDecodeError.
    EXPECT_THROW(DecodeLaunchArgs(bad), EDecodeError) << bad;
  }
  // Base64 of bytes that are not UTF-8, and of a NUL.
  EXPECT_THROW(DecodeLaunchArgs("/w=="), EDecodeError);
  // The decoded result must be UTF-8 with no NUL; "/w==" and "AA==" are refused after decoding.
  EXPECT_THROW(DecodeLaunchArgs("AA=="), EDecodeError);
}

TEST(LaunchCommandLine, ClassifiesTheKindOfStart) {
  using K = TNwStartKind;
  // "install" counts only as the single argument, in any case; "--type=" arguments mark a
  // sub-process; anything else, even an empty string, is a launch.
  const std::pair<std::vector<std::string>, TNwStartKind> cases[] = {
      {{"install"}, K::skInstall},
      {{"INSTALL"}, K::skInstall},
      {{"Install"}, K::skInstall},
      {{"install", "x"}, K::skLaunch},
      {{}, K::skNoArgument},
      {{"--type=renderer", "--lang=en-US"}, K::skSubProcess},
      {{"tvqdx://invokedexam?token=x"}, K::skLaunch},
      {{""}, K::skLaunch},
  };
  for (const auto& [args, kind] : cases) {
    EXPECT_EQ(ClassifyCommandLine(args), kind) << (args.empty() ? "(none)" : args[0]);
  }
}

TEST(LaunchCheckUrl, AcceptsAValidTokenAndStoresTheParameters) {
  // Scheme, host and parameter names are matched without case, while domain and proto keep their
  // spelling and args is decoded ("YT0x" gives "a=1").
  const std::string token = TokenFor("E17", "Exam.Example.com");
  TNwLaunchCheck c = CheckLaunchUrl("TVQDX://InvokedExam?TOKEN=" + token +
                                    "&eid=E17&Domain=Exam.Example.com&args=YT0x&proto=Https");
  ASSERT_EQ(c.Outcome, TNwLaunchOutcome::loAccepted);
  EXPECT_EQ(c.Params.eid, "E17");
  EXPECT_EQ(c.Params.domain, "Exam.Example.com");
  EXPECT_EQ(c.Params.args, "a=1");
  EXPECT_EQ(c.Params.proto, "Https");

  // The first token wins, so "token=bad" later is ignored; a missing eid is hashed as empty, proto
  // defaults to "http" and args to "".
  c = CheckLaunchUrl("tvqdx://invokedexam?token=" + TokenFor("", "a.com") +
                     "&token=bad&domain=a.com");
  ASSERT_EQ(c.Outcome, TNwLaunchOutcome::loAccepted);
  EXPECT_EQ(c.Params.proto, "http");
  EXPECT_EQ(c.Params.args, "");

  // The platform's own host always uses https; the digest takes the domain as sent.
  std::string host = "EXAM.QUORVEX.COM";
  // The token is computed over the upper-case host exactly as sent, yet proto=http is replaced by
  // https.
  c = CheckLaunchUrl("tvqdx://invokedexam?token=" + TokenFor("1", host) + "&eid=1&domain=" + host +
                     "&proto=http");
  ASSERT_EQ(c.Outcome, TNwLaunchOutcome::loAccepted);
  EXPECT_EQ(c.Params.proto, "https");
  EXPECT_EQ(c.Params.domain, host);
}

TEST(LaunchCheckUrl, RejectsOrEndsQuietly) {
  const std::string good = TokenFor("E1", "a.com");
  std::string upper = good;
  // Token comparison is case-sensitive, so the same digest in upper-case hex is refused.
  for (char& ch : upper) ch = static_cast<char>(std::toupper(ch));
  using O = TNwLaunchOutcome;
  // A token that is present but wrong, even an empty or 1 MiB one, gives loInvalidToken. A missing
  // token or a token without '=', a wrong scheme or host, bad args, invalid UTF-8, a rejected
  // proto or an oversized query all end quietly.
  const std::pair<std::string, TNwLaunchOutcome> cases[] = {
      {"tvqdx://invokedexam?token=" + upper + "&eid=E1&domain=a.com", O::loInvalidToken},
      {"tvqdx://invokedexam?token=&eid=E1&domain=a.com", O::loInvalidToken},
      {"tvqdx://invokedexam?token=" + good + "&eid=E1&domain=b.com", O::loInvalidToken},
      {"tvqdx://invokedexam?eid=E1&domain=a.com?token=" + good, O::loQuietEnd},
      {"tvqdx://invokedexam?eid=E1&domain=a.com", O::loQuietEnd},
      {"tvqdx://invokedexam?token&eid=E1", O::loQuietEnd},
      {"tvqdx://invokedexam", O::loQuietEnd},
      {"tvqdx://invokedexa?token=" + good, O::loQuietEnd},
      {"http://invokedexam?token=" + good, O::loQuietEnd},
      {"", O::loQuietEnd},
      {"tvqdx://invokedexam?token=" + good + "&eid=E1&domain=a.com&args=%zz", O::loQuietEnd},
      {"tvqdx://invokedexam?token=" + good + "&eid=E1&domain=a.com&args=%ff", O::loQuietEnd},
      {std::string("tvqdx://invokedexam?token=x\0y", 29), O::loQuietEnd},
      {"tvqdx://invokedexam?token=\xC3\x28", O::loQuietEnd},
      {"tvqdx://invokedexam?domain=a.com&token=" + std::string(1 << 20, 'a'), O::loInvalidToken},
      // A link signed for a.com whose proto would put another host in front of it.
      {"tvqdx://invokedexam?token=" + good + "&eid=E1&domain=a.com&proto=http://b.com/",
       O::loQuietEnd},
      {"tvqdx://invokedexam?" + std::string(1 << 20, '&'), O::loQuietEnd},
      {"tvqdx://invokedexam?token=1&args=" + std::string((1 << 20) + 1, '%'), O::loQuietEnd},
  };
  // Only the outcome is compared; the URL is cut to 80 characters in failure output.
  for (const auto& [url, outcome] : cases) {
    EXPECT_EQ(CheckLaunchUrl(url).Outcome, outcome) << url.substr(0, 80);
  }
}

}  // namespace
}  // namespace quorvex
