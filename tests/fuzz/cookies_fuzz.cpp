// The cookie jar beside libcurl's own reading of a URL: a Cookie header goes only with a URL
// that libcurl, given it as it is, reads as the same host; it holds no control byte; secure
// cookies never go with http.
// Input: a count of cookies (low 3 bits of the first byte), then each cookie as a flag byte and
// four fields (name, value, domain, path), each a length byte (0..31) and that many bytes; what
// remains is the URL. A flag picks the URL's own host for the domain, so that cookies match.
#include <curl/curl.h>

#include <clocale>
#include <optional>
#include <string>
#include <vector>

#include "exam/cookies.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using namespace quorvex;

struct TInput {
  const uint8_t* Data;
  size_t Size;
  std::optional<std::string> Field() {
    if (Size < 1) return std::nullopt;
    const size_t n = Data[0] & 31;
    if (Size < 1 + n) return std::nullopt;
    std::string field(reinterpret_cast<const char*>(Data + 1), n);
    Data += 1 + n;
    Size -= 1 + n;
    return field;
  }
};

std::string AsciiLower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// The host as libcurl reads a URL given to it as CURLOPT_URL (a C string, so up to a NUL) and
// resolves it: its ASCII form. nullopt when it reads none.
std::optional<std::string> CurlHost(const std::string& url) {
  CURLU* handle = curl_url();
  std::optional<std::string> host;
  if (curl_url_set(handle, CURLUPART_URL, url.c_str(),
                   CURLU_GUESS_SCHEME | CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
    char* part = nullptr;
    if (curl_url_get(handle, CURLUPART_HOST, &part, CURLU_PUNYCODE) == CURLUE_OK) host = part;
    curl_free(part);
  }
  curl_url_cleanup(handle);
  return host;
}

bool HasControlByte(std::string_view text) {
  for (const unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // International names are converted as in the program, which runs in the user's locale.
  std::setlocale(LC_ALL, "C.UTF-8");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  TInput in{data + 1, size - 1};
  struct TRaw {
    uint8_t Flags;
    std::string Name, Value, Domain, Path;
  };
  std::vector<TRaw> raws;
  for (size_t k = 0; k < (data[0] & 7u); ++k) {
    if (in.Size < 1) return 0;
    const uint8_t flags = in.Data[0];
    ++in.Data;
    --in.Size;
    auto name = in.Field(), value = in.Field(), domain = in.Field(), path = in.Field();
    if (!name || !value || !domain || !path) return 0;
    raws.push_back({flags, *name, *value, *domain, *path});
  }
  const std::string url(reinterpret_cast<const char*>(in.Data), in.Size);

  const std::shared_ptr<const TNwRequestUrl> read = TNwRequestUrl::Read(url);
  if (HasControlByte(url)) FUZZ_CHECK(!read);
  if (read) FUZZ_CHECK(read->Source() == url);

  TNwCookieJar jar, plain;
  for (const TRaw& raw : raws) {
    std::string domain = raw.Domain;
    if (read && (raw.Flags & 2)) domain = read->Host();
    if (raw.Flags & 4) domain = "." + domain;
    const TNwCookie cookie = BrowserCookie(raw.Name, raw.Value, domain, raw.Path, raw.Flags & 1);
    FUZZ_CHECK(!cookie.Path.empty());
    jar.Add(cookie);
    // The jar without its secure cookies, in the same order.
    if (cookie.Secure) {
      plain.Remove(cookie);
    } else {
      plain.Add(cookie);
    }
  }

  const std::string header = jar.HeaderFor(url);
  FUZZ_CHECK(header == (read ? jar.HeaderFor(*read) : std::string()));
  if (header.empty()) return 0;

  FUZZ_CHECK(read);
  FUZZ_CHECK(!HasControlByte(header));
  const std::string scheme = read->Scheme();
  FUZZ_CHECK(scheme == "http" || scheme == "https");
  // libcurl, handed the text itself, would go to the host the cookies were chosen for.
  const std::optional<std::string> host = CurlHost(url);
  FUZZ_CHECK(host && AsciiLower(*host) == AsciiLower(read->Host()));
  // Over http only what a jar without secure cookies sends.
  if (scheme != "https") FUZZ_CHECK(header == plain.HeaderFor(*read));
  return 0;
}
