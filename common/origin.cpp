/*
 * Checks and normalizes the host and port of a URL or a bare authority, and derives a URL's origin
 * and host from them. ParseAuthority splits host from port and sends a bracketed host to ParseIpv6
 * and any other to ParseDomain. ParseDomain percent-decodes the host, maps non-ASCII or "xn--"
 * names through QUrl::toAce, and rewrites a host ending in a number with ParseIpv4. A port equal
 * to the scheme's default is dropped. SplitUrl reads the scheme and authority of a full URL for
 * OriginOf and HostOf, which turn any failure into an empty string.
 */
#include "common/origin.h"

#include <QString>
#include <QUrl>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <vector>

#include "common/text.h"

namespace quorvex {
namespace {

constexpr uint64_t kTooLarge = uint64_t{1} << 40;

// A number in `radix`; values past 2^40 are clamped there, which every caller refuses.
std::optional<uint64_t> ParseNumber(std::string_view digits, int radix) {
  uint64_t value = 0;
  for (char c : digits) {
    const int digit = HexDigitValue(c);
    // The radix check lets one digit table serve every radix: "8" is refused in octal and "a" in
    // decimal.
    if (digit < 0 || digit >= radix) return std::nullopt;
    value = std::min(value * radix + digit, kTooLarge);
  }
  return value;
}

// One part of an IPv4 address: decimal, "0x" hexadecimal or "0" octal, as browsers read it.
std::optional<uint64_t> ParseIpv4Number(std::string_view part) {
  int radix = 10;
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    part.remove_prefix(2);
    radix = 16;
  } else if (part.size() >= 2 && part[0] == '0') {
    part.remove_prefix(1);
    radix = 8;
  }
  // "0x" alone leaves nothing and reads as 0. "08" is read as octal and refused for its 8.
  if (part.empty()) return 0;
  return ParseNumber(part, radix);
}

std::vector<std::string_view> DotParts(std::string_view host) {
  std::vector<std::string_view> parts = SplitString(host, '.');
  // A trailing dot, as in "127.0.0.1.", is ignored; any other empty part stays and is refused by
  // ParseIpv4.
  if (parts.size() > 1 && parts.back().empty()) parts.pop_back();
  return parts;
}

// A host whose last label is a number is an IPv4 address, or nothing.
bool EndsInNumber(std::string_view host) {
  const std::vector<std::string_view> parts = DotParts(host);
  const std::string_view last = parts.back();
  if (last.empty()) return false;
  // An all-digit last label marks the host as an address even when ParseIpv4 then refuses it, so
  // "example.999" is refused as a whole.
  if (last.find_first_not_of("0123456789") == std::string_view::npos) return true;
  return ParseIpv4Number(last).has_value();
}

std::optional<std::string> ParseIpv4(std::string_view host) {
  const std::vector<std::string_view> parts = DotParts(host);
  if (parts.size() > 4) return std::nullopt;
  std::vector<uint64_t> numbers;
  for (std::string_view part : parts) {
    if (part.empty()) return std::nullopt;
    std::optional<uint64_t> n = ParseIpv4Number(part);
    if (!n) return std::nullopt;
    numbers.push_back(*n);
  }
  for (size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  if (numbers.back() >= (uint64_t{1} << (8 * (5 - numbers.size())))) return std::nullopt;
  uint64_t address = numbers.back();
  for (size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 255) + "." +
         std::to_string((address >> 8) & 255) + "." + std::to_string(address & 255);
}

// The text between the brackets, written the one way: lower-case hexadecimal, no leading
// zeros, the longest run of two or more zero pieces as "::".
std::optional<std::string> ParseIpv6(std::string_view text) {
  std::array<uint16_t, 8> pieces{};
  size_t index = 0;
  std::optional<size_t> compress;
  size_t at = 0;
  auto peek = [&](size_t offset = 0) { return at + offset < text.size() ? text[at + offset] : 0; };
  // A leading ":" must be "::". The gap then starts at index 1, and piece 0 stays zero.
  if (peek() == ':') {
    if (peek(1) != ':') return std::nullopt;
    at += 2;
    compress = ++index;
  }
  while (at < text.size()) {
    if (index == 8) return std::nullopt;
    // This colon is the second one of "::"; a second "::" is refused. The gap skips one index,
    // whose piece stays zero.
    if (peek() == ':') {
      if (compress) return std::nullopt;
      ++at;
      compress = ++index;
      continue;
    }
    uint32_t value = 0;
    size_t length = 0;
    // A piece takes at most four hex digits. A fifth is left for the check below, which refuses
    // it.
    while (length < 4 && HexDigitValue(peek()) >= 0) {
      value = value * 16 + HexDigitValue(peek());
      ++at;
      ++length;
    }
    if (peek() == '.') {
      // An IPv4 address in the last 32 bits.
      if (length == 0 || index > 6) return std::nullopt;
      at -= length;
      int seen = 0;
      while (peek()) {
        uint32_t part = 0;
        if (seen > 0) {
          if (peek() != '.' || seen >= 4) return std::nullopt;
          ++at;
        }
        if (peek() < '0' || peek() > '9') return std::nullopt;
        size_t digits = 0;
        while (peek() >= '0' && peek() <= '9') {
          if (digits > 0 && part == 0) return std::nullopt;  // no leading zeros
          part = part * 10 + (peek() - '0');
          if (part > 255) return std::nullopt;
          ++at;
          ++digits;
        }
        pieces[index] = static_cast<uint16_t>(pieces[index] * 256 + part);
        if (++seen == 2 || seen == 4) ++index;
      }
      if (seen != 4) return std::nullopt;
      break;
    }
    if (peek() == ':') {
      ++at;
      // A single ":" at the very end is refused, while "::" at the end is taken at the top of the
      // loop.
      if (!peek()) return std::nullopt;
    } else if (peek()) {
      return std::nullopt;
    }
    pieces[index++] = static_cast<uint16_t>(value);
  }
  if (compress) {
    // The pieces written after the gap move to the end, last first. In "1::2", 1 is piece 0, the
    // gap starts at 2, and 2 is written to piece 2 and swapped to piece 7, leaving pieces 1 to 6
    // zero.
    size_t swaps = index - *compress;
    index = 7;
    while (index != 0 && swaps > 0) {
      std::swap(pieces[index], pieces[*compress + swaps - 1]);
      --index;
      --swaps;
    }
  } else if (index != 8) {
    // Without "::", all eight pieces must be given.
    return std::nullopt;
  }

  // The longest run of zero pieces, the first of equal ones, if it is two or more long.
  size_t best_start = 8, best_length = 1;
  for (size_t i = 0; i < 8;) {
    size_t j = i;
    while (j < 8 && pieces[j] == 0) ++j;
    // Because best_length starts at 1 and the test is strict, a lone zero piece is never
    // shortened, and the first of equal runs wins.
    if (j - i > best_length) best_start = i, best_length = j - i;
    i = j == i ? i + 1 : j;
  }
  std::string out;
  static constexpr char kHex[] = "0123456789abcdef";
  for (size_t i = 0; i < 8; ++i) {
    // Pieces 0,0,1,0,0,0,2,3 give "0:0:1::2:3". A run at the start writes "::", and a run at the
    // end gets its first ":" from the piece before it.
    if (i == best_start) {
      out += i == 0 ? "::" : ":";
      i += best_length - 1;
      continue;
    }
    std::string piece;
    for (uint16_t v = pieces[i]; v || piece.empty(); v >>= 4)
      piece.insert(piece.begin(), kHex[v & 15]);
    out += piece;
    if (i != 7) out += ':';
  }
  return out;
}

bool IsForbiddenInDomain(unsigned char c) {
  return c <= 0x20 || c == 0x7F ||
         std::string_view("#%/:<>?@[\\]^|").find(static_cast<char>(c)) != std::string_view::npos;
}

std::optional<std::string> ParseDomain(std::string_view text) {
  std::string decoded;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      decoded.push_back(text[i]);
      continue;
    }
    // A bad or short escape refuses the host; "%%" has no special meaning here.
    const int hi = i + 2 < text.size() ? HexDigitValue(text[i + 1]) : -1;
    const int lo = hi >= 0 ? HexDigitValue(text[i + 2]) : -1;
    if (lo < 0) return std::nullopt;
    decoded.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  if (decoded.empty() || !IsValidUtf8(decoded)) return std::nullopt;

  bool ascii = true;
  for (unsigned char c : decoded) ascii = ascii && c < 0x80;
  std::string host;
  // Plain ASCII names are only lower-cased. For non-ASCII text, host stays empty and goes to toAce
  // below.
  if (ascii) host = LowerText(decoded);
  if (host.empty() || host.find("xn--") != std::string::npos) {
    // International names, and ASCII ones that claim to be encoded, as IDNA maps them.
    const QByteArray ace = QUrl::toAce(QString::fromUtf8(decoded.data(), decoded.size()));
    // An empty result means toAce could not map the name.
    if (ace.isEmpty()) return std::nullopt;
    host = LowerText(ace.toStdString());
  }
  // The check runs after mapping, so names from toAce meet the same rule.
  for (unsigned char c : host) {
    if (IsForbiddenInDomain(c)) return std::nullopt;
  }
  // The length limit applies to the ASCII form.
  if (host.size() > kMaxHostLength) return std::nullopt;
  if (EndsInNumber(host)) return ParseIpv4(host);
  return host;
}

}  // namespace

int DefaultPort(std::string_view scheme) {
  const std::string lower = LowerText(scheme);
  if (lower == "http" || lower == "ws") return 80;
  if (lower == "https" || lower == "wss") return 443;
  return -1;
}

std::string TNwAuthority::Text(std::string_view scheme) const {
  if (Port < 0 || Port == DefaultPort(scheme)) return Host;
  return Host + ":" + std::to_string(Port);
}

std::optional<TNwAuthority> ParseAuthority(std::string_view scheme, std::string_view authority) {
  // Longer than any host with a port: refused before anything looks at it closely.
  if (authority.empty() || authority.size() > 3 * kMaxHostLength + 8) return std::nullopt;
  for (unsigned char c : authority) {
    // Characters that would end an authority or bring in user information are refused, so the
    // parsers below never see them.
    if (c <= 0x20 || c == 0x7F || c == '/' || c == '?' || c == '#' || c == '@' || c == '\\') {
      return std::nullopt;
    }
  }
  std::string_view host = authority;
  std::string_view port;
  // The brackets stay in `host`, which is how the branch below knows to parse IPv6. Anything after
  // "]" must be ":" and a port.
  if (authority.starts_with('[')) {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = authority.substr(0, close + 1);
    std::string_view rest = authority.substr(close + 1);
    if (!rest.empty()) {
      if (rest[0] != ':') return std::nullopt;
      port = rest.substr(1);
    }
  } else if (size_t colon = authority.find(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }

  TNwAuthority parsed;
  if (host.starts_with('[')) {
    std::optional<std::string> address = ParseIpv6(host.substr(1, host.size() - 2));
    if (!address) return std::nullopt;
    parsed.Host = "[" + *address + "]";
  } else {
    std::optional<std::string> domain = ParseDomain(host);
    if (!domain) return std::nullopt;
    parsed.Host = std::move(*domain);
  }
  // "host:" with nothing after the colon is read as having no port.
  if (!port.empty()) {
    std::optional<uint64_t> number = ParseNumber(port, 10);
    if (!number || *number > 65535) return std::nullopt;
    parsed.Port = static_cast<int>(*number);
  }
  // Under https, "host:443" and "host" give the same authority.
  if (parsed.Port == DefaultPort(scheme)) parsed.Port = -1;
  return parsed;
}

namespace {

struct TNwSplitUrl {
  std::string Scheme;
  std::optional<TNwAuthority> Authority;
};

std::optional<TNwSplitUrl> SplitUrl(std::string_view url) {
  const size_t colon = url.find("://");
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  TNwSplitUrl split{LowerText(url.substr(0, colon)), std::nullopt};
  // colon == 0 was refused above, so Scheme has a first character.
  if (!std::isalpha(static_cast<unsigned char>(split.Scheme[0]))) return std::nullopt;
  for (char ch : split.Scheme) {
    if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '+' && ch != '-' && ch != '.') {
      return std::nullopt;
    }
  }
  std::string_view authority = url.substr(colon + 3);
  authority = authority.substr(0, authority.find_first_of("/?#\\"));
  if (size_t at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  split.Authority = ParseAuthority(split.Scheme, authority);
  if (!split.Authority) return std::nullopt;
  return split;
}

}  // namespace

std::string OriginOf(std::string_view url) {
  std::optional<TNwSplitUrl> split = SplitUrl(url);
  if (!split) return {};
  const int port =
      split->Authority->Port >= 0 ? split->Authority->Port : DefaultPort(split->Scheme);
  return split->Scheme + "://" + split->Authority->Host +
         (port < 0 ? std::string() : ":" + std::to_string(port));
}

std::string HostOf(std::string_view url_or_domain) {
  if (url_or_domain.find("://") == std::string_view::npos) {
    // Text without "://" is read as a bare authority; the empty scheme has no default port, so any
    // given port stays unchanged.
    std::optional<TNwAuthority> authority = ParseAuthority("", url_or_domain);
    return authority ? authority->Host : std::string();
  }
  std::optional<TNwSplitUrl> split = SplitUrl(url_or_domain);
  return split ? split->Authority->Host : std::string();
}

}  // namespace quorvex
