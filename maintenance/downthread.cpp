/*
 * Runs one upgrade download through a TFileDownLoadThread whose callbacks each hold a shared_ptr
 * to this object, turning byte counts into percentages and the transfer's end into the promise
 * WaitFor blocks on. Start needs an owning shared_ptr from Create first.
 */
#include "maintenance/downthread.h"

#include "common/UrlDownLoad.h"

namespace quorvex {

std::shared_ptr<TDownThread> TDownThread::Create(std::string url, std::string save_path,
                                                 std::function<void(int)> post_progress) {
  // The constructor is private, so std::make_shared cannot reach it.
  return std::shared_ptr<TDownThread>(
      new TDownThread(std::move(url), std::move(save_path), std::move(post_progress)));
}

TDownThread::TDownThread(std::string url, std::string save_path,
                         std::function<void(int)> post_progress)
    : FURL(std::move(url)),
      FSavePath(std::move(save_path)),
      FPostProgress(std::move(post_progress)),
      FResult(FEnded.get_future().share()) {}

void TDownThread::Start() {
  // The transfer holds this object until it has reported its end.
  auto self = shared_from_this();
  TNwDownloadRequest request;
  request.UserAgent = kUpgradeUserAgent;
  request.FollowRedirects = false;
  auto* transfer = new TFileDownLoadThread(
      FURL, FSavePath,
      [self](TFileDownLoadThread&, uint32_t done, uint32_t total) {
        // The total is set again on every report, so a size that becomes known later still counts.
        self->HttpWorkBegin(total);
        self->HttpWork(done);
      },
      [self](TFileDownLoadThread&) { self->FEnded.set_value(true); },
      [self](TFileDownLoadThread&, int32_t) { self->FEnded.set_value(false); }, true,
      std::move(request));
  transfer->Start();
}

bool TDownThread::WaitFor() {
  return FResult.get();
}

void TDownThread::HttpWorkBegin(int64_t size) {
  FWorkSize = size;
}

void TDownThread::HttpWork(int64_t done) {
  // An unknown size (0) sends nothing; done 1 of 3 sends 34, rounded up.
  if (FWorkSize == 0 || !FPostProgress) return;
  if (const auto percent = UpgradePercent(done, FWorkSize)) FPostProgress(*percent);
}

}  // namespace quorvex
