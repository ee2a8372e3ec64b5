/*
 * Keeps the browser's cookies in one vector, where a cookie is the same as another when its name
 * and path match exactly and its domain matches ignoring ASCII case. Add drops any such match
 * before appending, so the jar holds one copy and the newest sits last. HeaderFor filters on
 * scheme, the secure flag, sendable bytes, domain and path, then orders the survivors by path
 * length.
 */
#include "exam/cookies.h"

#include <algorithm>

namespace quorvex {

namespace {

// Host names and cookie domains compare in ASCII only: the host is the ASCII form libcurl
// resolves, and a domain that is not ASCII names no such host.
std::string AsciiLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Only the domain ignores case; a name or path differing in case is a different cookie.
bool SameCookie(const TNwCookie& a, const TNwCookie& b) {
  return a.Name == b.Name && AsciiLower(a.Domain) == AsciiLower(b.Domain) && a.Path == b.Path;
}

// A byte that would bend the header: end its line, or start another cookie.
bool Sendable(std::string_view text) {
  return std::none_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F || c == ';';
  });
}

// The host comes in already lowered. ".example.com" matches "example.com" and "a.example.com" but
// not "badexample.com", since the suffix compared keeps its dot; a domain of just "." matches
// nothing.
bool DomainMatches(const std::string& cookie_domain, const std::string& host) {
  const std::string domain = AsciiLower(cookie_domain);
  if (!domain.starts_with(".")) return domain == host;
  const std::string bare = domain.substr(1);
  return !bare.empty() && (host == bare || host.ends_with(domain));
}

// "/a" matches "/a" and "/a/b" but not "/ab"; "/a/" matches "/a/x". The index is in range because
// `path` starts with `cookie_path` and is not equal to it, so it is longer.
bool PathMatches(const std::string& cookie_path, const std::string& path) {
  if (path == cookie_path) return true;
  return path.starts_with(cookie_path) &&
         (cookie_path.ends_with("/") || path[cookie_path.size()] == '/');
}

}  // namespace

TNwCookie BrowserCookie(std::string name, std::string value, std::string domain, std::string path,
                        bool secure) {
  // An empty path would otherwise fail to match most request paths.
  return {std::move(name), std::move(value), std::move(domain),
          path.empty() ? "/" : std::move(path), secure};
}

void TNwCookieJar::Add(TNwCookie cookie) {
  // Removing first means a cookie added again moves to the end of the jar.
  Remove(cookie);
  FCookies.push_back(std::move(cookie));
}

void TNwCookieJar::Remove(const TNwCookie& cookie) {
  std::erase_if(FCookies, [&](const TNwCookie& kept) { return SameCookie(kept, cookie); });
}

std::string TNwCookieJar::HeaderFor(const TNwRequestUrl& url) const {
  const bool https = url.Scheme() == "https";
  if (!https && url.Scheme() != "http") return {};
  // A non-ASCII host never matches a cookie domain, so nothing is sent.
  if (url.Host().empty() || !IsAscii(url.Host())) return {};
  const std::string host = AsciiLower(url.Host());
  std::vector<const TNwCookie*> sent;
  for (const TNwCookie& cookie : FCookies) {
    if (cookie.Secure && !https) continue;
    if (!Sendable(cookie.Name) || !Sendable(cookie.Value) ||
        cookie.Name.find('=') != std::string::npos) {
      continue;
    }
    if (!DomainMatches(cookie.Domain, host) || !PathMatches(cookie.Path, url.Path())) continue;
    sent.push_back(&cookie);
  }
  // Stable: cookies of equal path length keep the order they were added in. For "/exam/x", a
  // "/exam" cookie precedes a "/" one.
  std::stable_sort(sent.begin(), sent.end(), [](const TNwCookie* a, const TNwCookie* b) {
    return a->Path.size() > b->Path.size();
  });
  std::string header;
  for (const TNwCookie* cookie : sent) {
    if (!header.empty()) header += "; ";
    header += cookie->Name + "=" + cookie->Value;
  }
  return header;
}

std::string TNwCookieJar::HeaderFor(std::string_view url) const {
  // A URL that Read refuses yields no header instead of one built from a guess.
  const std::shared_ptr<const TNwRequestUrl> read = TNwRequestUrl::Read(url);
  return read ? HeaderFor(*read) : std::string();
}

}  // namespace quorvex
