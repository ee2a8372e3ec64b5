// A download of the exam page, answered when the candidate has chosen. The engine wants its
// decision within its own signal and holds up the page until it has one, while the candidate
// takes seconds: the file comes into a folder of its own meanwhile and goes where the candidate
// says once both are done.
#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>
#include <string>

#include "exam/chooserlogic.h"

class QWebEngineDownloadRequest;

namespace quorvex {

class TNwBrowserDownload final : public QObject {
  Q_OBJECT

 public:
  // What it tells of each turn it takes; `failed` when the file was wanted but did not arrive
  // where the candidate said.
  using TReport = std::function<void(const std::string& line, bool failed)>;

  // Accepts `download` into a new folder under `staging_dir`. Null, and the download
  // cancelled, when no folder could be made.
  static TNwBrowserDownload* Start(QWebEngineDownloadRequest& download,
                                   const std::string& staging_dir, TReport report, QObject* owner);
  // Cancels what has not arrived and removes the folder with whatever is in it.
  ~TNwBrowserDownload() override;

  // Where the candidate wants the file; nullopt drops it. Once only.
  void Answer(const std::optional<TNwDownloadPlace>& place);

 private:
  TNwBrowserDownload(QWebEngineDownloadRequest& download, std::string staging, TReport report,
                     QObject* owner);
  // Once both the answer and the file are there.
  void Settle();

  QPointer<QWebEngineDownloadRequest> FDownload;
  std::string FStaging, FUrl;
  TReport FReport;
  bool FAnswered = false;
  std::optional<TNwDownloadPlace> FPlace;
};

}  // namespace quorvex
