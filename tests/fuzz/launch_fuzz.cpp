// The launch argument end to end, as the start reads it: the kind of start, the link's pairs,
// the decoding of its arguments, the token, and the engine switches made from its values.
// "token=@" in the input stands for the link's right token, so that accepted links are
// reached too.
#include <string>
#include <vector>

#include "app/switches.h"
#include "common/launch.h"
#include "common/origin.h"
#include "common/text.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using namespace quorvex;

void CheckSwitches(const std::string& proto, const std::string& domain) {
  int origins = 0;
  for (const std::string& s : RuntimeSwitches("/t/", proto, domain)) {
    // Each switch stays one switch with one value.
    FUZZ_CHECK(s.starts_with("--"));
    FUZZ_CHECK(s.find_first_of(" ,\t\n\r") == std::string::npos);
    if (s.starts_with("--unsafely-treat-insecure-origin-as-secure=")) ++origins;
  }
  FUZZ_CHECK(origins <= 1);
  if (const std::optional<std::string> origin = SecureOrigin(proto, domain)) {
    const size_t colon = origin->find("://");
    FUZZ_CHECK(colon != std::string::npos);
    const std::optional<TNwAuthority> authority =
        ParseAuthority(proto.empty() ? "http" : proto, domain);
    FUZZ_CHECK(authority && origin->substr(colon + 3) == authority->Text(origin->substr(0, colon)));
    // Canonical already: read again, the same.
    FUZZ_CHECK(SecureOrigin(origin->substr(0, colon), origin->substr(colon + 3)) == origin);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string argument(fuzz::Text(data, size));
  (void)ClassifyCommandLine({argument});
  (void)ClassifyCommandLine({argument, "install"});

  TNwLaunchLink link = ReadLaunchUrl(argument);
  if (link.Valid) {
    if (size_t at = argument.find("token=@"); at != std::string::npos) {
      argument.replace(at + 6, 1,
                       Sha1Hex(link.Params.eid + link.Params.domain + std::string(kTokenSalt)));
      link = ReadLaunchUrl(argument);
    }
  }
  const TNwLaunchCheck check = CheckLaunchUrl(argument);
  if (check.Outcome == TNwLaunchOutcome::loAccepted) {
    // Accepted only with the token of its own eid and domain, and only for a web host.
    FUZZ_CHECK(link.Valid);
    FUZZ_CHECK(Sha1Hex(check.Params.eid + check.Params.domain + std::string(kTokenSalt)) ==
               link.Token);
    const std::string proto = LowerText(check.Params.proto);
    FUZZ_CHECK(proto == "http" || proto == "https");
    const std::optional<TNwAuthority> authority = ParseAuthority(proto, check.Params.domain);
    FUZZ_CHECK(authority.has_value());
    // The exam's origin names the signed host, whatever else the link holds.
    FUZZ_CHECK(HostOf(OriginOf(proto + "://" + check.Params.domain + "/")) == authority->Host);
    FUZZ_CHECK(IsValidUtf8(check.Params.args));
  }
  if (check.Outcome != TNwLaunchOutcome::loQuietEnd) FUZZ_CHECK(link.Valid);
  // The runtime gets the values the check reads, or none.
  if (link.Valid) CheckSwitches(link.Params.proto, link.Params.domain);

  // The pieces alone, on any text: a proto and a domain split at the first line break.
  const size_t line = argument.find('\n');
  if (line != std::string::npos) CheckSwitches(argument.substr(0, line), argument.substr(line + 1));
  try {
    const std::string decoded = DecodeLaunchArgs(argument);
    FUZZ_CHECK(IsValidUtf8(decoded) && decoded.find('\0') == std::string::npos);
  } catch (const EDecodeError&) {
  }
  FUZZ_CHECK(LenientBase64Decode(argument).size() <= argument.size() * 3 / 4);
  (void)AllowedOutsideSwitches(argument);
  (void)BuildUserAgent(argument);
  return 0;
}
