/*
 * Builds the signed launch URL the demo start page links to, together with the Base64 and percent
 * encoding its arguments need. The token is the SHA-1 hex of eid, domain and kTokenSalt joined in
 * that order, so a check of it must join the same three values the same way.
 */
#include "demo/launch_link.h"

#include <algorithm>
#include <cstdint>

#include "common/launch.h"

namespace quorvex::demo {

std::string Base64Encode(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t n = std::min<size_t>(3, bytes.size() - i);
    uint32_t group = 0;
    for (size_t k = 0; k < 3; ++k) {
      group <<= 8;
      if (k < n) group |= static_cast<unsigned char>(bytes[i + k]);
    }
    for (size_t k = 0; k < 4; ++k) {
      // n counts the real bytes in this group, and character k is written only when k <= n. So one
      // byte gives two characters and "==", and two bytes give three and "=". E.g. "M" makes group
      // 0x4D0000, which gives "TQ==".
      out.push_back(k <= n ? kAlphabet[(group >> (18 - 6 * k)) & 0x3F] : '=');
    }
  }
  return out;
}

std::string PercentEncode(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' ||
        b == '.' || b == '_' || b == '~') {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 0xF]);
    }
  }
  return out;
}

std::string SignedLaunchUrl(std::string_view eid, std::string_view domain, std::string_view args,
                            std::string_view proto) {
  std::string signed_text;
  signed_text.append(eid).append(domain).append(kTokenSalt);
  std::string url(kSchemePrefix);
  url.append("?token=").append(Sha1Hex(signed_text));
  url.append("&eid=").append(eid);
  url.append("&domain=").append(domain);
  // Base64 output can hold '+', '/' and '=', which carry meaning in a query, so it is
  // percent-encoded as well. eid, domain and proto are appended as they are.
  url.append("&args=").append(PercentEncode(Base64Encode(args)));
  url.append("&proto=").append(proto);
  return url;
}

}  // namespace quorvex::demo
