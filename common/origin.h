// Hosts and origins read the way the browser engine reads them, so that what the client
// trusts is the very site the engine loads: scheme and host lower-cased, international names
// in their ASCII form, numeric addresses and ports in their one canonical spelling.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvex {

// Longer host names are not names (DNS allows 253 characters); they are refused before any
// work that grows with them.
inline constexpr size_t kMaxHostLength = 255;

struct TNwAuthority {
  std::string Host;  // canonical; an IPv6 address in brackets
  int Port = -1;     // -1: the scheme's default (or none given)

  // "host" or "host:port", the port left out when it is the scheme's default.
  std::string Text(std::string_view scheme) const;
};

// The scheme's default port: 80 for http and ws, 443 for https and wss, -1 for others.
int DefaultPort(std::string_view scheme);

// "host[:port]" as the engine canonicalises it for an address of `scheme`; nullopt when the
// text is not a host with an optional port (a path, a query, user information, blanks,
// control bytes, a port past 65535, a name that has no ASCII form).
std::optional<TNwAuthority> ParseAuthority(std::string_view scheme, std::string_view authority);

// "scheme://host:port" of a URL, canonical, the default port of http(s) and ws(s) made
// explicit; empty for a URL without a host (data:, about:blank, an opaque origin) or one whose
// host does not parse.
std::string OriginOf(std::string_view url);

// The canonical host of a URL or of "host[:port]"; empty when it does not parse.
std::string HostOf(std::string_view url_or_domain);

}  // namespace quorvex
