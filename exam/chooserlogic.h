// Where the in-window file chooser sits, what it answers, and where a browser download goes, in
// plain values.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quorvex {

// The chooser's container: 600 × 450, centred once in the client area, halves to even.
inline constexpr int kChooserWidth = 600;
inline constexpr int kChooserHeight = 450;
struct TNwPlace {
  int Left = 0, Top = 0;
  bool operator==(const TNwPlace&) const = default;
};
TNwPlace ContainerPlace(int client_width, int client_height);

// The file list's current path: its folder and the highlighted name joined by one '/'; empty
// when no name is highlighted.
std::string CurrentPath(std::string_view folder, std::string_view name);

// The name a browser download is saved under: the last path component of the suggested name
// ("unamed file" when there is none, or it is "." or ".."), a NUL in it made "_", so that a
// name cannot lead elsewhere.
std::string DownloadName(std::string_view suggested);
// A browser download's target: the documents folder joined with DownloadName(suggested).
std::string DownloadTarget(std::string_view documents, std::string_view suggested);

// `name`, or the first of "stem (1).ext", "stem (2).ext", ... that `taken` does not claim.
std::string UniqueName(std::string_view name, const std::function<bool(const std::string&)>& taken);

// Where a browser download is saved: its folder (ending in "/") and its file name there.
struct TNwDownloadPlace {
  std::string Directory, FileName;
  bool operator==(const TNwDownloadPlace&) const = default;
};
// The chooser's answer `chosen` (a path) when there is one; otherwise DownloadName(suggested) in
// the chooser's `folder`, numbered past every path there that `exists` claims. nullopt when
// neither names a file in a folder: no folder, an answer without one or whose last component
// is empty, "." or "..", or a NUL anywhere.
std::optional<TNwDownloadPlace> DownloadPlace(
    std::string_view suggested, std::string_view chosen, std::string_view folder,
    const std::function<bool(const std::string& path)>& exists);

}  // namespace quorvex
