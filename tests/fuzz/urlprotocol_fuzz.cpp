// The URL scheme's texts: the user's mimeapps.list with our default merged in, and the desktop
// entry written for an executable at any path. The input is both the list and the path.
#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/text.h"
#include "platform/linux/urlprotocol.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using namespace quorvex::platform;
using quorvex::SplitLines;

const std::string kScheme = "tvqdx";
const std::string kKey = "x-scheme-handler/tvqdx";
const std::string kEntry = SchemeEntryName(kScheme);
const std::string kOurs = kKey + "=" + kEntry;
constexpr std::string_view kHeader = "[Default Applications]";

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// How the two readers of mimeapps.list take each line: GLib's key file (CR ending and leading
// blanks dropped, "[group]" with blanks after it, "key = value", the last key wins) and
// xdg-mime's (a line starting "[Default Applications]" opens the defaults, any other "[" line
// closes them, the first "key=" line wins).
struct TReading {
  std::vector<bool> SchemeLine;         // a line either reader takes for the scheme's default
  std::vector<std::string> GlibValues;  // the scheme's values in the defaults, in order
  std::optional<std::string> MimeValue;
};

TReading Read(const std::vector<std::string_view>& lines) {
  TReading reading;
  bool glib = false, mime = false;
  for (std::string_view raw : lines) {
    std::string_view text = raw;
    if (text.ends_with('\r')) text.remove_suffix(1);
    while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
    bool scheme_line = false;
    const size_t close = text.find(']');
    if (text.starts_with('[') && close != std::string_view::npos &&
        text.find_first_not_of(" \t", close + 1) == std::string_view::npos) {
      glib = text.substr(1, close - 1) == "Default Applications";
    } else if (const size_t equals = text.find('='); glib && equals != std::string_view::npos) {
      std::string_view key = text.substr(0, equals);
      while (!key.empty() && IsSpace(key.back())) key.remove_suffix(1);
      if (key == kKey && equals > 0) {
        std::string_view value = text.substr(equals + 1);
        while (!value.empty() && IsSpace(value.front())) value.remove_prefix(1);
        reading.GlibValues.emplace_back(value);
        scheme_line = true;
      }
    }
    if (raw.starts_with(kHeader)) {
      mime = true;
    } else if (raw.starts_with('[')) {
      mime = false;
    } else if (mime && raw.starts_with(kKey + "=")) {
      if (!reading.MimeValue) reading.MimeValue = std::string(raw.substr(kKey.size() + 1));
      scheme_line = true;
    }
    reading.SchemeLine.push_back(scheme_line);
  }
  return reading;
}

void CheckMerge(std::string_view input) {
  const std::string merged = WithDefaultHandler(input, kScheme, kEntry);
  FUZZ_CHECK(merged.ends_with('\n'));
  FUZZ_CHECK(WithDefaultHandler(merged, kScheme, kEntry) == merged);

  // Ours is the one default for both readers.
  const auto out = SplitLines(merged);
  const TReading after = Read(out);
  FUZZ_CHECK(after.GlibValues == std::vector<std::string>{kEntry});
  FUZZ_CHECK(after.MimeValue == kEntry);

  // Every other line is kept, in its order. A line that does not begin with the scheme's key
  // is kept exactly, and only a group of ours may follow them; of the scheme's lines, those no
  // reader takes for the default may stay, and ours is there once more.
  const auto in = SplitLines(input);
  const TReading before = Read(in);
  const auto for_scheme = [](std::string_view line) {
    while (!line.empty() && IsSpace(line.front())) line.remove_prefix(1);
    return line.starts_with(kKey);
  };
  std::vector<std::string_view> in_others, out_others, out_scheme;
  std::multiset<std::string_view> in_scheme, in_kept;
  for (size_t i = 0; i < in.size(); ++i) {
    if (!for_scheme(in[i])) {
      in_others.push_back(in[i]);
    } else {
      in_scheme.insert(in[i]);
      if (!before.SchemeLine[i]) in_kept.insert(in[i]);
    }
  }
  for (std::string_view line : out) (for_scheme(line) ? out_scheme : out_others).push_back(line);
  FUZZ_CHECK(out_others.size() >= in_others.size());
  FUZZ_CHECK(std::equal(in_others.begin(), in_others.end(), out_others.begin()));
  using Tail = std::vector<std::string_view>;
  const Tail tail(out_others.begin() + static_cast<long>(in_others.size()), out_others.end());
  FUZZ_CHECK(tail.empty() || tail == Tail{kHeader} || tail == (Tail{"", kHeader}));
  std::multiset<std::string_view> out_scheme_set(out_scheme.begin(), out_scheme.end());
  for (std::string_view line : in_kept) {
    FUZZ_CHECK(out_scheme_set.count(line) >= in_kept.count(line) + (line == kOurs ? 1 : 0));
  }
  for (std::string_view line : out_scheme) {
    FUZZ_CHECK(out_scheme_set.count(line) <= in_scheme.count(line) + (line == kOurs ? 1 : 0));
  }
  FUZZ_CHECK(out_scheme_set.count(kOurs) >= 1);
}

// Exec's value read back as the desktop entry format says: the string escapes first, then
// the quoting of arguments, then the field codes. Nullopt when the value breaks a rule.
std::optional<std::vector<std::string>> ExecArguments(std::string_view value) {
  std::string unescaped;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\') {
      unescaped += value[i];
      continue;
    }
    if (++i == value.size()) return std::nullopt;
    switch (value[i]) {
      case 's':
        unescaped += ' ';
        break;
      case 'n':
        unescaped += '\n';
        break;
      case 't':
        unescaped += '\t';
        break;
      case 'r':
        unescaped += '\r';
        break;
      case '\\':
        unescaped += '\\';
        break;
      default:
        return std::nullopt;
    }
  }
  constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
  std::vector<std::string> arguments;
  for (size_t i = 0; i < unescaped.size();) {
    if (unescaped[i] == ' ') {
      ++i;
      continue;
    }
    std::string argument;
    if (unescaped[i] == '"') {
      for (++i;; ++i) {
        if (i == unescaped.size()) return std::nullopt;
        const char c = unescaped[i];
        if (c == '"') break;
        if (c == '\\') {
          if (++i == unescaped.size()) return std::nullopt;
          if (std::string_view("\"`$\\").find(unescaped[i]) == std::string_view::npos) {
            return std::nullopt;
          }
        } else if (c == '`' || c == '$') {
          return std::nullopt;
        }
        argument += unescaped[i];
      }
      ++i;
      if (i < unescaped.size() && unescaped[i] != ' ') return std::nullopt;
    } else {
      for (; i < unescaped.size() && unescaped[i] != ' '; ++i) {
        if (kReserved.find(unescaped[i]) != std::string_view::npos) return std::nullopt;
        argument += unescaped[i];
      }
    }
    arguments.push_back(std::move(argument));
  }
  // "%%" is a percent sign; a field code stands alone as an argument and stays as it is.
  for (std::string& argument : arguments) {
    if (argument == "%u") continue;
    std::string plain;
    for (size_t i = 0; i < argument.size(); ++i) {
      if (argument[i] == '%' && (++i == argument.size() || argument[i] != '%')) {
        return std::nullopt;
      }
      plain += argument[i];
    }
    argument = std::move(plain);
  }
  return arguments;
}

void CheckEntry(const std::string& path) {
  for (bool with_argument : {true, false}) {
    const std::string text = SchemeEntryText(kScheme, path, with_argument);
    FUZZ_CHECK(text.ends_with('\n'));
    FUZZ_CHECK(text.find('\r') == std::string::npos);
    const auto lines = SplitLines(text);
    FUZZ_CHECK(lines.size() == 7);
    FUZZ_CHECK(lines[0] == "[Desktop Entry]");
    FUZZ_CHECK(lines[1] == "Type=Application");
    FUZZ_CHECK(lines[2] == "Name=" + kScheme + "Protocol");
    FUZZ_CHECK(lines[3].starts_with("Exec="));
    FUZZ_CHECK(lines[4] == "MimeType=" + kKey + ";");
    FUZZ_CHECK(lines[5] == "NoDisplay=true");
    FUZZ_CHECK(lines[6] == "Terminal=false");
    const std::string_view exec = lines[3].substr(5);
    const auto arguments = ExecArguments(exec);
    FUZZ_CHECK(arguments.has_value());
    std::vector<std::string> expected = {path};
    if (with_argument) expected.emplace_back("%u");
    FUZZ_CHECK(*arguments == expected);
    // A plain path is written as it is, for the openers that take the first word of the line.
    if (PlainCommandPath(path)) FUZZ_CHECK(exec.starts_with(path));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = quorvex::fuzz::Text(data, size);
  CheckMerge(text);
  CheckEntry(std::string(text));
  return 0;
}
