// Message 0x436 of a window (DownloadFile): a PDF link that would open a new window is saved
// where the candidate says, fetched outside the browser, and a box tells how it ended.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "common/UrlDownLoad.h"
#include "common/language.h"

namespace quorvex {

// The file types of the message's wParam (its low byte); every sender sends 3.
inline constexpr int kFileTypePdf = 3;
struct TNwFileType {
  std::string Extension;
  // "Name|*.ext"
  std::string Filter;
};
std::optional<TNwFileType> FileTypeOf(int file_type);

struct TNwDownloadFileSetup {
  const INwI8n* Strings = nullptr;
  // Asks where to save, the proposed file name and the filter ("" for none), and hands the
  // answer to `answer` when it comes: nullopt when the candidate cancels. The path confirmed is
  // used as it is (no overwrite prompt).
  using TAnswer = std::function<void(const std::optional<std::string>& path)>;
  std::function<void(const std::string& proposed, const std::string& filter, TAnswer answer)>
      AskSavePath;
  // Shows the box that ends a download and returns once it is closed; called on the download's
  // own thread, or on the caller's when the URL is refused.
  std::function<void(const std::string& text)> ShowResult;
  // What a request for a URL carries: the browser's User-Agent and its cookies for it, chosen
  // by the reading of the URL that is fetched.
  std::function<TNwDownloadRequest(const TNwRequestUrl& url)> Headers;
  // The popup window's dialog has no filter.
  bool WithFilter = true;
};

// Asks where to save and returns; once the path is known the transfer runs on its own thread.
// A URL that TNwRequestUrl refuses is not fetched and asks nothing: the box tells the download
// failed.
void DownloadFile(const TNwDownloadFileSetup& setup, int file_type, const std::string& url);

}  // namespace quorvex
