// The program started from the command line, as the browser or a person starts it.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "common/launch.h"
#include "tests/e2e/e2e_support.h"

namespace quorvex::e2e {
namespace {

// The first line of the log must end with this marker. Only the ending is checked, so whatever the
// logger writes before it on that line is left out of the comparison.
const std::string kLogStart =
    "[INFO    ] -------------------------  start --------------------- []";

// The token is the SHA-1 hex of eid, domain and kTokenSalt joined in that order. Links made with
// any other order or salt get a refused token, as the malformed cases rely on.
std::string ValidUrl(const std::string& eid, const std::string& domain) {
  return "tvqdx://invokedexam?token=" + Sha1Hex(eid + domain + std::string(kTokenSalt)) +
         "&eid=" + eid + "&domain=" + domain + "&args=YT0x&proto=http";
}

class Launch : public ::testing::Test {
 protected:
  // TMPDIR and XDG_RUNTIME_DIR both point at tmp_, so the log and the one-client lock stay in this
  // test's scratch folder. LC_ALL and LC_MESSAGES are blanked so that `lang` alone picks the
  // client's texts.
  std::unique_ptr<Process> Start(const std::vector<std::string>& args,
                                 const std::string& lang = "en_US.UTF-8") {
    std::vector<std::string> argv = {QUORVEX_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    return std::make_unique<Process>(
        argv,
        std::map<std::string, std::string>{
            {"DISPLAY", x_.display()},
            {"TMPDIR", tmp_.path()},
            // The lock of one client per user is this test's own.
            {"XDG_RUNTIME_DIR", tmp_.path()},
            {"QUORVEX_DEBUG", "1"},
            {"LANG", lang},
            {"LC_ALL", ""},
            {"LC_MESSAGES", ""},
            {"QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu"},
        },
        out_.path());
  }

  // Waits for the message box titled `title`, checks that it is the only window, and
  // answers it with Enter.
  void AnswerMessageBox(Process& p, const std::string& title) {
    std::vector<std::string> boxes;
    // "." matches any title, so the wait ends at the first window of any kind; the next line then
    // demands that it is the only one.
    ASSERT_TRUE(WaitFor([&] { return !(boxes = x_.FindWindows(".")).empty(); }, 20s)) << p.Stderr();
    ASSERT_EQ(boxes.size(), 1u);
    // Comparing the id lists proves that the single window found is the one carrying `title`, not
    // some other window.
    EXPECT_EQ(x_.FindWindows("^" + title + "$"), boxes);
    x_.PressKeys(boxes[0], "Return");
  }

  // Fails both when the process outlives 20 s and when a signal ended it; the signal number is
  // printed only in that second case.
  void ExpectCleanExit(Process& p) {
    auto status = p.WaitExit(20s);
    ASSERT_TRUE(status.has_value()) << "still running";
    ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status) << "\n"
                                    << p.Stderr();
    EXPECT_EQ(WEXITSTATUS(*status), 0) << p.Stderr();
  }

  // The same file name Road::Log reads, here under this fixture's own tmp_.
  std::string Log() { return ReadFile(tmp_.path() + "quorvex.00..log"); }

  XServer x_;
  // tmp_ is the client's TMPDIR and runtime folder, holding its log and lock; out_ is the working
  // directory each process starts in.
  ScratchDir tmp_, out_;
};

TEST_F(Launch, NoArgumentShowsTheInvalidCallMessage) {
  auto p = Start({});
  AnswerMessageBox(*p, "Quorvex module");
  ExpectCleanExit(*p);
  EXPECT_NE(
      p->Stderr().find("message box: Quorvex module: Invalid call arguments, please try again."),
      std::string::npos);
}

TEST_F(Launch, ChineseUserLocaleGetsTheChineseTexts) {
  // A token of four zeros cannot match, so the client refuses the link; under this locale the
  // box's title has no " module" suffix.
  auto p = Start({"tvqdx://invokedexam?token=0000&eid=1&domain=a.com"}, "zh_CN.UTF-8");
  AnswerMessageBox(*p, "Quorvex");
  ExpectCleanExit(*p);
  EXPECT_NE(p->Stderr().find("message box: Quorvex: 不正确的调用方式"), std::string::npos);
}

TEST_F(Launch, AValidTokenIsAcceptedAndLogged) {
  auto p = Start({ValidUrl("E17", "127.0.0.1:8080")});
  EXPECT_TRUE(WaitFor(
      [&] {
        return p->Stderr().find(
                   "launch accepted: eid=E17 domain=127.0.0.1:8080 proto=http args=a=1") !=
               std::string::npos;
      },
      20s))
      << p->Stderr();
  // The check window takes over from here; the road tests follow it.
  EXPECT_TRUE(p->Running());
  // The log is written behind the program's back: wait for the first whole line.
  std::string log;
  // Log lines end with "\r\n", so the first full line exists only once that pair has been written.
  EXPECT_TRUE(WaitFor([&] { return (log = Log()).find("\r\n") != std::string::npos; }, 10s));
  std::string first = log.substr(0, log.find("\r\n"));
  EXPECT_TRUE(first.ends_with(kLogStart)) << first;
}

TEST_F(Launch, ASecondInstanceLogsAndShowsNothing) {
  // The first client waits on its message box, holding the instance lock.
  auto first = Start({"tvqdx://invokedexam?token=bad&eid=1&domain=a.com"});
  // Waiting for the first client's box makes sure it holds the lock before the second client
  // starts.
  ASSERT_TRUE(WaitFor([&] { return !x_.FindWindows(".").empty(); }, 20s)) << first->Stderr();

  // Even a valid link is turned away: the second client ends cleanly, accepts nothing and adds no
  // window.
  auto second = Start({ValidUrl("E1", "a.com")});
  ExpectCleanExit(*second);
  EXPECT_EQ(second->Stderr().find("launch accepted"), std::string::npos);
  // The one window is still the first client's box.
  EXPECT_EQ(x_.FindWindows(".").size(), 1u);
  EXPECT_NE(Log().find("[ERROR   ] enter quorvexmodule fail, a instance is already started. []"),
            std::string::npos)
      << Log();

  // Only now is the first client let go, after the second has come and gone.
  AnswerMessageBox(*first, "Quorvex module");
  ExpectCleanExit(*first);
}

TEST_F(Launch, MalformedUrlsEndQuietlyOrWithTheMessage) {
  const std::string good = Sha1Hex("E1a.com" + std::string(kTokenSalt));
  // Each case holds the client's arguments and whether it shows the invalid-call box before it
  // ends. Only the two cases marked true show a box; every other case must end with no window at
  // all.
  const struct {
    std::vector<std::string> args;
    bool message;
  } cases[] = {
      {{"tvqdx://invokedexam"}, false},
      {{"tvqdx://invokedexam?"}, false},
      {{"tvqdx://invokedexam?token"}, false},
      {{"TVQDX://InvokedExam?TOKEN=" + std::string(40, '0') + "&eid=E1&domain=a.com"}, true},
      {{"tvqdx://invokedexam?token=" + good + "&eid=E1&domain=a.com&args=%zz"}, false},
      {{"tvqdx://invokedexam?token=" + good + "&eid=E1&domain=a.com&args=%ff%fe"}, false},
      {{"tvqdx://invokedexam?token=\xff\xfe"}, false},
      {{"https://example.com/?token=" + good}, false},
      {{""}, false},
      {{"install", "extra"}, false},
      {{"tvqdx://invokedexam?domain=a.com&token=" + std::string(100000, 'f')}, true},
      // Signed for a.com, but the domain is no host, or proto would put another host first.
      {{"tvqdx://invokedexam?token=" + good + "&eid=E1&domain=" + std::string(50000, 'a')}, false},
      {{"tvqdx://invokedexam?token=" + good + "&eid=E1&domain=a.com&proto=https://b.com/"}, false},
      {{"tvqdx://invokedexam?" + std::string(100000, '%')}, false},
  };
  for (const auto& c : cases) {
    // The trace is cut to 60 characters because several arguments run to 100000 characters.
    SCOPED_TRACE(c.args[0].substr(0, 60));
    auto p = Start(c.args);
    if (c.message) AnswerMessageBox(*p, "Quorvex module");
    ExpectCleanExit(*p);
    // After each exit no window may remain, so a stray window from one case is caught before the
    // next case starts.
    EXPECT_TRUE(x_.FindWindows(".").empty());
    EXPECT_EQ(p->Stderr().find("launch accepted"), std::string::npos);
  }
  // The log accumulates across all cases, because they share tmp_. These two refusals come from
  // the proto case and from the over-long domain case.
  EXPECT_NE(Log().find("launch link refused: proto is not http or https"), std::string::npos);
  EXPECT_NE(Log().find("launch link refused: domain is not a host"), std::string::npos);
}

}  // namespace
}  // namespace quorvex::e2e
