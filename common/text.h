// Text helpers shared by the logic: all texts are UTF-8 std::string.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quorvex {

// Removes characters with codes 32 or less at both ends.
std::string_view Trim(std::string_view text);
std::string_view TrimLeft(std::string_view text);
std::string_view TrimRight(std::string_view text);

// Unicode lower and upper case (linguistic, not locale-tailored); a character without case, a
// leading U+FEFF as well, stays as it is.
std::string LowerText(std::string_view text);
std::string UpperText(std::string_view text);
// Whole-text comparison without regard to case.
bool SameText(std::string_view a, std::string_view b);

bool IsValidUtf8(std::string_view bytes);

// The value of a hexadecimal digit in either case; -1 for any other character.
int HexDigitValue(char c);

// Escapes text for HTML content and attribute values.
std::string HtmlEscape(std::string_view text);

// Splits at every `sep`, keeping empty pieces.
std::vector<std::string_view> SplitString(std::string_view text, char sep);
// The lines of a text, without their '\n'; a final newline ends the last line, it starts none.
std::vector<std::string_view> SplitLines(std::string_view text);

}  // namespace quorvex
