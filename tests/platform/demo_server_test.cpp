// The demo exam site as the client and the end-to-end tests meet it: the real demo_server
// on a free port, spoken to over HTTP.
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <regex>
#include <thread>

#include "common/launch.h"
#include "tests/e2e/e2e_support.h"

namespace quorvex::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

const std::string kExe = DEMO_SERVER_EXE;

// Turns a wait status into the exit code. It gives nullopt when no status came back or the process
// did not exit normally, for example when it was killed by a signal. So an expectation of 0 or 2
// fails for a process that died from a signal.
std::optional<int> ExitCode(std::optional<int> status) {
  if (!status || !WIFEXITED(*status)) return std::nullopt;
  return WEXITSTATUS(*status);
}

// Each test runs the real server binary in its own scratch folder. server_ holds one process at a
// time, and a second Start replaces the first.
class DemoSite : public ::testing::Test {
 protected:
  // Starts a server with its reports in the scratch folder (on stdout with to_file false)
  // and returns its port once it has announced it.
  int Start(std::vector<std::string> extra = {}, bool to_file = true) {
    std::vector<std::string> argv = {kExe};
    // The report flag is appended after the caller's own arguments. Passing to_file false leaves
    // it out, so reports go to stdout instead.
    if (to_file) extra.insert(extra.end(), {"--report", ReportPath()});
    argv.insert(argv.end(), extra.begin(), extra.end());
    server_ =
        std::make_unique<e2e::Process>(argv, std::map<std::string, std::string>{}, dir_.path());
    static const std::regex announced(R"(listening on 127\.0\.0\.1:([0-9]+)\n)");
    std::smatch m;
    std::string out;
    const bool up = e2e::WaitFor(
        [&] {
          out = server_->Stdout();
          return std::regex_match(out, m, announced);
        },
        10s);
    if (!up) ADD_FAILURE() << "no port line; stdout: " << out << "\nstderr: " << server_->Stderr();
    // 0 stands for "not up". Every caller asserts against it before using the port.
    return up ? std::stoi(m[1]) : 0;
  }

  // dir_.path() is joined with no separator, so it must already end in one.
  std::string ReportPath() const { return dir_.path() + "reports.jsonl"; }

  static httplib::Result Get(int port, const std::string& path) {
    httplib::Client client("127.0.0.1", port);
    // The 40 s read timeout is longer than the 30 s the server waits at most on /slow. So a slow
    // answer is not cut short by the client first.
    client.set_read_timeout(40, 0);
    return client.Get(path.c_str());
  }

  e2e::ScratchDir dir_;
  std::unique_ptr<e2e::Process> server_;
};

TEST_F(DemoSite, StartPageLinksASignedLaunchTheClientAccepts) {
  // The arguments hold a space, an ampersand, non-ASCII text, a plus sign, a slash and equals
  // signs. Each needs escaping in a URL, and each must come back unchanged.
  const std::string args = "x=1 2&y=中 + / =";
  const int port = Start({"--eid", "e-7", "--args", args});
  ASSERT_NE(port, 0);

  auto page = Get(port, "/");
  ASSERT_TRUE(page);
  ASSERT_EQ(page->status, 200);
  std::smatch m;
  ASSERT_TRUE(std::regex_search(page->body, m, std::regex(R"(id="start" href="([^"]*)\")")))
      << page->body;
  // The page holds the link HTML-escaped. Each &amp; must become & again before the link is
  // checked as a URL.
  const std::string url = std::regex_replace(m[1].str(), std::regex("&amp;"), "&");

  const TNwLaunchCheck check = CheckLaunchUrl(url);
  ASSERT_EQ(check.Outcome, TNwLaunchOutcome::loAccepted) << url;
  EXPECT_EQ(check.Params.eid, "e-7");
  EXPECT_EQ(check.Params.domain, "127.0.0.1:" + std::to_string(port));
  EXPECT_EQ(check.Params.args, args);
  EXPECT_EQ(check.Params.proto, "http");

  // The command-line --print-url must produce the same URL byte for byte, plus a newline, as the
  // link on the page.
  EXPECT_EQ(e2e::Capture({kExe, "--print-url", "--port", std::to_string(port), "--eid", "e-7",
                          "--args", args}),
            url + "\n");
}

TEST_F(DemoSite, ExamPageShowsTheEidAndTheQueryAsRequested) {
  const int port = Start();
  ASSERT_NE(port, 0);
  const struct {
    const char* path;
    const char* title;
    const char* query;  // as the page holds it before its script runs
  } cases[] = {
      {"/doexam/x.html?a=1", "Demo exam x", "a=1"},
      {"/doexam/demo-1.html", "Demo exam demo-1", ""},
      {"/doexam/x.html?candidate=Demo%20Candidate&lang=en", "Demo exam x",
       "candidate=Demo%20Candidate&amp;lang=en"},
      // Markup in the address stays text.
      {"/doexam/%3Cb%3E.html?q=<i>", "Demo exam &lt;b&gt;", "q=&lt;i&gt;"},
  };
  for (const auto& c : cases) {
    auto page = Get(port, c.path);
    ASSERT_TRUE(page) << c.path;
    EXPECT_EQ(page->status, 200) << c.path;
    EXPECT_THAT(page->get_header_value("Content-Type"), StartsWith("text/html")) << c.path;
    EXPECT_THAT(page->body, HasSubstr(std::string("<title>") + c.title + "</title>")) << c.path;
    EXPECT_THAT(page->body, HasSubstr(std::string("<td id=\"query\">") + c.query + "</td>"))
        << c.path;
    // No raw <b> may appear anywhere in the body. In the last case this shows the escaped path
    // never turned back into markup.
    EXPECT_THAT(page->body, Not(HasSubstr("<b>"))) << c.path;
    // These cells must exist in every exam page, whatever path and query were asked for.
    for (const char* id : {"args", "ua", "secure", "version", "ornt", "keys"}) {
      EXPECT_THAT(page->body, HasSubstr(std::string("id=\"") + id + "\"")) << c.path;
    }
  }
}

TEST_F(DemoSite, FailureModesAnswerAsTheTestsNeedThem) {
  const int port = Start();
  ASSERT_NE(port, 0);
  const struct {
    const char* path;
    int status;
    // A lower bound on how long the answer took. 0ms means no bound.
    std::chrono::milliseconds at_least;
    const char* body;
  } cases[] = {
      {"/doexam/missing.html", 404, 0ms, "404"},
      {"/no/such/page", 404, 0ms, "404"},
      {"/doexam/a/b.html", 404, 0ms, "404"},
      {"/slow/400", 200, 400ms, "waited 400 ms"},
      {"/doexam/slow-400.html", 200, 400ms, "<title>Demo exam slow-400</title>"},
  };
  for (const auto& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    auto res = Get(port, c.path);
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(res) << c.path;
    EXPECT_EQ(res->status, c.status) << c.path;
    EXPECT_THAT(res->body, HasSubstr(c.body)) << c.path;
    // The time covers the whole request, so it shows the server really waited at least as long as
    // asked.
    EXPECT_GE(took, c.at_least) << c.path;
  }
}

TEST_F(DemoSite, OffersAPopupPageAndDownloads) {
  const int port = Start();
  ASSERT_NE(port, 0);

  auto notes = Get(port, "/notes.html");
  ASSERT_TRUE(notes);
  EXPECT_EQ(notes->status, 200);
  EXPECT_THAT(notes->body, HasSubstr("<title>Demo notes</title>"));

  auto pdf = Get(port, "/files/sample.pdf");
  ASSERT_TRUE(pdf);
  EXPECT_EQ(pdf->status, 200);
  EXPECT_EQ(pdf->get_header_value("Content-Type"), "application/pdf");
  EXPECT_THAT(pdf->body, StartsWith("%PDF-"));
  EXPECT_THAT(pdf->body, EndsWith("%%EOF\n"));
  // The cross-reference table must point at the objects, or viewers reject the file.
  std::smatch m;
  ASSERT_TRUE(std::regex_search(pdf->body, m, std::regex("startxref\n([0-9]+)\n")));
  // The number after startxref is a byte offset. The 4 bytes at that offset must read "xref".
  EXPECT_EQ(pdf->body.compare(std::stoul(m[1]), 4, "xref"), 0);

  auto txt = Get(port, "/files/sample.txt");
  ASSERT_TRUE(txt);
  EXPECT_EQ(txt->status, 200);
  EXPECT_THAT(txt->get_header_value("Content-Disposition"), StartsWith("attachment"));
}

TEST_F(DemoSite, ReportsLandOneLineEach) {
  auto post = [](int port, const std::string& body) {
    httplib::Client client("127.0.0.1", port);
    auto res = client.Post("/report", body, "application/json");
    // -1 marks "no response at all", which differs from every HTTP status.
    return res ? res->status : -1;
  };

  const int port = Start();
  ASSERT_NE(port, 0);
  EXPECT_EQ(post(port, R"({"eid":"x","keys":["a"]})"), 204);
  EXPECT_EQ(post(port, "{\"eid\":\"x\",\n\"keys\":[]}"), 204);
  // The second body's inner newline comes back as a space, so each report stays on one line. The
  // first body is written unchanged.
  const std::string expected = "{\"eid\":\"x\",\"keys\":[\"a\"]}\n{\"eid\":\"x\", \"keys\":[]}\n";
  // Polled, because the file may be written after the 204 has gone out.
  EXPECT_TRUE(e2e::WaitFor([&] { return e2e::ReadFile(ReportPath()) == expected; }, 5s))
      << e2e::ReadFile(ReportPath());

  // Without a report file they follow the port line on stdout.
  const int second = Start({}, false);
  ASSERT_NE(second, 0);
  EXPECT_EQ(post(second, R"({"eid":"y"})"), 204);
  // The leading "\n" shows the report sits on its own line after the port line.
  EXPECT_TRUE(e2e::WaitFor([&] { return server_->Stdout().ends_with("\n{\"eid\":\"y\"}\n"); }, 5s))
      << server_->Stdout();
}

TEST_F(DemoSite, EndsWithZeroOnSignalsEvenDuringASlowAnswer) {
  for (int sig : {SIGTERM, SIGINT}) {
    const int port = Start();
    ASSERT_NE(port, 0);
    // Asks for far more than the cap; the server waits 30 s at most.
    std::thread slow([port] { Get(port, "/slow/99999999999"); });
    // The signal is sent only after the server logs that it has begun the capped wait. This way it
    // lands during the slow answer.
    EXPECT_TRUE(e2e::WaitFor(
        [&] { return server_->Stderr().find("waiting 30000 ms for /slow/") != std::string::npos; },
        10s))
        << server_->Stderr();
    kill(server_->pid(), sig);
    // ExitCode is nullopt for a death by signal, so only a normal exit with code 0 within 5 s
    // passes.
    EXPECT_EQ(ExitCode(server_->WaitExit(5s)), 0) << "signal " << sig;
    slow.join();
  }
}

TEST_F(DemoSite, RefusesBadCommandLinesAndABusyPort) {
  // The bad lines are a port above 65535, a flag with no value, an eid containing &, an empty eid,
  // --print-url alone, and an unknown flag.
  const std::vector<std::vector<std::string>> bad = {
      {"--port", "70000"}, {"--port"},      {"--eid", "a&b"},
      {"--eid", ""},       {"--print-url"}, {"--bogus"},
  };
  for (const auto& args : bad) {
    std::vector<std::string> argv = {kExe};
    argv.insert(argv.end(), args.begin(), args.end());
    e2e::Process p(argv, {}, dir_.path());
    // Command-line errors end with 2 and a usage text. A busy port below ends with 1 instead.
    EXPECT_EQ(ExitCode(p.WaitExit(5s)), 2) << args[0];
    EXPECT_THAT(p.Stderr(), HasSubstr("usage:")) << args[0];
  }

  const int port = Start();
  ASSERT_NE(port, 0);
  // The first server still holds this port, so the second cannot bind it.
  e2e::Process second({kExe, "--port", std::to_string(port)}, {}, dir_.path());
  EXPECT_EQ(ExitCode(second.WaitExit(5s)), 1);
  EXPECT_THAT(second.Stderr(), HasSubstr("cannot listen"));
}

}  // namespace
}  // namespace quorvex::testing
