// What a page can say to the client: a prompt() read as a bridge call, the call's name, the
// caller's origin, and the addresses it asks to open. Only the exam's origin is obeyed, only
// whole names are functions, and exam mode never opens a popup.
#include <set>
#include <string>

#include "common/origin.h"
#include "common/text.h"
#include "exam/examlogic.h"
#include "exam/jsext.h"
#include "exam/policy.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace quorvex;
  const std::string text(fuzz::Text(data, size));
  static const std::string marker = NativeCallMarker("0123456789abcdef");
  static const std::string exam = ExamOrigin({"1", "exam.example:8080", "", "http"});

  const TNwBridgeCall call = DecodeBridgeCall(text, marker);
  if (call.Kind != TNwBridgeCall::TKind::bkPrompt) FUZZ_CHECK(text.starts_with(marker));
  const TNwBridgeCall marked = DecodeBridgeCall(marker + text, marker);
  FUZZ_CHECK(marked.Kind != TNwBridgeCall::TKind::bkPrompt);

  static const std::set<std::string> kMessages = {"closeBrowser", "upgrade", "EnterFullscreen",
                                                  "ExitFullscreen", "NeedCamera"};
  std::vector<std::string> sent;
  TNwExternalJsExtension extension([&](const std::string& name) { sent.push_back(name); });
  std::optional<int> value;
  const bool handled = extension.Execute(marked.Text, value);
  FUZZ_CHECK(sent.size() <= 1 && (handled || (sent.empty() && !value)));
  for (const std::string& name : sent) {
    FUZZ_CHECK(kMessages.count(name) == 1);
    FUZZ_CHECK(DispatchProcessMessage(name).Action != TNwBridgeAction::baNone);
  }
  // A name is a function whole or not at all.
  if (handled) {
    bool known = false;
    for (const char* name : {"Close", "GetVersion", "Ornt", "upgrade"}) {
      known = known || SameText(marked.Text, name);
    }
    for (const char* name : {"EnterFullscreen", "ExitFullscreen", "NeedCamera"}) {
      known = known || marked.Text == name;
    }
    FUZZ_CHECK(known);
  }

  // A caller is obeyed only from the exam's origin, or as the error page without one.
  if (ObeysCaller(text, exam, false)) FUZZ_CHECK(OriginOf(text) == exam);
  if (!OriginOf(text).empty())
    FUZZ_CHECK(ObeysCaller(text, exam, true) == (OriginOf(text) == exam));

  for (int d = 0; d <= 9; ++d) {
    const auto disposition = static_cast<TNwDisposition>(d);
    FUZZ_CHECK(BeforePopup(true, text, disposition) == TNwPopupAction::paCancel);
    (void)BeforePopup(false, text, disposition);
    (void)OpenUrlFromTabCancels(text, disposition);
  }
  (void)IsCloseAddress(text);
  (void)IsLaunchLink(text);
  return 0;
}
