// Downloads from the demo exam site on loopback, each on a thread of its own, into scratch
// folders.
#include <arpa/inet.h>
#include <curl/curl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/UrlDownLoad.h"
#include "tests/e2e/e2e_support.h"

namespace quorvex::testing {
namespace {

using namespace std::chrono_literals;

using TProgress = std::pair<uint32_t, uint32_t>;

// The demo site's /files/large/<n>.
std::string Pattern(size_t size) {
  // Byte i is (i * 31 + 7) mod 256. For example, i = 0 gives 7, i = 1 gives 38, and i = 9 gives
  // 286 & 0xFF = 30. The demo site's /files/large/<n> must produce the same bytes, or the byte
  // checks fail.
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + 7) & 0xFF);
  return bytes;
}

// Lists plain names, not recursing into subfolders. Tests compare this set before and after a
// download to catch leftover or removed files.
std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

void WriteFile(const std::string& path, const std::string& text) {
  // Binary mode keeps the text byte for byte. The temporary stream is flushed and closed at the
  // end of the statement.
  std::ofstream(path, std::ios::binary) << text;
}

// A gate a download thread waits at, with a deadline so that a fault fails the test rather
// than hanging it.
class TGate {
 public:
  // Setting the flag under the lock means a Pass already waiting, or one that comes later, sees
  // it. Once open, a gate stays open.
  void Open() {
    std::lock_guard lock(FLock);
    FOpen = true;
    FChanged.notify_all();
  }
  bool Pass(std::chrono::milliseconds deadline = 10s) {
    std::unique_lock lock(FLock);
    // The predicate form also returns true at once when Open came before the wait. It returns
    // false only when the deadline passes with the gate still shut.
    return FChanged.wait_for(lock, deadline, [this] { return FOpen; });
  }

 private:
  std::mutex FLock;
  std::condition_variable FChanged;
  bool FOpen = false;
};

// What one download told its callbacks. Shared with them, so that a download outliving a
// failed test still writes somewhere valid.
struct TReports {
  // Guards every field below. Callbacks write them on the download's thread while the test reads
  // them on its own.
  std::mutex Lock;
  std::vector<TProgress> Progress;
  // One entry per progress report, kept in step with Progress.
  std::vector<std::thread::id> ProgressThreads;
  // Whether any progress came after the completion.
  bool ProgressAfterEnd = false;
  bool Completed = false;
  std::optional<int32_t> FailCode;
  // Stays 0 when no HTTP answer came, as with a refused connection.
  long HttpStatus = 0;
  // The target's size as the completion callback found it.
  std::optional<uintmax_t> SizeAtCompletion;
};

struct TOptions {
  TNwDownloadRequest Headers;
  TNwSynchronize Synchronize;
  // A suspended download does nothing until the test calls Start on it.
  bool Suspended = false;
  // False hands the thread an empty progress callback.
  bool WithProgress = true;
  // Runs in the progress callback after it has been recorded.
  TDownLoadProcessEvent AlsoOnProgress;
};

struct TDownload {
  std::shared_ptr<TReports> Reports = std::make_shared<TReports>();
  // Expires when the thread object has deleted itself with its callbacks.
  std::weak_ptr<void> Alive;
  // Valid only while the download is known to live (created suspended, or in a callback).
  TFileDownLoadThread* Thread = nullptr;

  // Both a final report and an expired Alive are needed. After that, no callback can run again, so
  // the reports are final.
  bool Ended() const {
    std::lock_guard lock(Reports->Lock);
    return (Reports->Completed || Reports->FailCode) && Alive.expired();
  }
  // Until it reported its end and freed itself.
  bool WaitEnd(std::chrono::milliseconds deadline = 30s) const {
    return WaitFor([this] { return Ended(); }, deadline);
  }
};

TDownload StartDownload(const std::string& url, const std::string& file, TOptions options = {}) {
  TDownload d;
  // The int's value is unused; only its lifetime matters. Each of the three callbacks holds a
  // copy, so Alive expires only once the thread object has dropped all of them.
  auto alive = std::make_shared<int>(0);
  d.Alive = alive;
  auto reports = d.Reports;
  TDownLoadProcessEvent on_process;
  if (options.WithProgress) {
    // AlsoOnProgress runs after the lock is released. A gate it blocks at therefore does not stop
    // the test thread from reading Reports in the meantime.
    on_process = [reports, alive, also = std::move(options.AlsoOnProgress)](
                     TFileDownLoadThread& thread, uint32_t done, uint32_t total) {
      {
        std::lock_guard lock(reports->Lock);
        reports->Progress.emplace_back(done, total);
        reports->ProgressThreads.push_back(std::this_thread::get_id());
        // Catches a report arriving after the download already completed or failed.
        if (reports->Completed || reports->FailCode) reports->ProgressAfterEnd = true;
      }
      if (also) also(thread, done, total);
    };
  }
  // alive is captured only to tie the token's lifetime to this callback.
  auto on_complete = [reports, alive](TFileDownLoadThread& thread) {
    std::error_code ec;
    // The error_code overload does not throw. If the file cannot be sized, SizeAtCompletion stays
    // empty and the size expectation fails instead.
    const uintmax_t size = std::filesystem::file_size(thread.SaveFileName(), ec);
    std::lock_guard lock(reports->Lock);
    if (!ec) reports->SizeAtCompletion = size;
    reports->HttpStatus = thread.HttpStatus();
    reports->Completed = true;
  };
  auto on_fail = [reports, alive](TFileDownLoadThread& thread, int32_t code) {
    std::lock_guard lock(reports->Lock);
    reports->HttpStatus = thread.HttpStatus();
    reports->FailCode = code;
  };
  // Nothing here deletes the object; Alive tracks when it has freed itself. Thread is kept only
  // for Start and Terminate while the object is known to live.
  d.Thread = new TFileDownLoadThread(url, file, std::move(on_process), std::move(on_complete),
                                     std::move(on_fail), options.Suspended, options.Headers,
                                     options.Synchronize);
  return d;
}

// A main loop of the test's own: the download thread hands calls to it and waits until the
// test thread has run them.
class THandOver {
 public:
  void Run(const std::function<void()>& fn) {
    std::unique_lock lock(FLock);
    // Tickets number the calls in queue order, and calls are served first in, first out. So FDone
    // >= ticket means this call has run. For example, with tickets 1 and 2 queued, FDone becomes 1
    // after the first is served, and only Run for ticket 1 returns.
    const uint64_t ticket = ++FQueued;
    FCalls.push_back(fn);
    FChanged.notify_all();
    FChanged.wait(lock, [&] { return FDone >= ticket; });
  }
  // Serves calls on the calling thread until `done` holds or `deadline` passes.
  bool ServeUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline = 30s) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    // done() is not signalled through FChanged. The 10 ms wait below bounds how late a change in
    // it is noticed.
    while (!done()) {
      std::unique_lock lock(FLock);
      if (std::chrono::steady_clock::now() > end) return false;
      if (FCalls.empty()) {
        FChanged.wait_for(lock, 10ms);
        continue;
      }
      std::function<void()> fn = std::move(FCalls.front());
      FCalls.pop_front();
      // The lock is released while fn runs. Other Run callers can still queue, and fn may take
      // locks of its own.
      lock.unlock();
      fn();
      lock.lock();
      ++FDone;
      ++Served;
      FChanged.notify_all();
    }
    return true;
  }

  // Not guarded by FLock. Only ServeUntil's thread changes it, and the test reads it on that same
  // thread.
  int Served = 0;  // on the serving thread only

 private:
  std::mutex FLock;
  std::condition_variable FChanged;
  std::deque<std::function<void()>> FCalls;
  uint64_t FQueued = 0, FDone = 0;
};

// A loopback port that refuses connections: bound, never listening.
class TDeadPort {
 public:
  // Binding port 0 lets the kernel pick a free loopback port, which getsockname then reads back.
  // The socket never listens, so connections to it are refused, and no other socket can take the
  // port while this one is open.
  TDeadPort() {
    FSocket = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (FSocket < 0 || bind(FSocket, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        getsockname(FSocket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("no loopback socket");
    }
    Port = ntohs(address.sin_port);
  }
  ~TDeadPort() { close(FSocket); }
  int Port = 0;

 private:
  int FSocket = -1;
};

class FileDownLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    // StartDemoServer fills port_, leaving it 0 when no port was announced.
    server_ = e2e::StartDemoServer(DEMO_SERVER_EXE, {}, server_dir_.path(), port_);
    ASSERT_NE(port_, 0) << "no port line; stderr: " << server_->Stderr();
  }

  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  // A fresh empty folder for one case's files.
  std::string Folder(const std::string& name) {
    // files_.path() is joined with no separator. For a name already made, create_directory leaves
    // the folder as it is, so SeveralRunAtOnce's four calls share one folder.
    const std::string folder = files_.path() + name + "/";
    std::filesystem::create_directory(folder);
    return folder;
  }

  e2e::ScratchDir server_dir_;
  e2e::ScratchDir files_;
  std::unique_ptr<e2e::Process> server_;
  int port_ = 0;
};

TEST_F(FileDownLoad, WritesTheExactBytesThenCompletes) {
  const struct {
    const char* path;
    size_t size;
    std::string name;
    const char* old;  // the target's content before, if any
  } cases[] = {
      {"/files/large/100000", 100000, "plain.bin", nullptr},
      // Completion with nothing received still leaves the (empty) file.
      {"/files/large/0", 0, "empty.bin", nullptr},
      {"/redirect/10/files/large/5000", 5000, "redirected.bin", nullptr},
      {"/files/large/3000", 3000, "replaced.bin", "old content"},
      // No room in the name for a temporary suffix.
      {"/files/large/700", 700, std::string(255, 'n'), nullptr},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const std::string folder = Folder(std::to_string(index++));
    const std::string target = folder + c.name;
    // An old target is written first to show the download replaces its content.
    if (c.old) WriteFile(target, c.old);

    TDownload d = StartDownload(Url(c.path), target);
    ASSERT_TRUE(d.WaitEnd());
    std::lock_guard lock(d.Reports->Lock);
    EXPECT_TRUE(d.Reports->Completed);
    EXPECT_EQ(d.Reports->FailCode, std::nullopt);
    EXPECT_EQ(d.Reports->HttpStatus, 200);
    // The completion callback must find the file already at its final name and full size.
    EXPECT_EQ(d.Reports->SizeAtCompletion, c.size) << "the file is in place at completion";
    EXPECT_TRUE(ReadFile(target) == Pattern(c.size)) << "wrong bytes";
    // Only the target may remain in the folder, with no temporary file beside it.
    EXPECT_EQ(Names(folder), std::set<std::string>{c.name}) << "a temporary file stayed";
    struct stat st {};
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    // The saved file must carry mode 0644, rw-r--r--.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
  }
}

TEST_F(FileDownLoad, FailsLeavingNoNewFileAndTheOldTargetIntact) {
  // Lives for the whole test, so both refused cases meet a port that refuses.
  TDeadPort dead;
  const std::string refused = "http://127.0.0.1:" + std::to_string(dead.Port) + "/files/large/10";
  // Ten redirects succeed in the previous test, while eleven here end with the last status 302. An
  // empty name makes the target the folder itself. The URL with a NUL keeps its bytes past the
  // NUL, because it is a std::string.
  const struct {
    std::string url;
    const char* name;
    const char* old;
    int32_t code;
    long status;
  } cases[] = {
      {Url("/no/such/file"), "missing.bin", nullptr, CURLE_HTTP_RETURNED_ERROR, 404},
      {Url("/no/such/file"), "kept.bin", "old content", CURLE_HTTP_RETURNED_ERROR, 404},
      {refused, "refused.bin", nullptr, CURLE_COULDNT_CONNECT, 0},
      {refused, "kept.bin", "old content", CURLE_COULDNT_CONNECT, 0},
      {Url("/files/large/10"), "no-folder/x.bin", nullptr, CURLE_WRITE_ERROR, 0},
      // A target that is a folder cannot be replaced.
      {Url("/files/large/10"), "", nullptr, CURLE_WRITE_ERROR, 200},
      {Url("/redirect/11/files/large/10"), "loop.bin", nullptr, CURLE_TOO_MANY_REDIRECTS, 302},
      {"file:///etc/hostname", "local.bin", nullptr, CURLE_UNSUPPORTED_PROTOCOL, 0},
      // Refused before anything is sent: libcurl would read it other than the cookies were
      // chosen for.
      {Url("/files/large/10") + '\0' + ".evil", "nul.bin", nullptr, CURLE_URL_MALFORMAT, 0},
      {Url("/files/large/10\r\nX: 1"), "kept.bin", "old content", CURLE_URL_MALFORMAT, 0},
      {"http://127.0.0.1 /files/large/10", "space.bin", nullptr, CURLE_URL_MALFORMAT, 0},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url + " -> " + c.name);
    const std::string folder = Folder(std::to_string(index++));
    const std::string target = folder + c.name;
    if (c.old) WriteFile(target, c.old);
    // The snapshot includes any old target. Equality afterwards means no new file, no leftover
    // temporary, and the old target not removed.
    const std::set<std::string> before = Names(folder);

    TDownload d = StartDownload(c.url, target);
    ASSERT_TRUE(d.WaitEnd());
    std::lock_guard lock(d.Reports->Lock);
    EXPECT_FALSE(d.Reports->Completed);
    EXPECT_EQ(d.Reports->FailCode, c.code);
    EXPECT_EQ(d.Reports->HttpStatus, c.status);
    EXPECT_EQ(Names(folder), before);
    if (c.old) {
      EXPECT_EQ(ReadFile(target), c.old);
    }
  }
}

TEST_F(FileDownLoad, ReportsRisingProgressUpToTheTotalOnItsOwnThread) {
  // 8 MiB is large enough that several reports fall strictly between 0 and the total.
  constexpr uint32_t kSize = 8 * 1024 * 1024;
  const std::string target = Folder("large") + "large.bin";
  TDownload d = StartDownload(Url("/files/large/" + std::to_string(kSize)), target);
  ASSERT_TRUE(d.WaitEnd());

  std::lock_guard lock(d.Reports->Lock);
  ASSERT_TRUE(d.Reports->Completed);
  const std::vector<TProgress>& progress = d.Reports->Progress;
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), TProgress(kSize, kSize));
  int partial = 0;
  for (size_t i = 0; i < progress.size(); ++i) {
    const auto [done, total] = progress[i];
    // A total of 0 is accepted for reports made before the size is known. Any other total must be
    // the full size.
    if (total != 0) {
      EXPECT_EQ(total, kSize) << "report " << i;
    }
    if (done > 0 && done < kSize) ++partial;
    if (i == 0) continue;
    EXPECT_GE(done, progress[i - 1].first) << "report " << i;
    // Consecutive reports must differ, so an unchanged pair of numbers is not reported twice.
    EXPECT_NE(progress[i], progress[i - 1]) << "the same numbers handed over twice";
  }
  EXPECT_GE(partial, 2) << "progress seen only at the ends";
  EXPECT_FALSE(d.Reports->ProgressAfterEnd);
  // Every report must come from one thread, and that thread must not be the test's.
  for (const std::thread::id id : d.Reports->ProgressThreads) {
    EXPECT_EQ(id, d.Reports->ProgressThreads.front());
    EXPECT_NE(id, std::this_thread::get_id());
  }
  EXPECT_TRUE(ReadFile(target) == Pattern(kSize)) << "wrong bytes";
}

TEST_F(FileDownLoad, TerminateOrAFailingProgressCallbackAbortsAndKeepsTheOldTarget) {
  // There are three ways to stop: Terminate on a suspended download before Start, Terminate while
  // the download is held in its first data report, and an exception thrown from the progress
  // callback.
  enum class TStop { BeforeStart, DuringTransfer, ProgressThrows };
  const struct {
    TStop stop;
    const char* old;
  } cases[] = {
      {TStop::BeforeStart, nullptr},    {TStop::BeforeStart, "old content"},
      {TStop::DuringTransfer, nullptr}, {TStop::DuringTransfer, "old content"},
      {TStop::ProgressThrows, nullptr}, {TStop::ProgressThrows, "old content"},
  };
  const std::string url = Url("/files/large/" + std::to_string(8 * 1024 * 1024));
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(index);
    const std::string folder = Folder(std::to_string(index++));
    const std::string target = folder + "target.bin";
    if (c.old) WriteFile(target, c.old);
    const std::set<std::string> before = Names(folder);

    // The download waits in its first report of data until the test has asked it to stop, so
    // that it still lives when asked.
    auto reached = std::make_shared<TGate>();
    auto asked = std::make_shared<TGate>();
    // Used only as a run-once flag. It is set to 0 at the first report with data.
    auto stopped_at = std::make_shared<std::optional<size_t>>();
    TOptions options;
    options.Suspended = c.stop == TStop::BeforeStart;
    if (c.stop != TStop::BeforeStart) {
      options.AlsoOnProgress = [stop = c.stop, reached, asked, stopped_at](
                                   TFileDownLoadThread&, uint32_t done, uint32_t) {
        // Reports with nothing received yet, and every report after the first data report, pass
        // straight through.
        if (done == 0 || stopped_at->has_value()) return;
        *stopped_at = 0;
        // The test expects this exception to end the download as aborted by callback, like a
        // Terminate.
        if (stop == TStop::ProgressThrows) throw std::runtime_error("progress callback fails");
        reached->Open();
        // Holds the download here, for at most 10 s, until the test has called Terminate. This
        // keeps Thread valid at that call.
        asked->Pass();
      };
    }
    TDownload d = StartDownload(url, target, options);
    size_t reports_when_stopped = 0;
    if (c.stop == TStop::BeforeStart) {
      // A Terminate before Start must end the download with no progress report at all.
      d.Thread->Terminate();
      d.Thread->Start();
    } else if (c.stop == TStop::DuringTransfer) {
      ASSERT_TRUE(reached->Pass());
      d.Thread->Terminate();
      {
        std::lock_guard lock(d.Reports->Lock);
        // The count is read while the download is still held. Any report added after the gate
        // opens shows the download went on after the stop.
        reports_when_stopped = d.Reports->Progress.size();
      }
      asked->Open();
    }
    ASSERT_TRUE(d.WaitEnd());

    std::lock_guard lock(d.Reports->Lock);
    EXPECT_FALSE(d.Reports->Completed);
    EXPECT_EQ(d.Reports->FailCode, CURLE_ABORTED_BY_CALLBACK);
    if (c.stop == TStop::BeforeStart) {
      EXPECT_THAT(d.Reports->Progress, ::testing::IsEmpty());
    }
    if (c.stop == TStop::DuringTransfer) {
      EXPECT_EQ(d.Reports->Progress.size(), reports_when_stopped) << "it went on after the stop";
    }
    EXPECT_EQ(Names(folder), before);
    if (c.old) {
      EXPECT_EQ(ReadFile(target), c.old);
    }
  }
}

TEST_F(FileDownLoad, SendsTheBrowsersUserAgentAndCookie) {
  httplib::Client client("127.0.0.1", port_);
  // Fetched without headers; private.pdf must arrive with these same bytes.
  const auto sample = client.Get("/files/sample.pdf");
  ASSERT_TRUE(sample);
  ASSERT_EQ(sample->status, 200);

  const std::string browser = "Mozilla/5.0 (X11; Linux x86_64) Chrome/81.0 TvQdxBrowser/8";
  const struct {
    std::string user_agent;
    std::string cookie;
    int32_t code;  // CURLE_OK: completes
    long status;
  } cases[] = {
      {browser, "lang=en; exam-session=granted", CURLE_OK, 200},
      {browser, "exam-session=granted", CURLE_OK, 200},
      {"", "exam-session=granted", CURLE_HTTP_RETURNED_ERROR, 403},
      {browser, "", CURLE_HTTP_RETURNED_ERROR, 403},
      {browser, "exam-session=denied", CURLE_HTTP_RETURNED_ERROR, 403},
      // A value that would add a header of its own is refused before anything is sent.
      {browser, "a=1\r\nCookie: exam-session=granted", CURLE_BAD_FUNCTION_ARGUMENT, 0},
      {browser + "\nX-Extra: 1", "exam-session=granted", CURLE_BAD_FUNCTION_ARGUMENT, 0},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.user_agent + " / " + c.cookie);
    const std::string folder = Folder(std::to_string(index++));
    const std::string target = folder + "private.pdf";
    TOptions options;
    // The two values fill UserAgent and then Cookie, the fields set by name in the next test.
    options.Headers = {c.user_agent, c.cookie};
    TDownload d = StartDownload(Url("/files/private.pdf"), target, options);
    ASSERT_TRUE(d.WaitEnd());
    std::lock_guard lock(d.Reports->Lock);
    EXPECT_EQ(d.Reports->HttpStatus, c.status);
    if (c.code == CURLE_OK) {
      EXPECT_TRUE(d.Reports->Completed);
      EXPECT_TRUE(ReadFile(target) == sample->body) << "wrong bytes";
    } else {
      EXPECT_EQ(d.Reports->FailCode, c.code);
      // A failed download must leave the folder empty.
      EXPECT_THAT(Names(folder), ::testing::IsEmpty());
    }
  }
}

TEST_F(FileDownLoad, FetchesTheReadingOfTheURLItsCookieWasChosenFor) {
  const std::string browser = "Mozilla/5.0 (X11; Linux x86_64) Chrome/81.0 TvQdxBrowser/8";
  const std::string port = std::to_string(port_);
  const struct {
    std::string source, read;
    int32_t code;
    long status;
  } cases[] = {
      {"http:/127.0.0.1:" + port + "/files/private.pdf", "", CURLE_OK, 200},
      {Url("/none/../files/private.pdf"), "", CURLE_OK, 200},
      {Url("/files/private.pdf"), Url("/files/private.pdf"), CURLE_OK, 200},
      // The reading of one URL does not go with another.
      {Url("/files/private.pdf"), Url("/files/sample.pdf"), CURLE_BAD_FUNCTION_ARGUMENT, 0},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source + " read as " + c.read);
    const std::shared_ptr<const TNwRequestUrl> read =
        TNwRequestUrl::Read(c.read.empty() ? c.source : c.read);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Host(), "127.0.0.1");
    const std::string folder = Folder(std::to_string(index++));
    TOptions options;
    options.Headers.UserAgent = browser;
    options.Headers.Cookie = "exam-session=granted";
    options.Headers.Url = read;
    // The download gets the source string together with the reading in Headers.Url. A reading of a
    // different URL must be refused before anything is sent.
    TDownload d = StartDownload(c.source, folder + "private.pdf", options);
    ASSERT_TRUE(d.WaitEnd());
    std::lock_guard lock(d.Reports->Lock);
    EXPECT_EQ(d.Reports->HttpStatus, c.status);
    EXPECT_EQ(d.Reports->Completed, c.code == CURLE_OK);
    EXPECT_EQ(d.Reports->FailCode, c.code == CURLE_OK ? std::nullopt : std::optional(c.code));
  }
}

TEST_F(FileDownLoad, SeveralRunAtOnce) {
  constexpr int kCount = 4;
  // Each waits in its first report of data until all have reported data: one after another,
  // they would not meet.
  struct TMeeting {
    std::mutex Lock;
    std::condition_variable Arrived;
    int Count = 0;
  };
  auto meeting = std::make_shared<TMeeting>();
  // Counts the downloads whose wait ended with all four present. It must reach kCount.
  auto all_met = std::make_shared<std::atomic<int>>(0);
  std::vector<TDownload> downloads;
  std::vector<std::string> targets;
  for (int i = 0; i < kCount; ++i) {
    targets.push_back(Folder("at-once") + std::to_string(i) + ".bin");
    TOptions options;
    // arrived belongs to this lambda copy alone, so each download joins the meeting exactly once.
    options.AlsoOnProgress = [meeting, all_met, arrived = false](TFileDownLoadThread&,
                                                                 uint32_t done, uint32_t) mutable {
      if (done == 0 || arrived) return;
      arrived = true;
      std::unique_lock lock(meeting->Lock);
      ++meeting->Count;
      meeting->Arrived.notify_all();
      // If the downloads ran one after another, the first would wait the full 10 s alone and then
      // time out. all_met would then stay below kCount.
      if (meeting->Arrived.wait_for(lock, 10s, [&] { return meeting->Count == kCount; })) {
        ++*all_met;
      }
    };
    // The sizes 1048576 + i differ, so a file saved to the wrong target shows up in the byte
    // check.
    downloads.push_back(StartDownload(Url("/files/large/" + std::to_string(1048576 + i)),
                                      targets.back(), std::move(options)));
  }
  for (int i = 0; i < kCount; ++i) {
    ASSERT_TRUE(downloads[i].WaitEnd()) << i;
    EXPECT_TRUE(downloads[i].Reports->Completed) << i;
    EXPECT_TRUE(ReadFile(targets[i]) == Pattern(1048576 + i)) << "wrong bytes in " << i;
  }
  EXPECT_EQ(all_met->load(), kCount);
}

TEST_F(FileDownLoad, HandsEveryProgressReportOverThroughTheSynchronizeFunction) {
  constexpr uint32_t kSize = 2 * 1024 * 1024;
  for (const bool with_progress : {true, false}) {
    SCOPED_TRACE(with_progress ? "with a progress callback" : "without one");
    auto loop = std::make_shared<THandOver>();
    TOptions options;
    options.WithProgress = with_progress;
    // Run blocks the download's thread until the test thread, inside ServeUntil, has run the
    // handed call.
    options.Synchronize = [loop](const std::function<void()>& fn) { loop->Run(fn); };
    const std::string target = Folder(with_progress ? "with" : "without") + "file.bin";
    TDownload d = StartDownload(Url("/files/large/" + std::to_string(kSize)), target, options);
    ASSERT_TRUE(loop->ServeUntil([&] { return d.Ended(); }));

    std::lock_guard lock(d.Reports->Lock);
    EXPECT_TRUE(d.Reports->Completed);
    // Calls are handed over even with no progress callback.
    EXPECT_GT(loop->Served, 0);
    if (with_progress) {
      // Exactly as many calls are served as progress reports were recorded.
      EXPECT_EQ(loop->Served, static_cast<int>(d.Reports->Progress.size()));
      EXPECT_EQ(d.Reports->Progress.back(), TProgress(kSize, kSize));
      EXPECT_FALSE(d.Reports->ProgressAfterEnd) << "the download went on without waiting";
      for (const std::thread::id id : d.Reports->ProgressThreads) {
        // Every report ran on the test thread, inside ServeUntil.
        EXPECT_EQ(id, std::this_thread::get_id());
      }
    }
  }
}

// A TLS server on loopback for one connection, with a throw-away self-signed certificate,
// that would take HTTP/2 if offered: it records the protocols the client offers (ALPN).
class TAlpnServer {
 public:
  TAlpnServer() {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    FCtx = SSL_CTX_new(TLS_server_method());
    bool ok = key && cert && FCtx;
    if (ok) {
      // The version field counts from zero, so 2 means an X.509 v3 certificate.
      X509_set_version(cert, 2);
      ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
      X509_gmtime_adj(X509_getm_notBefore(cert), 0);
      X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
      X509_NAME* name = X509_get_subject_name(cert);
      ok = X509_set_pubkey(cert, key) == 1 &&
           X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                      reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                                      0) == 1 &&
           X509_set_issuer_name(cert, name) == 1 && X509_sign(cert, key, EVP_sha256()) > 0 &&
           SSL_CTX_use_certificate(FCtx, cert) == 1 && SSL_CTX_use_PrivateKey(FCtx, key) == 1;
    }
    // The SSL_CTX_use_* calls give the context its own references, so the local certificate and
    // key can be freed here.
    X509_free(cert);
    EVP_PKEY_free(key);
    if (!ok) throw std::runtime_error("no throw-away certificate");
    // this is passed to the callback, which stores the offered protocols into FOffered.
    SSL_CTX_set_alpn_select_cb(FCtx, &TAlpnServer::SelectProtocol, this);

    FSocket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (FSocket < 0 || bind(FSocket, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(FSocket, 1) != 0 ||
        getsockname(FSocket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("no loopback socket");
    }
    Port = ntohs(address.sin_port);
    // The thread starts last, after the context and socket are ready. The destructor joins it
    // before closing the socket or freeing the context.
    FThread = std::thread([this] { Serve(); });
  }
  ~TAlpnServer() {
    Join();
    close(FSocket);
    SSL_CTX_free(FCtx);
  }

  // Waits for the one connection's handshake to end (or for no connection within the
  // deadline); nullopt when the client offered no protocols.
  std::optional<std::vector<std::string>> Offered() {
    Join();
    return FOffered;
  }

  int Port = 0;

 private:
  void Join() {
    if (FThread.joinable()) FThread.join();
  }

  void Serve() {
    pollfd waiting{FSocket, POLLIN, 0};
    // Waits up to 30 s for one connection and returns without accepting on a timeout or an error.
    if (poll(&waiting, 1, 30000) != 1) return;
    const int connection = accept4(FSocket, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) return;
    // A client that stops answering ends the handshake rather than the test.
    const timeval deadline{30, 0};
    setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &deadline, sizeof deadline);
    SSL* ssl = SSL_new(FCtx);
    // The result of SSL_accept is not checked. The offered list is recorded by SelectProtocol
    // during the handshake, even when the client later rejects the certificate.
    if (ssl && SSL_set_fd(ssl, connection) == 1) SSL_accept(ssl);
    SSL_free(ssl);
    close(connection);
  }

  static int SelectProtocol(SSL*, const unsigned char** out, unsigned char* out_length,
                            const unsigned char* in, unsigned int in_length, void* server) {
    std::vector<std::string> offered;
    // ALPN lists are a length byte followed by that many bytes. For example, "\x08http/1.1" yields
    // "http/1.1" and moves at on by 9. The min keeps an entry from claiming more bytes than
    // remain.
    for (unsigned int at = 0; at < in_length; at += 1 + in[at]) {
      offered.emplace_back(reinterpret_cast<const char*>(in) + at + 1,
                           std::min<unsigned int>(in[at], in_length - at - 1));
    }
    static_cast<TAlpnServer*>(server)->FOffered = std::move(offered);
    // The server prefers h2 over http/1.1, so an h2 offer would be taken. sizeof - 1 leaves out
    // the string's closing NUL.
    static const unsigned char kPreferred[] = "\x02h2\x08http/1.1";
    unsigned char* chosen = nullptr;
    if (SSL_select_next_proto(&chosen, out_length, kPreferred, sizeof kPreferred - 1, in,
                              in_length) != OPENSSL_NPN_NEGOTIATED) {
      // With no protocol in common, the handshake goes on without ALPN.
      return SSL_TLSEXT_ERR_NOACK;
    }
    *out = chosen;
    return SSL_TLSEXT_ERR_OK;
  }

  SSL_CTX* FCtx = nullptr;
  int FSocket = -1;
  std::thread FThread;
  // Written on the server's thread, read after it has ended.
  std::optional<std::vector<std::string>> FOffered;
};

TEST(FileDownLoadOverTls, OffersOnlyHttp11AndRefusesAnUntrustedCertificate) {
  const curl_version_info_data* curl = curl_version_info(CURLVERSION_NOW);
  // A libcurl without HTTP/2 would never offer h2, so the check would prove nothing.
  if (!(curl->features & CURL_VERSION_HTTP2)) {
    GTEST_SKIP() << "this libcurl cannot speak HTTP/2: it offers none to refuse";
  }
  TAlpnServer server;
  e2e::ScratchDir files;
  const std::string target = files.path() + "upgrade.exe";
  TDownload d =
      StartDownload("https://127.0.0.1:" + std::to_string(server.Port) + "/upgrade", target);
  ASSERT_TRUE(d.WaitEnd());

  // The client must have offered http/1.1 and nothing else.
  EXPECT_EQ(server.Offered(), std::vector<std::string>{"http/1.1"});
  std::lock_guard lock(d.Reports->Lock);
  // The self-signed certificate is not trusted, so the download fails on verification and leaves
  // no file behind.
  EXPECT_EQ(d.Reports->FailCode, CURLE_PEER_FAILED_VERIFICATION);
  EXPECT_THAT(Names(files.path()), ::testing::IsEmpty());
}

}  // namespace
}  // namespace quorvex::testing
