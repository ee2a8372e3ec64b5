// ibus's settings as `gsettings get` prints them: string lists, and the switch keys named in
// them. The input is read as printed text, and also split into texts that are printed the way
// GVariant prints them and must read back unchanged.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "platform/inputmethod.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using namespace quorvex::platform;

// GVariant's text of a string: single quotes unless the text holds one and no double quote,
// the quote and the backslash escaped, control characters by letter or as \uXXXX.
std::string Printed(std::string_view text) {
  const char quote =
      text.find('\'') != std::string_view::npos && text.find('"') == std::string_view::npos ? '"'
                                                                                            : '\'';
  std::string out(1, quote);
  constexpr std::string_view kControls = "\a\b\f\n\r\t\v", kLetters = "abfnrtv";
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == quote || c == '\\') {
      out += '\\';
      out += c;
    } else if (const size_t at = kControls.find(c); at != std::string_view::npos && c != '\0') {
      out += '\\';
      out += kLetters[at];
    } else if (u < 0x20 || u == 0x7f) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", u);
      out += escape;
    } else {
      out += c;
    }
  }
  out += quote;
  return out;
}

unsigned long KeysymOf(const std::string& name) {
  if (name == "space") return 0x20;
  if (name == "Hangul") return 0xff31;
  if (name == "k") return 0x6b;
  return 0;
}

void CheckPrinted(std::string_view text) {
  const auto texts = ParseStringList(text);
  // Each text needs two quotes of its own.
  FUZZ_CHECK(texts.size() <= text.size() / 2);
  const auto keys = ParseSwitchKeys(texts, KeysymOf);
  FUZZ_CHECK(keys.size() <= texts.size());
  for (const TSwitchKey& key : keys) FUZZ_CHECK(key.Keysym != 0);
}

void CheckRoundTrip(std::string_view text) {
  // Texts split at 0xff bytes; GVariant strings hold no NUL.
  std::vector<std::string> texts;
  if (!text.empty()) texts.emplace_back();
  for (char c : text) {
    if (c == '\xff') {
      texts.emplace_back();
    } else if (c != '\0') {
      texts.back() += c;
    }
  }
  std::string printed = texts.empty() ? "@as [" : "[";
  for (size_t i = 0; i < texts.size(); ++i) printed += (i ? ", " : "") + Printed(texts[i]);
  printed += "]\n";
  FUZZ_CHECK(ParseStringList(printed) == texts);
}

// An accelerator built from the input's bits reads back with exactly its modifiers.
void CheckAccelerator(std::string_view text) {
  if (text.size() < 2) return;
  const unsigned bits = static_cast<unsigned char>(text[0]);
  const unsigned spelling = static_cast<unsigned char>(text[1]);
  static const char* const kShift[] = {"<Shift>", "<SHIFT>", "<shift>"};
  static const char* const kControl[] = {"<Control>", "<Ctrl>", "<Primary>", "<ctl>"};
  static const char* const kAlt[] = {"<Alt>", "<Mod1>"};
  static const char* const kSuper[] = {"<Super>", "<Mod4>", "<Meta>", "<Hyper>"};
  static const char* const kKeys[] = {"space", "Hangul", "k", "nokey"};
  std::string accelerator;
  if (bits & 1) accelerator += kShift[spelling % 3];
  if (bits & 2) accelerator += kControl[spelling % 4];
  if (bits & 4) accelerator += kAlt[spelling % 2];
  if (bits & 8) accelerator += kSuper[(spelling >> 2) % 4];
  const bool release = bits & 16;
  if (release) accelerator += "<Release>";
  const std::string key = kKeys[(bits >> 5) % 4];
  accelerator += key;
  const auto keys = ParseSwitchKeys({accelerator}, KeysymOf);
  if (release || KeysymOf(key) == 0) {
    FUZZ_CHECK(keys.empty());
    return;
  }
  FUZZ_CHECK(keys.size() == 1);
  FUZZ_CHECK(keys[0].Keysym == KeysymOf(key));
  FUZZ_CHECK(keys[0].Shift == bool(bits & 1));
  FUZZ_CHECK(keys[0].Control == bool(bits & 2));
  FUZZ_CHECK(keys[0].Alt == bool(bits & 4));
  FUZZ_CHECK(keys[0].Super == bool(bits & 8));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = quorvex::fuzz::Text(data, size);
  CheckPrinted(text);
  CheckRoundTrip(text);
  CheckAccelerator(text);
  return 0;
}
