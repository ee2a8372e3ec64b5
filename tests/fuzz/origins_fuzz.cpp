// Origins, hosts and the exam address: whatever a link or the engine hands over, the origin
// the client trusts is canonical, and it is the origin of the address the exam window loads.
// The first byte picks the scheme, the rest is the text; the error page is filled from it too.
#include <string>

#include "common/origin.h"
#include "exam/examlogic.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using namespace quorvex;

class TNwEchoStrings final : public INwI8n {
 public:
  std::string i18n(std::string_view key) const override { return "[" + std::string(key) + "]"; }
  std::string i18nf(std::string_view key, TNwFmtArgs) const override { return i18n(key); }
  std::string i18nDef(std::string_view, std::string_view def) const override {
    return std::string(def);
  }
  std::string i18nDefF(std::string_view, std::string_view def, TNwFmtArgs) const override {
    return std::string(def);
  }
};

bool IsCanonicalText(std::string_view text) {
  for (unsigned char c : text) {
    if (c <= 0x20 || c >= 0x7F || (c >= 'A' && c <= 'Z')) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static constexpr const char* kSchemes[] = {"http", "https", "HTTP", "ws", "ftp", "x"};
  const std::string scheme = kSchemes[data[0] % std::size(kSchemes)];
  const std::string text(fuzz::Text(data + 1, size - 1));

  const std::string origin = OriginOf(text);
  if (!origin.empty()) {
    FUZZ_CHECK(IsCanonicalText(origin));
    FUZZ_CHECK(OriginOf(origin) == origin);
    FUZZ_CHECK(OriginOf(origin + "/path?q#f") == origin);
    FUZZ_CHECK(!HostOf(text).empty() && HostOf(origin) == HostOf(text));
  }

  if (const std::optional<TNwAuthority> authority = ParseAuthority(scheme, text)) {
    FUZZ_CHECK(!authority->Host.empty() && authority->Host.size() <= kMaxHostLength + 2);
    FUZZ_CHECK(IsCanonicalText(authority->Host));
    FUZZ_CHECK(authority->Port >= -1 && authority->Port <= 65535);
    const std::string written = authority->Text(scheme);
    const std::optional<TNwAuthority> again = ParseAuthority(scheme, written);
    FUZZ_CHECK(again && again->Host == authority->Host && again->Port == authority->Port);

    // The exam window loads an address whose origin is the exam's origin, whatever the eid
    // and the arguments hold...
    const LaunchParameters params{text, text, text, scheme};
    const std::string exam = ExamOrigin(params);
    FUZZ_CHECK(!exam.empty());
    const std::string address = BuildExamUrl(params);
    FUZZ_CHECK(OriginOf(address) == exam);
    // ... written canonical, so that the engine has nothing left to read its own way.
    FUZZ_CHECK(address.substr(scheme.size() + 3).starts_with(written + "/doexam/"));
    FUZZ_CHECK(HostOf(exam) == authority->Host);
  }

  // The error page: what goes in is escaped and never expanded again.
  TNwEchoStrings strings;
  const std::string page =
      BuildLoadErrorPage("%action1href%", text, strings, static_cast<int>(size), text, text);
  FUZZ_CHECK(page.find_first_of("<>\"") == std::string::npos);
  (void)BuildLoadErrorPage(text, text, strings, -1, text, text);
  return 0;
}
