// The string table read from the input: every key is found by its own name (one that starts
// with U+FEFF too, and a U+FEFF put before a name makes another key), and the table written
// back reads as the same table.
#include <string>

#include "common/language.h"
#include "common/text.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using namespace quorvex;

constexpr char kBom[] = "\xEF\xBB\xBF";
// No value starts with a byte of 32 or less: left-trimmed.
constexpr char kAbsent[] = "\x01";
// Enough to reach every kind of key without making a large input quadratic.
constexpr int kSectionsLooked = 6;
constexpr int kKeysLooked = 200;

std::string Expected(const std::map<std::string, std::optional<std::string>>& section,
                     const std::string& key) {
  const auto it = section.find(key);
  if (it == section.end() || !it->second) return kAbsent;
  return UnescapeValue(*it->second);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(fuzz::Text(data, size));
  const TIniData table = ParseIni(text);

  // Any line ending reads alike.
  std::string lf = text;
  for (size_t at = 0; (at = lf.find("\r\n", at)) != std::string::npos;) lf.erase(at, 1);
  FUZZ_CHECK(ParseIni(lf) == table);

  const std::string written = WriteIni(table);
  FUZZ_CHECK(ParseIni(written) == table);
  FUZZ_CHECK(WriteIni(ParseIni(written)) == written);

  if (text.empty()) return 0;
  int sections = 0;
  for (const auto& [name, entries] : table) {
    if (++sections > kSectionsLooked) break;
    // Names are kept upper-cased, so that upper-casing one again changes nothing.
    FUZZ_CHECK(UpperText(name) == name);
    const TNwI18n strings(text, name);
    int keys = 0;
    for (const auto& [key, value] : entries) {
      if (++keys > kKeysLooked) break;
      FUZZ_CHECK(UpperText(key) == key);
      FUZZ_CHECK(strings.i18nDef(key, kAbsent) == Expected(entries, key));
      const std::string marked = kBom + key;
      FUZZ_CHECK(strings.i18nDef(marked, kAbsent) == Expected(entries, marked));
    }
  }
  return 0;
}
