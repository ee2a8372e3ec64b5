/*
 * Checks the bridge between exam pages and the client. BridgeScript rewrites each native function
 * of the shipped extension into a prompt() call that carries a per-process secret marker.
 * TNwNativeJsExtension-style handling is covered by TNwExternalJsExtension: values such as the
 * version are answered at once, while commands are handed to a message callback. DecodeBridgeCall
 * and ObeysCaller decide whether a prompt is a bridge call and whether its page may give one.
 * DispatchProcessMessage maps each message to a window action.
 */
#include "exam/jsext.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/resources.h"
#include "exam/examlogic.h"

namespace quorvex {
namespace {

TEST(PageBridge, EveryNativeFunctionBecomesACallIntoTheClient) {
  // value() throws if the resource is absent, so a missing extension fails the test here rather
  // than later.
  const std::string source = LoadResource("qdx-extension.js").value();
  // Pins the exact opening of the shipped script, so any change to the resource shows up in this
  // test first.
  EXPECT_TRUE(source.starts_with("var quorvex;if (!quorvex)  quorvex = {};(function() {"));
  // The secret is given explicitly so the test can search the output for it.
  const std::string script = BridgeScript(source, "5ec4e7");
  // No "native function" declaration survives: every one has been rewritten into script.
  EXPECT_EQ(script.find("native function"), std::string::npos);
  for (const char* name : {"Close", "GetVersion", "Ornt", "EnterFullscreen", "ExitFullscreen",
                           "NeedCamera", "Upgrade"}) {
    // Each name must become a script function that passes its own name, and nothing else, to
    // __quorvexNativeCall.
    EXPECT_NE(script.find(std::string("function ") + name + "() { var r = __quorvexNativeCall(\"" +
                          name + "\")"),
              std::string::npos)
        << name;
  }
  // The page's prompt() is taken before any of its scripts can replace it, and the secret
  // stays in the closure: the functions the page can read hold none of it.
  EXPECT_TRUE(
      script.starts_with("const __quorvexNativeCall = ((ask, marker) => (name) => "
                         "ask(marker + name))(window.prompt.bind(window), "
                         "\"\\u0001quorvex-native:5ec4e7:\");"));
  // The secret may appear only before the first ';', that is, inside the closure statement; any
  // later copy would be readable by the page.
  EXPECT_EQ(script.find("5ec4e7", script.find(';')), std::string::npos);
  EXPECT_EQ(NativeCallMarker("5ec4e7"), "\x01quorvex-native:5ec4e7:");
}

TEST(PageBridge, EveryProcessHasItsOwnSecret) {
  const std::string a = NewBridgeSecret(), b = NewBridgeSecret();
  // 32 lowercase hex characters; two calls in one process must differ.
  EXPECT_EQ(a.size(), 32u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos) << a;
  EXPECT_NE(a, b);
}

TEST(PageBridge, ValuesAnswerAtOnceAndCommandsBecomeMessages) {
  const struct {
    const char* name;
    bool handled;
    std::optional<int> value;
    const char* message;  // null: none sent
  } cases[] = {
      {"GetVersion", true, 8, nullptr},
      {"getversion", true, 8, nullptr},
      {"Ornt", true, 729184, nullptr},
      {"Close", true, {}, "closeBrowser"},
      {"CLOSE", true, {}, "closeBrowser"},
      {"Upgrade", true, {}, "upgrade"},
      {"EnterFullscreen", true, {}, "EnterFullscreen"},
      {"ExitFullscreen", true, {}, "ExitFullscreen"},
      {"NeedCamera", true, {}, "NeedCamera"},
      {"needcamera", false, {}, nullptr},
      // Only whole names.
      {"Enter", false, {}, nullptr},
      {"Fullscreen,Exit", false, {}, nullptr},
      {"N", false, {}, nullptr},
      {"Reload", false, {}, nullptr},
      {"", false, {}, nullptr},
  };
  // A fresh extension per case, so sent holds only the messages of that one call.
  for (const auto& c : cases) {
    std::vector<std::string> sent;
    TNwExternalJsExtension extension([&](const std::string& m) { sent.push_back(m); });
    std::optional<int> retval;
    // Per the table, GetVersion and Close match in any case, while NeedCamera matches only as
    // written. retval is set only for value names.
    EXPECT_EQ(extension.Execute(c.name, retval), c.handled) << c.name;
    EXPECT_EQ(retval, c.value) << c.name;
    // A command sends exactly one message; a value sends none.
    EXPECT_EQ(sent, c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{})
        << c.name;
  }
}

TEST(PageBridge, CallsAreTheMarkedPromptsAndObeyedFromTheExamOriginOnly) {
  using K = TNwBridgeCall::TKind;
  const std::string marker = NativeCallMarker("s3");
  const std::tuple<std::string, std::string, K, std::string> calls[] = {
      {marker + "Close", marker, K::bkCall, "Close"},
      {marker + "@address:tvqdx://CloseBrowser", marker, K::bkAddress, "tvqdx://CloseBrowser"},
      {"Close", marker, K::bkPrompt, ""},
      {NativeCallMarker("other") + "Close", marker, K::bkPrompt, ""},
      {marker + "Close", "", K::bkPrompt, ""},
  };
  // Text after the exact marker is the call name; an "@address:" prefix gives bkAddress with the
  // rest as text. A prompt with no marker, another secret's marker or an empty expected marker is
  // an ordinary prompt with empty text.
  for (const auto& [text, with_marker, kind, payload] : calls) {
    const TNwBridgeCall call = DecodeBridgeCall(text, with_marker);
    EXPECT_EQ(call.Kind, kind) << text;
    EXPECT_EQ(call.Text, payload) << text;
  }

  // The callers below show the comparison: the host is matched whole and without regard to case, a
  // trailing slash is ignored, and scheme and port must be equal.
  const std::string exam = ExamOrigin({"1", "Exam.Example:8080", "", "http"});
  const std::tuple<const char*, bool, bool> callers[] = {
      {"http://exam.example:8080", false, true},
      {"http://EXAM.example:8080/", false, true},
      {"https://exam.example:8080", false, false},
      {"http://exam.example:8081", false, false},
      {"http://exam.example.evil:8080", false, false},
      {"http://evil.example", true, false},
      // A document without an origin: only the client's own error page, alone in the view.
      {"null", true, true},
      {"", true, true},
      {"null", false, false},
  };
  // An origin of "null" or "" is obeyed only when the error-page flag is set; a foreign origin is
  // refused even with the flag.
  for (const auto& [caller, error_page, obeyed] : callers) {
    EXPECT_EQ(ObeysCaller(caller, exam, error_page), obeyed) << caller << " " << error_page;
  }
}

TEST(PageBridge, TheExamWindowActsOnExactNames) {
  using A = TNwBridgeAction;
  const std::tuple<const char*, A, bool> cases[] = {
      {"closeBrowser", A::baClose, true},
      {"upgrade", A::baUpgrade, false},
      {"EnterFullscreen", A::baEnterExamMode, true},
      {"ExitFullscreen", A::baExitExamMode, true},
      {"NeedCamera", A::baNeedCamera, true},
      {"closebrowser", A::baNone, false},
      {"Upgrade", A::baNone, false},
      {"", A::baNone, false},
  };
  for (const auto& [name, action, handled] : cases) {
    // Names match exactly as written; "upgrade" maps to baUpgrade but reports Handled false.
    TNwBridgeDispatch d = DispatchProcessMessage(name);
    EXPECT_EQ(d.Action, action) << name;
    EXPECT_EQ(d.Handled, handled) << name;
  }
}

}  // namespace
}  // namespace quorvex
