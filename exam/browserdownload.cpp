/*
 * Takes over a download from the web engine at once by accepting it into a fresh staging folder.
 * The file moves to the candidate's chosen place only after Answer has been called and the engine
 * has finished the transfer. Either may happen first: Settle runs after each and returns early
 * until the download has finished. The object deletes itself with deleteLater. Its destructor
 * cancels a transfer still running and removes the staging folder with anything left in it.
 */
#include "exam/browserdownload.h"

#include <QWebEngineDownloadRequest>

#include <utility>

#include "platform/files.h"

namespace quorvex {

TNwBrowserDownload* TNwBrowserDownload::Start(QWebEngineDownloadRequest& download,
                                              const std::string& staging_dir, TReport report,
                                              QObject* owner) {
  const std::string staging = platform::NewTempFolder(staging_dir, "quorvex-download-");
  if (staging.empty()) {
    report(
        "download cancelled, no folder to receive it: " + download.url().toString().toStdString(),
        true);
    download.cancel();
    return nullptr;
  }
  return new TNwBrowserDownload(download, staging, std::move(report), owner);
}

TNwBrowserDownload::TNwBrowserDownload(QWebEngineDownloadRequest& download, std::string staging,
                                       TReport report, QObject* owner)
    : QObject(owner),
      FDownload(&download),
      FStaging(std::move(staging)),
      FUrl(download.url().toString().toStdString()),
      FReport(std::move(report)) {
  download.setDownloadDirectory(QString::fromStdString(FStaging));
  download.setDownloadFileName(
      QString::fromStdString(DownloadName(download.suggestedFileName().toStdString())));
  download.accept();
  connect(&download, &QWebEngineDownloadRequest::isFinishedChanged, this, [this] {
    // Before Answer, a finished download is only noted; Answer then calls Settle itself.
    if (FAnswered) Settle();
  });
}

TNwBrowserDownload::~TNwBrowserDownload() {
  if (FDownload && !FDownload->isFinished()) FDownload->cancel();
  platform::RemoveTree(FStaging);
}

void TNwBrowserDownload::Answer(const std::optional<TNwDownloadPlace>& place) {
  // exchange returns the previous flag, so any later Answer returns at once.
  if (std::exchange(FAnswered, true)) return;
  FPlace = place;
  if (!FPlace) {
    FReport("download cancelled: " + FUrl, false);
    // A refused download is not cancelled here; the destructor cancels it if it is still running
    // and removes the staging folder.
    deleteLater();
    return;
  }
  FReport("download to " + FPlace->Directory + FPlace->FileName + ": " + FUrl, false);
  Settle();
}

void TNwBrowserDownload::Settle() {
  // FDownload is a QPointer, so it is null once the engine has deleted the request. That case
  // passes this check and is reported as failed.
  if (FDownload && !FDownload->isFinished()) return;
  const bool arrived =
      FDownload && FDownload->state() == QWebEngineDownloadRequest::DownloadCompleted;
  // FPlace holds a value here: Settle runs only after Answer, and Answer reaches it only with a
  // place.
  const std::string target = FPlace->Directory + FPlace->FileName;
  if (!arrived) {
    FReport("download failed: " + FUrl, true);
  } else if (!platform::MoveFileReplacing(FDownload->downloadDirectory().toStdString() + "/" +
                                              FDownload->downloadFileName().toStdString(),
                                          target)) {
    FReport("download could not be saved to " + target + ": " + FUrl, true);
  } else {
    FReport("download saved: " + target, false);
  }
  // Once the engine's signal has returned.
  deleteLater();
}

}  // namespace quorvex
