/*
 * Turns the extension source into a page script whose native functions reach the client through a
 * marked prompt(), and reads such prompts back. NewBridgeSecret makes the secret; NativeCallMarker
 * and BridgeScript embed it and DecodeBridgeCall strips it, so all must share one secret. A
 * decoded name goes to TNwExternalJsExtension::Execute, whose messages DispatchProcessMessage maps
 * to window actions.
 */
#include "exam/jsext.h"

#include <cstdio>
#include <random>
#include <regex>

#include "common/format.h"
#include "common/origin.h"
#include "common/text.h"

namespace quorvex {

// Four draws at eight hex digits each fill 32 characters plus the terminator in the 33-byte
// buffer; snprintf cuts anything longer.
std::string NewBridgeSecret() {
  std::random_device random;
  char secret[33];
  std::snprintf(secret, sizeof secret, "%08x%08x%08x%08x", random(), random(), random(), random());
  return secret;
}

std::string NativeCallMarker(std::string_view secret) {
  return "\x01quorvex-native:" + std::string(secret) + ":";
}

std::string BridgeScript(std::string_view extension_source, std::string_view secret) {
  // Taken before any page script runs, so that a page replacing prompt() cannot cut the
  // bridge off.
  std::string script =
      "const __quorvexNativeCall = ((ask, marker) => (name) => ask(marker + name))("
      "window.prompt.bind(window), \"\\u0001quorvex-native:" +
      std::string(secret) + ":\");";
  // Only the top document reports; the matching address goes unchanged after kAddressReport, so
  // its letter case survives.
  script +=
      "if (window === window.top && window.navigation) navigation.addEventListener('navigate', "
      "(e) => { const u = e.destination.url; if (/^tvqdx:/i.test(u)) __quorvexNativeCall(\"" +
      std::string(kAddressReport) + "\" + u); });";
  // E.g. "native function Close();" calls __quorvexNativeCall("Close"); an empty answer gives
  // undefined, "8" gives 8.
  static const std::regex native(R"(native function (\w+)\(\);)");
  script += std::regex_replace(std::string(extension_source), native,
                               "function $1() { var r = __quorvexNativeCall(\"$1\"); "
                               "return r ? Number(r) : undefined; }");
  return script;
}

// The first four names match in any case; the three messages only exactly, as
// DispatchProcessMessage compares exact names.
bool TNwExternalJsExtension::Execute(std::string_view name, std::optional<int>& retval) const {
  if (SameText(name, "Close")) {
    FSend("closeBrowser");
    return true;
  }
  if (SameText(name, "GetVersion")) {
    retval = kClientVersion;
    return true;
  }
  if (SameText(name, "Ornt")) {
    retval = kClientIdent;
    return true;
  }
  if (SameText(name, "upgrade")) {
    FSend("upgrade");
    return true;
  }
  for (std::string_view message : {"EnterFullscreen", "ExitFullscreen", "NeedCamera"}) {
    if (name == message) {
      FSend(std::string(name));
      return true;
    }
  }
  return false;
}

// An empty marker or missing prefix leaves bkPrompt; marker + "@address:" + u gives bkAddress with
// u.
TNwBridgeCall DecodeBridgeCall(std::string_view prompt_text, std::string_view marker) {
  if (marker.empty() || !prompt_text.starts_with(marker)) return {};
  const std::string_view call = prompt_text.substr(marker.size());
  if (call.starts_with(kAddressReport)) {
    return {TNwBridgeCall::TKind::bkAddress, std::string(call.substr(kAddressReport.size()))};
  }
  return {TNwBridgeCall::TKind::bkCall, std::string(call)};
}

// An origin must equal exam_origin exactly; without one, error_page_alone decides.
bool ObeysCaller(std::string_view caller_origin, std::string_view exam_origin,
                 bool error_page_alone) {
  const std::string caller = OriginOf(caller_origin);
  if (!caller.empty()) return caller == exam_origin;
  return error_page_alone;
}

// Unknown names give baNone, unhandled; upgrade is the one known name left unhandled.
TNwBridgeDispatch DispatchProcessMessage(std::string_view name) {
  if (name == "closeBrowser") return {TNwBridgeAction::baClose, true};
  if (name == "upgrade") return {TNwBridgeAction::baUpgrade, false};
  if (name == "EnterFullscreen") return {TNwBridgeAction::baEnterExamMode, true};
  if (name == "ExitFullscreen") return {TNwBridgeAction::baExitExamMode, true};
  if (name == "NeedCamera") return {TNwBridgeAction::baNeedCamera, true};
  return {};
}

}  // namespace quorvex
