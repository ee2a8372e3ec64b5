/*
 * Trimming, case mapping, UTF-8 checking, splitting and HTML escaping, all over UTF-8 std::string.
 * LowerText and UpperText map byte by byte when every byte is below 0x80. Otherwise they decode to
 * a QString that keeps a leading U+FEFF and re-encode the result. SameText compares the two
 * lower-cased forms. SplitLines builds on SplitString and drops the empty piece after a final
 * newline. The trim helpers return views into the caller's text, so they are valid only while that
 * text is.
 */
#include "common/text.h"

#include <QString>
#include <QStringDecoder>

namespace quorvex {
namespace {

bool IsAscii(std::string_view text) {
  for (unsigned char c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}

// QString::fromUtf8 drops a leading U+FEFF; here it is a character like any other, so that a
// text starting with one keeps it through a change of case.
QString ToQ(std::string_view text) {
  // Stateless: a sequence cut short at the end is a replacement character, not held back.
  QStringDecoder decoder(QStringDecoder::Utf8,
                         QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
  return decoder(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
}

}  // namespace

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string_view TrimLeft(std::string_view text) {
  size_t b = 0;
  while (b < text.size() && static_cast<unsigned char>(text[b]) <= 32) ++b;
  return text.substr(b);
}

std::string_view TrimRight(std::string_view text) {
  size_t e = text.size();
  while (e > 0 && static_cast<unsigned char>(text[e - 1]) <= 32) --e;
  return text.substr(0, e);
}

std::string_view Trim(std::string_view text) {
  return TrimRight(TrimLeft(text));
}

std::string LowerText(std::string_view text) {
  // Only a text without multibyte sequences can be mapped one byte at a time, e.g. "AbC" becomes
  // "abc" without Qt.
  if (IsAscii(text)) {
    std::string out(text);
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return out;
  }
  // Malformed UTF-8 is decoded to replacement characters, so the output can differ from the input
  // even where nothing had case.
  return ToQ(text).toLower().toStdString();
}

std::string UpperText(std::string_view text) {
  if (IsAscii(text)) {
    std::string out(text);
    for (char& c : out) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
    return out;
  }
  return ToQ(text).toUpper().toStdString();
}

// Both sides are lower-cased in full, so the cost grows with both lengths. Equality is byte for
// byte on the lower-case forms.
bool SameText(std::string_view a, std::string_view b) {
  return LowerText(a) == LowerText(b);
}

bool IsValidUtf8(std::string_view bytes) {
  size_t i = 0;
  const size_t n = bytes.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t len;
    uint32_t cp;
    // The lead byte's high bits give the length: 110xxxxx is two bytes, 1110xxxx three, 11110xxx
    // four. A lone continuation byte (10xxxxxx) or a byte of 0xF8 and up falls to the else and
    // fails.
    if ((c & 0xE0) == 0xC0) {
      len = 2;
      cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      len = 3;
      cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    // A sequence cut off by the end of the text is refused rather than read past.
    if (i + len > n) return false;
    for (size_t k = 1; k < len; ++k) {
      unsigned char cc = static_cast<unsigned char>(bytes[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // kMin, indexed by length, refuses overlong forms: C0 80 decodes to 0, below the 0x80 a
    // two-byte form needs. Values past U+10FFFF and the surrogates D800 to DFFF are refused as
    // well.
    static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines = SplitString(text, '\n');
  // SplitString always gives at least one piece: "" gives {""} and "a\n" gives {"a",""}. Dropping
  // the last piece makes these {} and {"a"}, while "a\nb" keeps both pieces.
  if (text.empty() || text.ends_with('\n')) lines.pop_back();
  return lines;
}

std::vector<std::string_view> SplitString(std::string_view text, char sep) {
  std::vector<std::string_view> pieces;
  size_t start = 0;
  while (true) {
    size_t pos = text.find(sep, start);
    if (pos == std::string_view::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, pos - start));
    // start can reach text.size(); substr there yields the empty final piece.
    start = pos + 1;
  }
}

// Both quote kinds are escaped, so the result may stand inside single- or double-quoted
// attributes. Every other byte, multibyte UTF-8 included, is copied unchanged.
std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

}  // namespace quorvex
