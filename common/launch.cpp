/*
 * Decides what a command line asks for and turns a launch URL into accepted launch parameters.
 * ReadLaunchUrl checks the scheme prefix, splits the query with SplitLaunchUrl and pulls named
 * values with LaunchValue. It decodes "args" through PercentDecode and LenientBase64Decode and
 * checks proto and domain. CheckLaunchLink then compares the token with Sha1Hex of eid, domain and
 * the salt. LaunchParameters::Store keeps the accepted values in a function-local static that Get
 * reads back.
 */
#include "common/launch.h"

#include <openssl/evp.h>

#include "common/origin.h"
#include "common/text.h"

namespace quorvex {
namespace {

LaunchParameters& Stored() {
  static LaunchParameters params;
  return params;
}

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  // "=" padding and every other character give -1, which LenientBase64Decode skips.
  return -1;
}

}  // namespace

const LaunchParameters& LaunchParameters::Get() {
  return Stored();
}
// Store replaces the whole set; Get hands out references to the same static, so they see a later
// Store.
void LaunchParameters::Store(LaunchParameters params) {
  Stored() = std::move(params);
}

std::optional<std::vector<std::string>> SplitLaunchUrl(std::string_view url) {
  size_t first = url.find('?');
  if (first == std::string_view::npos) return std::nullopt;
  std::string_view query = url.substr(first + 1);
  // Anything after a second "?" is dropped. Pieces are not decoded, so names and values keep their
  // percent escapes.
  query = query.substr(0, query.find('?'));
  std::vector<std::string> lines;
  for (std::string_view piece : SplitString(query, '&')) lines.emplace_back(piece);
  return lines;
}

std::optional<std::string> LaunchValue(const std::vector<std::string>& lines,
                                       std::string_view name) {
  const std::string wanted = LowerText(name);
  for (const std::string& line : lines) {
    size_t eq = line.find('=');
    // A line without "=" has no name.
    if (eq == std::string::npos) continue;
    // Only the first "=" splits, so "args=a=b" gives "a=b". The first matching line wins over
    // later ones.
    if (LowerText(std::string_view(line).substr(0, eq)) == wanted) return line.substr(eq + 1);
  }
  return std::nullopt;
}

std::string PercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out.push_back(' ');
    } else if (c != '%') {
      out.push_back(c);
    } else if (i + 1 < text.size() && text[i + 1] == '%') {
      out.push_back('%');
      ++i;
    } else {
      // Checking i + 2 < size first makes a "%" with fewer than two characters after it throw. For
      // example, "a%2Bb+c" decodes to "a+b c".
      int hi = i + 2 < text.size() ? HexDigitValue(text[i + 1]) : -1;
      int lo = hi >= 0 ? HexDigitValue(text[i + 2]) : -1;
      if (lo < 0) throw EDecodeError("malformed percent escape at " + std::to_string(i));
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    }
  }
  return out;
}

std::string LenientBase64Decode(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 3 / 4);
  uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    int v = Base64Value(c);
    if (v < 0) continue;
    // Only the low count + 8 bits are ever read, so bits lost to unsigned overflow do not matter.
    // For "TWE=": T=19 and W=22 make 12 bits and emit 77 ("M"), E=4 brings 10 bits and emits 97
    // ("a"), and "=" is skipped. The 2 bits left are dropped, giving "Ma".
    bits = (bits << 6) | static_cast<uint32_t>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<char>((bits >> count) & 0xFF));
    }
  }
  return out;
}

std::string DecodeLaunchArgs(std::string_view text) {
  std::string percent = PercentDecode(text);
  // An empty or missing "args" decodes to an empty string and passes both checks.
  if (!IsValidUtf8(percent)) throw EDecodeError("args are not UTF-8 after percent-decoding");
  std::string decoded = LenientBase64Decode(percent);
  if (!IsValidUtf8(decoded) || decoded.find('\0') != std::string::npos) {
    throw EDecodeError("args do not decode to text");
  }
  return decoded;
}

std::string Sha1Hex(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(text.data(), text.size(), digest, &len, EVP_sha1(), nullptr) != 1) {
    throw std::runtime_error("SHA-1 digest failed");
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(len * 2);
  // SHA-1 gives 20 bytes, so the result is 40 characters, with the high nibble of each byte before
  // its low one.
  for (unsigned int i = 0; i < len; ++i) {
    hex.push_back(kHex[digest[i] >> 4]);
    hex.push_back(kHex[digest[i] & 0x0F]);
  }
  return hex;
}

TNwStartKind ClassifyCommandLine(const std::vector<std::string>& arguments) {
  // "install" counts only as the sole argument; beside other arguments it falls through to the
  // checks below.
  if (arguments.size() == 1 && SameText(arguments[0], "install")) return TNwStartKind::skInstall;
  if (arguments.empty()) return TNwStartKind::skNoArgument;
  for (const std::string& arg : arguments) {
    // A "--type=" argument anywhere marks a helper process, even next to a launch URL.
    if (arg.starts_with("--type=")) return TNwStartKind::skSubProcess;
  }
  return TNwStartKind::skLaunch;
}

TNwLaunchLink ReadLaunchUrl(std::string_view argument) {
  TNwLaunchLink link;
  // Browsers hand the URL over percent-encoded; anything else is not a launch of ours.
  if (!IsValidUtf8(argument) || argument.find('\0') != std::string_view::npos) return link;
  // LowerText makes the scheme and path prefix match without regard to case.
  if (!LowerText(argument).starts_with(kSchemePrefix)) return link;
  auto lines = SplitLaunchUrl(argument);
  if (!lines) return link;
  std::optional<std::string> token = LaunchValue(*lines, "token");
  // Up to here a failure leaves Fault empty, so the text is not taken as a link of ours. From here
  // on, Fault says why the link is refused.
  if (!token) return link;

  LaunchParameters& params = link.Params;
  params.eid = LaunchValue(*lines, "eid").value_or("");
  params.domain = LaunchValue(*lines, "domain").value_or("");
  params.proto = LaunchValue(*lines, "proto").value_or("");
  try {
    params.args = DecodeLaunchArgs(LaunchValue(*lines, "args").value_or(""));
  } catch (const EDecodeError& e) {
    link.Fault = e.what();
    return link;
  }
  if (params.proto.empty()) params.proto = kDefaultProto;
  // The platform host gets https whatever proto the link gave. The match is on the domain text
  // exactly as written, lower-cased.
  if (LowerText(params.domain) == PlatformExamHost) params.proto = "https";
  // The token does not sign `proto`: anything but a scheme of the web could put another
  // site in front of the signed host.
  const std::string proto = LowerText(params.proto);
  // params.proto keeps the case it was written in; only the lower-cased copy is checked.
  if (proto != "http" && proto != "https") {
    link.Fault = "proto is not http or https";
    return link;
  }
  // The parsed authority is only a check: params.domain stays as written, which is the text
  // CheckLaunchLink hashes.
  if (!ParseAuthority(proto, params.domain)) {
    link.Fault = "domain is not a host with an optional port";
    return link;
  }
  link.Token = std::move(*token);
  link.Valid = true;
  return link;
}

TNwLaunchCheck CheckLaunchUrl(std::string_view argument) {
  return CheckLaunchLink(ReadLaunchUrl(argument));
}

TNwLaunchCheck CheckLaunchLink(TNwLaunchLink link) {
  TNwLaunchCheck check;
  if (!link.Valid) {
    check.Fault = std::move(link.Fault);
    return check;
  }
  const LaunchParameters& params = link.Params;
  // The token must equal the lower-case hex SHA-1 of eid, domain and salt joined without
  // separators, so a token written in upper case does not match. args is not part of it.
  std::string salted = params.eid + params.domain + std::string(kTokenSalt);
  if (Sha1Hex(salted) != link.Token) {
    check.Outcome = TNwLaunchOutcome::loInvalidToken;
    return check;
  }
  check.Outcome = TNwLaunchOutcome::loAccepted;
  check.Params = std::move(link.Params);
  return check;
}

}  // namespace quorvex
