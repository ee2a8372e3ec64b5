/*
 * Plain value logic for the in-window file chooser and browser downloads: where the chooser's
 * container sits, how a folder and a name join, and what name and folder a download is saved
 * under. DownloadTarget joins through CurrentPath and DownloadName. DownloadPlace either splits
 * the chooser's answer or, when there is none, numbers DownloadName(suggested) with UniqueName
 * against paths that the caller's `exists` claims.
 */
#include "exam/chooserlogic.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace quorvex {

namespace {

int RoundHalfEven(double v) {
  return static_cast<int>(std::nearbyint(v));
}

}  // namespace

// Client 1280 × 720 gives (640 − 300, 360 − 225) = (340, 135); a width of 601 gives 0.5, which
// rounds to 0.
TNwPlace ContainerPlace(int client_width, int client_height) {
  return {RoundHalfEven(client_width * 0.5 - kChooserWidth * 0.5),
          RoundHalfEven(client_height * 0.5 - kChooserHeight * 0.5)};
}

std::string CurrentPath(std::string_view folder, std::string_view name) {
  if (name.empty()) return {};
  std::string path(folder);
  // An empty folder still gets the separator, so folder "" and name "a" give "/a".
  if (path.empty() || path.back() != '/') path.push_back('/');
  return path + std::string(name);
}

std::string DownloadName(std::string_view suggested) {
  std::string_view last = suggested;
  // Only '/' splits the name, so a backslash stays inside the file name.
  if (const size_t slash = last.find_last_of('/'); slash != std::string_view::npos) {
    last = last.substr(slash + 1);
  }
  // A suggestion ending in '/' leaves an empty last component, which also takes the fallback.
  if (last.empty() || last == "." || last == "..") return "unamed file";
  std::string name(last);
  std::replace(name.begin(), name.end(), '\0', '_');
  return name;
}

std::string DownloadTarget(std::string_view documents, std::string_view suggested) {
  return CurrentPath(documents, DownloadName(suggested));
}

std::string UniqueName(std::string_view name,
                       const std::function<bool(const std::string&)>& taken) {
  if (!taken(std::string(name))) return std::string(name);
  // The extension stays last; a leading dot (".profile") is no extension.
  const size_t dot = name.find_last_of('.');
  // "report.pdf" taken becomes "report (1).pdf"; ".profile" taken becomes ".profile (1)".
  const bool has_ext = dot != std::string_view::npos && dot > 0;
  const std::string_view stem = has_ext ? name.substr(0, dot) : name;
  const std::string_view ext = has_ext ? name.substr(dot) : std::string_view();
  // Returns only once `taken` declines a candidate.
  for (uint64_t n = 1;; ++n) {
    std::string candidate = std::string(stem) + " (" + std::to_string(n) + ")" + std::string(ext);
    if (!taken(candidate)) return candidate;
  }
}

std::optional<TNwDownloadPlace> DownloadPlace(
    std::string_view suggested, std::string_view chosen, std::string_view folder,
    const std::function<bool(const std::string& path)>& exists) {
  constexpr std::string_view kNul("\0", 1);
  if (!chosen.empty()) {
    const size_t slash = chosen.find_last_of('/');
    // A chosen path must hold a '/': "/tmp/a.pdf" splits into "/tmp/" and "a.pdf", while a bare
    // "a.pdf" gives nullopt.
    if (slash == std::string_view::npos || chosen.find(kNul) != std::string_view::npos) {
      return std::nullopt;
    }
    const std::string_view name = chosen.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    return TNwDownloadPlace{std::string(chosen.substr(0, slash + 1)), std::string(name)};
  }
  if (folder.empty() || folder.find(kNul) != std::string_view::npos) return std::nullopt;
  std::string directory(folder);
  if (directory.back() != '/') directory.push_back('/');
  std::string name = UniqueName(DownloadName(suggested), [&](const std::string& candidate) {
    // Existence is asked of the full path, the directory with its trailing '/' included.
    return exists(directory + candidate);
  });
  return TNwDownloadPlace{std::move(directory), std::move(name)};
}

}  // namespace quorvex
