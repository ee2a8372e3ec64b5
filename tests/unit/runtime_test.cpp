/*
 * Tests for the launch-time settings of the embedded browser engine: the user agent string, the
 * list of engine switches built from a temporary folder, a scheme and a host, the origin string
 * that gets treated as secure, whether renderers must be told about that origin one by one, and
 * the filter on switches that come in from outside. Each test calls the functions from
 * app/switches.h directly and compares their output against fixed expectations.
 */
#include "app/switches.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <tuple>

namespace quorvex {
namespace {

TEST(Runtime, UserAgentCarriesOurProductInsteadOfTheEnginesTokens) {
  // The engine's own QtWebEngine and Chrome tokens are dropped, and the pair "Chrome/81.0
  // TvQdxBrowser/8" is inserted just before the Safari token.
  EXPECT_EQ(BuildUserAgent("Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like "
                           "Gecko) QtWebEngine/6.4.2 Chrome/102.0.5005.177 Safari/537.36"),
            "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) "
            "Chrome/81.0 TvQdxBrowser/8 Safari/537.36");
  // With no Safari token to anchor on, the same pair is appended at the end.
  EXPECT_EQ(BuildUserAgent("Agent/1"), "Agent/1 Chrome/81.0 TvQdxBrowser/8");
}

TEST(Runtime, SwitchesMarkTheExamOriginSecureAndLogToTheTemporaryFolder) {
  // An empty scheme is expected to act as http, as the origin check below shows. The log path is
  // the folder and "quorvex-bs.log" joined with no extra separator, so the folder is passed with
  // its trailing slash.
  auto switches = RuntimeSwitches("/tmp/q/", "", "exam.example:8080");
  auto has = [&](const std::string& s) {
    return std::find(switches.begin(), switches.end(), s) != switches.end();
  };
  EXPECT_TRUE(has("--unsafely-treat-insecure-origin-as-secure=http://exam.example:8080"));
  EXPECT_TRUE(has("--log-file=/tmp/q/quorvex-bs.log"));
  EXPECT_TRUE(has("--enable-media-stream=1"));
  EXPECT_TRUE(has("--use-fake-ui-for-media-stream"));
  EXPECT_TRUE(has("--disable-spell-checking"));
  EXPECT_TRUE(has("--no-sandbox"));
  EXPECT_TRUE(has("--no-zygote"));
  auto https = RuntimeSwitches("/t/", "https", "exam.example");
  EXPECT_NE(std::find(https.begin(), https.end(),
                      "--unsafely-treat-insecure-origin-as-secure=https://exam.example"),
            https.end());
  // Here --no-zygote is expected to be absent for https, while the http case above expects it.
  EXPECT_EQ(std::find(https.begin(), https.end(), "--no-zygote"), https.end());
}

TEST(Runtime, NothingFromTheLaunchOrAPathBecomesASwitchOfItsOwn) {
  // A temporary folder with a blank stays one argument.
  auto switches = RuntimeSwitches("/tmp/with blank/", "http", "exam.example");
  EXPECT_NE(
      std::find(switches.begin(), switches.end(), "--log-file=/tmp/with blank/quorvex-bs.log"),
      switches.end());
  // Early values that are not a plain scheme and host leave the secure origin out.
  const std::tuple<std::string, std::string, std::optional<std::string>> cases[] = {
      {"http", "exam.example:8080", "http://exam.example:8080"},
      {"", "10.1.2.3", "http://10.1.2.3"},
      {"https", "[::1]:443", "https://[::1]"},
      // The origin as the engine will read it.
      {"HTTP", "Exam.Example:0080", "http://exam.example"},
      {"http", "0x7f.0.0.1:8080", "http://127.0.0.1:8080"},
      {"http", "b%C3%BCcher.de", "http://xn--bcher-kva.de"},
      {"http", "[0:0::1]:8080", "http://[::1]:8080"},
      // Too long to be a host or a scheme: no work that grows with it, no switch.
      {"http", std::string(20000, 'a'), std::nullopt},
      {"http", std::string(50000, 'a') + ".b", std::nullopt},
      {"h" + std::string(50000, 't') + "p", "exam.example", std::nullopt},
      {"http", "a!b.example", std::nullopt},
      {"http", "my_host.local", "http://my_host.local"},
      {"http", " --remote-debugging-port=9333", std::nullopt},
      {"http", "exam.example --remote-debugging-port=9333", std::nullopt},
      {"http --remote-debugging-port=9333", "exam.example", std::nullopt},
      {"http", "exam.example/path", std::nullopt},
      {"http", "exam.example:80,other", std::nullopt},
      {"http", "", std::nullopt},
      {"1http", "exam.example", std::nullopt},
  };
  // SecureOrigin must return the normalized origin shown, or nothing when rejected. The failure
  // message truncates both parts so the 50000-character cases stay readable.
  for (const auto& [proto, domain, origin] : cases) {
    EXPECT_EQ(SecureOrigin(proto, domain), origin)
        << proto.substr(0, 20) << "://" << domain.substr(0, 40);
    // Whatever the input, no switch may mention remote debugging. When the origin is rejected, no
    // secure-origin switch may appear at all.
    for (const std::string& s : RuntimeSwitches("/t/", proto, domain)) {
      EXPECT_EQ(s.find("remote-debugging"), std::string::npos) << s;
      if (!origin) {
        EXPECT_FALSE(s.starts_with("--unsafely-treat-insecure-origin-as-secure")) << s;
      }
    }
  }
}

TEST(Runtime, OnlyUntrustedPlainHttpSitesNeedRenderersStartedOneByOne) {
  const std::tuple<const char*, const char*, bool> cases[] = {
      {"http", "exam.example:8080", true}, {"", "exam.example", true},
      {"HTTP", "10.1.2.3", true},          {"https", "exam.example", false},
      {"ftp", "exam.example", false},      {"http", "127.0.0.1:8080", false},
      {"http", "localhost:80", false},     {"http", "a.localhost", false},
      {"http", "[::1]:8080", false},       {"http", "", false},
      {"http", "0x7f.1:8080", false},      {"http", "LocalHost", false},
  };
  for (const auto& [proto, domain, needed] : cases) {
    EXPECT_EQ(NeedsRendererSecureOrigin(proto, domain), needed) << proto << "://" << domain;
  }
}

TEST(Runtime, OnlyHarmlessSwitchesComeInFromOutside) {
  // Only exact matches survive, in input order. Repeated blanks are skipped, and look-alikes such
  // as --no-sandbox-x are dropped.
  EXPECT_EQ(AllowedOutsideSwitches("--no-sandbox  --disable-gpu --remote-debugging-port=9222 "
                                   "--disable-web-security --use-gl=swiftshader "
                                   "--no-sandbox-x --user-data-dir=/x --single-process"),
            (std::vector<std::string>{"--no-sandbox", "--disable-gpu", "--use-gl=swiftshader"}));
  // Empty input gives an empty list rather than one empty switch.
  EXPECT_TRUE(AllowedOutsideSwitches("").empty());
}

}  // namespace
}  // namespace quorvex
