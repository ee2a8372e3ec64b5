#include "app/switches.h"

#include <algorithm>
#include <array>

#include "common/format.h"
#include "common/launch.h"
#include "common/origin.h"
#include "common/text.h"

namespace quorvex {
namespace {

// The schemes the exam runs on are a few letters long; anything longer is no scheme of ours.
constexpr size_t kMaxSchemeLength = 10;

bool IsAsciiAlpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsAsciiDigit(char c) {
  return c >= '0' && c <= '9';
}

bool IsPlainScheme(std::string_view scheme) {
  if (scheme.empty() || scheme.size() > kMaxSchemeLength || !IsAsciiAlpha(scheme[0])) return false;
  return std::all_of(scheme.begin(), scheme.end(), [](char c) {
    return IsAsciiAlpha(c) || IsAsciiDigit(c) || c == '+' || c == '.' || c == '-';
  });
}

// Labels of letters, digits, "_" and inner "-", or an IPv6 address: nothing that could end
// the switch's value (a blank) or add an origin to its list (a comma).
bool IsPlainHost(std::string_view host) {
  if (host.starts_with('[')) {
    return host.ends_with(']') && host.size() > 2 &&
           host.substr(1, host.size() - 2).find_first_not_of("0123456789abcdef:.") ==
               std::string_view::npos;
  }
  for (std::string_view label : SplitString(host, '.')) {
    if (label.empty() || label.front() == '-' || label.back() == '-') return false;
    for (char c : label) {
      if (!IsAsciiAlpha(c) && !IsAsciiDigit(c) && c != '_' && c != '-') return false;
    }
  }
  return true;
}

// The token that begins with `name` and goes on with digits and dots; npos when none.
std::pair<size_t, size_t> FindVersionToken(std::string_view text, std::string_view name) {
  for (size_t at = text.find(name); at != std::string_view::npos; at = text.find(name, at + 1)) {
    size_t end = at + name.size();
    while (end < text.size() && (IsAsciiDigit(text[end]) || text[end] == '.')) ++end;
    if (end > at + name.size()) return {at, end};
  }
  return {std::string_view::npos, 0};
}

}  // namespace

std::string BuildUserAgent(std::string_view default_agent) {
  const std::string product = Format("Chrome/81.0 %s/%d", {kProductName, kProductVersion});
  std::string agent(default_agent);
  if (auto [at, end] = FindVersionToken(agent, "QtWebEngine/"); at != std::string::npos) {
    if (at > 0 && agent[at - 1] == ' ') --at;
    agent.erase(at, end - at);
  }
  if (auto [at, end] = FindVersionToken(agent, "Chrome/"); at != std::string::npos) {
    return agent.replace(at, end - at, product);
  }
  return agent + " " + product;
}

std::optional<std::string> SecureOrigin(const std::string& proto, const std::string& domain) {
  const std::string scheme = LowerText(proto.empty() ? kDefaultProto : proto);
  if (!IsPlainScheme(scheme)) return std::nullopt;
  const std::optional<TNwAuthority> authority = ParseAuthority(scheme, domain);
  if (!authority || !IsPlainHost(authority->Host)) return std::nullopt;
  return scheme + "://" + authority->Text(scheme);
}

std::vector<std::string> RuntimeSwitches(const std::string& temp_dir, const std::string& proto,
                                         const std::string& domain) {
  std::vector<std::string> switches = {
      // The exam client runs its engine without a sandbox.
      "--no-sandbox",
      "--enable-media-stream=1",
      "--use-fake-ui-for-media-stream",
      "--disable-spell-checking",
      "--enable-logging",
      "--log-file=" + temp_dir + "quorvex-bs.log",
      "--log-level=2",
      "--lang=en-US",
  };
  const std::optional<std::string> origin = SecureOrigin(proto, domain);
  if (origin) switches.push_back("--unsafely-treat-insecure-origin-as-secure=" + *origin);
  // The engine does not hand the secure-origin switch on to renderers forked from its zygote;
  // without one every renderer starts through this executable, which adds it. Only a plain
  // HTTP site that is not already trustworthy (loopback) needs that slower start.
  if (origin && NeedsRendererSecureOrigin(proto, domain)) switches.push_back("--no-zygote");
  return switches;
}

bool NeedsRendererSecureOrigin(const std::string& proto, const std::string& domain) {
  if (!proto.empty() && LowerText(proto) != "http") return false;
  const std::optional<TNwAuthority> authority = ParseAuthority("http", domain);
  if (!authority) return false;
  const std::string& host = authority->Host;
  return host != "localhost" && !host.ends_with(".localhost") && !host.starts_with("127.") &&
         host != "[::1]";
}

std::vector<std::string> AllowedOutsideSwitches(std::string_view flags) {
  static constexpr std::array<std::string_view, 8> kAllowed = {
      "--no-sandbox",
      "--disable-gpu",
      "--disable-gpu-compositing",
      "--disable-dev-shm-usage",
      "--use-gl=swiftshader",
      "--use-gl=egl",
      "--use-gl=angle",
      "--use-angle=swiftshader",
  };
  std::vector<std::string> kept;
  for (std::string_view piece : SplitString(flags, ' ')) {
    const std::string_view flag = Trim(piece);
    if (std::find(kAllowed.begin(), kAllowed.end(), flag) != kAllowed.end())
      kept.emplace_back(flag);
  }
  return kept;
}

}  // namespace quorvex
