// The user's folders from text: the documents folder of a user-dirs.dirs file and the
// removable media of a /proc/self/mounts table. The input is read as either, and also becomes
// the name of a folder written into each the way its writer would.
#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/paths.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

using namespace quorvex::platform;

// Read apart from the code under test: by the standard library's own path steps.
bool HasDotStep(std::string_view path) {
  for (const std::filesystem::path& step : std::filesystem::path(path)) {
    if (step == "." || step == "..") return true;
  }
  return false;
}

void CheckDocuments(std::string_view text, std::string_view name) {
  for (const std::string home : {"/home/ann", "/home/ann/", "/"}) {
    const std::string home_slash = home.ends_with('/') ? home : home + "/";
    const std::string dir = DocumentsDirFrom(text, home);
    FUZZ_CHECK(dir.starts_with('/'));
    FUZZ_CHECK(dir.ends_with('/'));
    FUZZ_CHECK(dir.find('\0') == std::string::npos);
    if (text.find("XDG_DOCUMENTS_DIR") == std::string_view::npos) FUZZ_CHECK(dir == home_slash);

    // A folder under $HOME stays under it, whatever follows "$HOME" on the line.
    const std::string line = "XDG_DOCUMENTS_DIR=\"$HOME" + std::string(name) + "\"\n";
    const std::string under = DocumentsDirFrom(line, home);
    FUZZ_CHECK(under.starts_with(home_slash));
    FUZZ_CHECK(under.find('\0') == std::string::npos);
    // A later line wins over an earlier one.
    FUZZ_CHECK(DocumentsDirFrom(std::string(text) + "\nXDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n",
                                home) == home_slash + "Papers/");
  }
}

// As the kernel writes a mount point: blanks, tabs, newlines and backslashes as "\ooo".
std::string KernelEscaped(std::string_view path) {
  std::string out;
  for (unsigned char c : path) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\\') {
      const char escape[] = {'\\', static_cast<char>('0' + (c >> 6)),
                             static_cast<char>('0' + ((c >> 3) & 7)),
                             static_cast<char>('0' + (c & 7))};
      out.append(escape, sizeof escape);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

void CheckMounts(std::string_view text, std::string_view name) {
  const auto folders = MountedFoldersFrom(text, "/home/ann");
  FUZZ_CHECK(folders.size() >= 2);
  FUZZ_CHECK(folders[0] == "/");
  FUZZ_CHECK(folders[1] == "/home/ann/");
  for (size_t i = 2; i < folders.size(); ++i) {
    const std::string& folder = folders[i];
    FUZZ_CHECK(folder.starts_with("/media/") || folder.starts_with("/run/media/") ||
               folder.starts_with("/mnt/"));
    FUZZ_CHECK(folder.ends_with('/'));
    FUZZ_CHECK(folder.find('\0') == std::string::npos);
    FUZZ_CHECK(!HasDotStep(folder));
    FUZZ_CHECK(std::count(folders.begin(), folders.end(), folder) == 1);
  }

  // A mount point of any name reads back as it was written.
  if (name.empty() || name.find('\0') != std::string_view::npos) return;
  const std::string point = "/media/ann/" + std::string(name);
  const std::string table = "/dev/sda1 / ext4 rw 0 0\n/dev/sdb1 " + KernelEscaped(point) +
                            " vfat rw 0 0\n" + std::string(text);
  const auto read = MountedFoldersFrom(table, "/home/ann");
  const std::string expected = point.ends_with('/') ? point : point + "/";
  const bool listed = std::find(read.begin(), read.end(), expected) != read.end();
  FUZZ_CHECK(listed == !HasDotStep(point));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = quorvex::fuzz::Text(data, size);
  const std::string_view name = text.substr(0, std::min(text.find('\n'), text.size()));
  CheckDocuments(text, name);
  CheckMounts(text, name);
  return 0;
}
