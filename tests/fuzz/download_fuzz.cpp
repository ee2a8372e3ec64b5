// Download progress and where a browser download goes. Progress: the numbers handed on stay in
// range and never fall as more is done; the upgrade's percentage is the ceiling of done/size in
// 0..100. Place: a numbered name is never one that exists, the file stays in the folder, and
// its name holds no "/" or NUL and is neither "." nor "..".
// Input: three 8-byte integers (done, more done, size), a flag byte, then the suggested name,
// the chooser's answer and its folder as a length byte and that many bytes each; what remains
// are names in the folder that exist, one a line.
#include <cstring>
#include <optional>
#include <set>
#include <string>

#include "common/UrlDownLoad.h"
#include "exam/chooserlogic.h"
#include "maintenance/downthread.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using namespace quorvex;

struct TInput {
  const uint8_t* Data;
  size_t Size;
  std::optional<int64_t> Integer() {
    if (Size < 8) return std::nullopt;
    int64_t value;
    std::memcpy(&value, Data, sizeof value);
    Data += 8;
    Size -= 8;
    return value;
  }
  std::optional<std::string> Field() {
    if (Size < 1 || Size < 1u + Data[0]) return std::nullopt;
    std::string field(reinterpret_cast<const char*>(Data + 1), Data[0]);
    Size -= 1u + Data[0];
    Data += 1u + Data[0];
    return field;
  }
};

void CheckPercent(int64_t done, int64_t more, int64_t size) {
  const std::optional<int> percent = UpgradePercent(done, size);
  FUZZ_CHECK(percent.has_value() == (size > 0));
  if (!percent) return;
  FUZZ_CHECK(*percent >= 0 && *percent <= 100);
  const std::optional<int> later = UpgradePercent(more, size);
  if (more >= done) FUZZ_CHECK(*later >= *percent);
  if (done <= 0) FUZZ_CHECK(*percent == 0);
  if (done >= size) FUZZ_CHECK(*percent == 100);
  if (done > 0 && done < size) {
    // The ceiling: the least p with p * size >= done * 100.
    const __int128 wanted = static_cast<__int128>(done) * 100;
    FUZZ_CHECK(static_cast<__int128>(*percent) * size >= wanted);
    FUZZ_CHECK(static_cast<__int128>(*percent - 1) * size < wanted);
  }
}

void CheckProgress(int64_t done, int64_t more, int64_t size) {
  if (more < done) std::swap(done, more);
  const TNwProgress now = ProgressOf(done, size), later = ProgressOf(more, size);
  FUZZ_CHECK(now.Total == later.Total);
  FUZZ_CHECK(now.Done <= later.Done);
  if (done >= 0 && done <= UINT32_MAX) FUZZ_CHECK(now.Done == done);
  if (size >= 0 && size <= UINT32_MAX) FUZZ_CHECK(now.Total == size);
  // The upgrade's percentage of what a progress callback gets, as it is handed on.
  CheckPercent(now.Done, later.Done, now.Total);
}

void CheckPlace(const std::string& suggested, const std::string& chosen, const std::string& folder,
                const std::set<std::string>& existing) {
  bool asked_elsewhere = false;
  const std::optional<TNwDownloadPlace> place =
      DownloadPlace(suggested, chosen, folder, [&](const std::string& path) {
        if (!path.starts_with(folder)) asked_elsewhere = true;
        return existing.contains(path);
      });
  FUZZ_CHECK(!asked_elsewhere);
  const bool usable = chosen.empty() && !folder.empty() &&
                      folder.find(std::string_view("\0", 1)) == std::string::npos;
  if (usable) FUZZ_CHECK(place.has_value());
  if (!place) return;
  const std::string& name = place->FileName;
  FUZZ_CHECK(!name.empty() && name != "." && name != "..");
  FUZZ_CHECK(name.find_first_of(std::string_view("/\0", 2)) == std::string::npos);
  FUZZ_CHECK(place->Directory.ends_with("/"));
  FUZZ_CHECK(place->Directory.find(std::string_view("\0", 1)) == std::string::npos);
  if (chosen.empty()) {
    // Inside the chooser's folder, under a name nothing there has.
    FUZZ_CHECK(place->Directory == (folder.ends_with("/") ? folder : folder + "/"));
    FUZZ_CHECK(!existing.contains(place->Directory + name));
  } else {
    FUZZ_CHECK(place->Directory + name == chosen);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TInput in{data, size};
  const auto done = in.Integer(), more = in.Integer(), total = in.Integer();
  if (!total) return 0;
  CheckPercent(*done, *more, *total);
  CheckProgress(*done, *more, *total);

  if (in.Size < 1) return 0;
  const uint8_t flags = in.Data[0];
  ++in.Data;
  --in.Size;
  const auto suggested = in.Field(), chosen = in.Field(), folder = in.Field();
  if (!folder) return 0;
  const std::string directory = folder->ends_with("/") ? *folder : *folder + "/";
  std::set<std::string> existing;
  std::string_view rest(reinterpret_cast<const char*>(in.Data), in.Size);
  for (size_t line = 0; line <= rest.size();) {
    const size_t end = std::min(rest.find('\n', line), rest.size());
    existing.insert(directory + std::string(rest.substr(line, end - line)));
    line = end + 1;
  }
  // The suggested name itself is taken, so that numbering is reached.
  if (flags & 1) existing.insert(directory + DownloadName(*suggested));
  CheckPlace(*suggested, *chosen, *folder, existing);
  return 0;
}
