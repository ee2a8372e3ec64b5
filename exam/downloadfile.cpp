/*
 * Saves a link's target outside the browser. The type is mapped to an extension and filter, then
 * the caller's dialog is asked for a path. Once a path comes back, a TFileDownLoadThread fetches
 * the same parsed URL, carrying the request fields that `Headers` supplies. It reports success or
 * failure through ShowResult.
 */
#include "exam/downloadfile.h"

#include "common/mainthread.h"

namespace quorvex {

std::optional<TNwFileType> FileTypeOf(int file_type) {
  // Only the low byte is compared, so 0x103 also counts as PDF.
  if ((file_type & 0xFF) == kFileTypePdf) return TNwFileType{".pdf", "PDF|*.pdf"};
  return std::nullopt;
}

void DownloadFile(const TNwDownloadFileSetup& setup, int file_type, const std::string& url) {
  const std::optional<TNwFileType> type = FileTypeOf(file_type);
  // An unknown type or no dialog ends here silently, with no result box.
  if (!type || !setup.AskSavePath) return;
  // One reading of the URL decides its cookies and what is fetched.
  const std::shared_ptr<const TNwRequestUrl> address = TNwRequestUrl::Read(url);
  if (!address) {
    if (setup.ShowResult) setup.ShowResult(setup.Strings->i18n("RsDownloadFail"));
    return;
  }
  const std::string proposed = setup.Strings->i18n("RsPleaseEnterFileNameHere") + type->Extension;
  setup.AskSavePath(proposed, setup.WithFilter ? type->Filter : "",
                    [strings = setup.Strings, show = setup.ShowResult, headers = setup.Headers,
                     address, url](const std::optional<std::string>& path) {
                      // A cancelled or empty answer ends without a box.
                      if (!path || path->empty()) return;
                      TNwDownloadRequest request =
                          headers ? headers(*address) : TNwDownloadRequest{};
                      // Url is set after Headers, so the cookies were chosen for exactly the
                      // address that is fetched.
                      request.Url = address;
                      new TFileDownLoadThread(
                          url, *path, nullptr,
                          [strings, show, saved = *path](TFileDownLoadThread&) {
                            if (show) show(strings->i18nf("RsDownloadSuccessFully", {saved}));
                          },
                          [strings, show](TFileDownLoadThread&, int32_t) {
                            if (show) show(strings->i18n("RsDownloadFail"));
                          },
                          false, std::move(request),
                          [](const std::function<void()>& notify) { RunOnMainThreadSync(notify); });
                    });
}

}  // namespace quorvex
