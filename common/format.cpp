/*
 * Expands a printf-like format with a list of typed arguments, appending the result to a string.
 * FormatTo copies literal text, turns "%%" into "%", and for each directive reads an optional
 * argument index ending in ':', a '-' for left alignment, a width, a '.' precision and one of the
 * conversions s, d, u or x. A width or precision may also be taken from the arguments by '*'. Any
 * unknown conversion, wrong argument kind or missing argument throws EFormatError. One budget per
 * call caps all the zeros and spaces added for padding.
 */
#include "common/format.h"

#include <charconv>

namespace quorvex {
namespace {

// The most a width or a precision may ask for, and the most padding one call may add: a
// width taken from the arguments must not make a call allocate without bound.
constexpr int64_t kMaxPadding = 1'000'000;

[[noreturn]] void Invalid(std::string_view format) {
  throw EFormatError("Format '" + std::string(format) + "' invalid or incompatible with argument");
}

[[noreturn]] void Missing(std::string_view format) {
  throw EFormatError("No argument for format '" + std::string(format) + "'");
}

// Width and precision count characters, not bytes.
size_t CharCount(std::string_view text) {
  size_t n = 0;
  // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so the two bytes of "é"
  // count once.
  for (unsigned char c : text) n += (c & 0xC0) != 0x80;
  return n;
}

std::string_view FirstChars(std::string_view text, size_t count) {
  size_t seen = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // Stops at the lead byte of the character after the first `count`: "héllo" with count 2 gives
    // "hé". A text with `count` characters or fewer comes back whole.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && seen++ == count) {
      return text.substr(0, i);
    }
  }
  return text;
}

bool AppendDigits(std::string& out, uint64_t value, int base, size_t min_digits, size_t& budget) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, base);
  size_t len = static_cast<size_t>(end - buf);
  if (base == 16) {
    for (char* p = buf; p != end; ++p) {
      // to_chars writes lower-case letters; digits lie below 'a' and stay as they are, so 255
      // gives "FF".
      if (*p >= 'a') *p = static_cast<char>(*p - 'a' + 'A');
    }
  }
  // Leading zeros come out of the shared budget: the value 7 with precision 3 adds "00" and takes
  // 2 from it.
  if (min_digits > len) {
    if (min_digits - len > budget) return false;
    budget -= min_digits - len;
    out.append(min_digits - len, '0');
  }
  out.append(buf, len);
  return true;
}

}  // namespace

void FormatTo(std::string& out, std::string_view format, TNwFmtArgs args) {
  size_t next_arg = 0;
  size_t budget = kMaxPadding;
  const size_t n = format.size();
  size_t i = 0;
  while (i < n) {
    size_t pct = format.find('%', i);
    if (pct == std::string_view::npos) {
      out.append(format.substr(i));
      return;
    }
    out.append(format.substr(i, pct - i));
    i = pct + 1;
    // A lone '%' at the very end is invalid.
    if (i >= n) Invalid(format);
    if (format[i] == '%') {
      out.push_back('%');
      ++i;
      continue;
    }

    auto take_arg = [&]() -> const TNwFmtArg& {
      if (next_arg >= args.size()) Missing(format);
      return args[next_arg++];
    };
    // A number, "*" (from the arguments) or nothing (-1).
    auto read_number = [&]() -> int64_t {
      if (i < n && format[i] == '*') {
        ++i;
        const TNwFmtArg& a = take_arg();
        // A negative '*' value passes this check; it then means no width, or precision 0.
        if (a.Kind() != TNwFmtKind::fkInteger || a.Integer() > kMaxPadding) Invalid(format);
        return a.Integer();
      }
      int64_t v = -1;
      while (i < n && format[i] >= '0' && format[i] <= '9') {
        // The first digit replaces the -1: "12" gives 1, then 12.
        v = (v < 0 ? 0 : v) * 10 + (format[i] - '0');
        if (v > kMaxPadding) Invalid(format);
        ++i;
      }
      return v;
    };

    int64_t number = read_number();
    // "%1:s" takes args[1], and the next directive continues with args[2].
    if (i < n && format[i] == ':') {
      if (number < 0) Invalid(format);
      next_arg = static_cast<size_t>(number);
      ++i;
      number = -1;
    }
    bool left = false;
    // The '-' must come before the width, so "%-5d" is accepted, while in "%5-d" the '-' is read
    // as the conversion and rejected.
    if (number < 0 && i < n && format[i] == '-') {
      left = true;
      ++i;
    }
    int64_t width = number >= 0 ? number : read_number();
    int64_t precision = -1;
    if (i < n && format[i] == '.') {
      ++i;
      precision = read_number();
      if (precision < 0) precision = 0;
    }
    if (i >= n) Invalid(format);
    // Setting bit 0x20 lower-cases a letter, so "%X" works as "%x"; the hex digits stay upper
    // case.
    char conv = static_cast<char>(format[i] | 0x20);
    ++i;

    const TNwFmtArg& arg = take_arg();
    size_t start = out.size();
    switch (conv) {
      case 's': {
        if (arg.Kind() != TNwFmtKind::fkText) Invalid(format);
        std::string_view text = arg.Text();
        if (precision >= 0) text = FirstChars(text, static_cast<size_t>(precision));
        out.append(text);
        break;
      }
      case 'd':
      case 'u':
      case 'x': {
        if (arg.Kind() != TNwFmtKind::fkInteger) Invalid(format);
        int64_t v = arg.Integer();
        uint64_t magnitude;
        if (conv == 'd') {
          if (v < 0) out.push_back('-');
          // Negating in unsigned arithmetic also handles INT64_MIN, whose magnitude has no int64
          // form.
          magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
        } else {
          // When Narrow() is true only the low 32 bits count, so -1 gives 4294967295, or FFFFFFFF
          // with x.
          magnitude = arg.Narrow() ? static_cast<uint32_t>(v) : static_cast<uint64_t>(v);
        }
        if (!AppendDigits(out, magnitude, conv == 'x' ? 16 : 10,
                          precision > 0 ? static_cast<size_t>(precision) : 0, budget)) {
          Invalid(format);
        }
        break;
      }
      default:
        Invalid(format);
    }
    if (width > 0) {
      // The width counts the characters this directive appended, sign included: -5 with width 4
      // gives "  -5".
      size_t chars = CharCount(std::string_view(out).substr(start));
      if (chars < static_cast<size_t>(width)) {
        size_t pad = static_cast<size_t>(width) - chars;
        if (pad > budget) Invalid(format);
        budget -= pad;
        if (left) {
          out.append(pad, ' ');
        } else {
          out.insert(start, pad, ' ');
        }
      }
    }
  }
}

std::string Format(std::string_view format, TNwFmtArgs args) {
  std::string out;
  out.reserve(format.size() + 16);
  FormatTo(out, format, args);
  return out;
}

}  // namespace quorvex
