// Formatting of a format string and arguments both taken from the input: only EFormatError
// escapes, and no call grows without bound, however wide or precise the format asks for.
// Input: a count of arguments (low 3 bits of the first byte), then each argument as a kind byte
// followed by 8 bytes of integer or a length byte (0..63) and that many bytes of text; what
// remains is the format.
#include <cstring>
#include <string>
#include <vector>

#include "common/format.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using namespace quorvex;

// The most padding one call may add (format.h), and the most a text argument here holds.
constexpr size_t kMaxPadding = 1'000'000;
constexpr size_t kMaxText = 63;

struct TInput {
  const uint8_t* Data;
  size_t Size;
  bool Take(size_t n, const uint8_t*& out) {
    if (Size < n) return false;
    out = Data;
    Data += n;
    Size -= n;
    return true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TInput in{data, size};
  const uint8_t* p;
  if (!in.Take(1, p)) return 0;
  const size_t count = p[0] & 7;
  std::vector<std::string> texts;
  texts.reserve(count);
  std::vector<TNwFmtArg> args;
  for (size_t k = 0; k < count; ++k) {
    const uint8_t* kind;
    if (!in.Take(1, kind)) return 0;
    if (kind[0] & 1) {
      if (!in.Take(8, p)) return 0;
      int64_t value;
      std::memcpy(&value, p, sizeof value);
      // A 32-bit argument reads as unsigned 32-bit for "%u"; a 64-bit one does not.
      if (kind[0] & 2) {
        args.emplace_back(static_cast<int32_t>(value));
      } else {
        args.emplace_back(value);
      }
    } else {
      const uint8_t* length;
      if (!in.Take(1, length)) return 0;
      const size_t n = length[0] & kMaxText;
      if (!in.Take(n, p)) return 0;
      texts.emplace_back(reinterpret_cast<const char*>(p), n);
      args.emplace_back(texts.back());
    }
  }
  const std::string format(reinterpret_cast<const char*>(in.Data), in.Size);

  std::string out;
  bool formatted = false;
  try {
    out = Format(format, TNwFmtArgs(args));
    formatted = true;
  } catch (const EFormatError&) {
  } catch (...) {
    FUZZ_CHECK(!"only EFormatError escapes");
  }
  if (!formatted) return 0;

  // Each conversion takes at least two bytes of the format and writes at most one argument
  // (63 bytes of text, or 20 digits and a sign) besides its padding; all padding together is
  // capped.
  FUZZ_CHECK(out.size() <= format.size() + (format.size() / 2) * kMaxText + kMaxPadding);
  if (format.find('%') == std::string::npos) FUZZ_CHECK(out == format);

  // Appending to a buffer writes the same after what was there.
  std::string buffer = "kept|";
  FormatTo(buffer, format, TNwFmtArgs(args));
  FUZZ_CHECK(buffer == "kept|" + out);
  return 0;
}
