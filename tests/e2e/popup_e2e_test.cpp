// The exam page's popups in the client's own popup window, as a candidate meets them.
#include <sys/wait.h>

#include "common/text.h"
#include "tests/e2e/road.h"

namespace quorvex::e2e {
namespace {

// SetUp leaves the exam page open in window_ with client_ running, so every test starts from the
// same exam window.
class Popups : public Road {
 protected:
  void SetUp() override {
    Road::SetUp();
    client_ = OpenExamPage(demo_, window_);
    ASSERT_FALSE(window_.empty());
    // ClickPage needs a reported place for "notes", so the fixture waits here until the page has
    // reported it.
    ASSERT_TRUE(WaitFor([&] { return PagePoint("notes").has_value(); }, 10s)) << Reports();
  }
  // Opens the notes page in a popup window; its id.
  std::string OpenNotes() {
    // Earlier load reports stay in the file, so only a count one above the current one marks this
    // popup's load.
    const size_t loads = Count(Reports(), R"("page":"notes","event":"load")");
    // Activating the exam window first sends the click to the exam window and not to an earlier
    // popup.
    OnDisplay({"xdotool", "windowactivate", "--sync", window_});
    ClickPage(window_, "notes");
    std::vector<std::string> popup;
    EXPECT_TRUE(WaitFor(
        [&] {
          // Both the new load report and a window with the title are needed, so a popup still
          // loading is not taken as ready.
          return Count(Reports(), R"("page":"notes","event":"load")") == loads + 1 &&
                 !(popup = x_.FindWindows("^Demo notes$")).empty();
        },
        20s))
        << client_->Stderr();
    // Gives "" when nothing showed within 20 s, which callers assert against.
    return popup.empty() ? "" : popup.back();
  }

  // Presses the exam page's "Enter exam mode" with a click, over the popups that cover it; the
  // exam window's id once the keyboard is taken, or "".
  std::string EnterExamModeOverPopups() {
    OnDisplay({"xdotool", "windowactivate", "--sync", window_});
    ClickPage(window_, "enter");
    // This log line is the proof that the keyboard was taken; without it within 10 s the function
    // gives "".
    if (!WaitFor([&] { return LogHas("keyboard hook success, id:"); }, 10s)) return "";
    const auto exams = x_.FindWindows("^Demo exam demo-1$");
    // Anything other than exactly one exam window counts as failure.
    return exams.size() == 1 ? exams[0] : "";
  }

  // Set in SetUp: demo_ by OpenExamPage, client_ from its result.
  std::unique_ptr<Process> demo_, client_;
  std::string window_;
};

TEST_F(Popups, ANewWindowLinkOpensAMaximizedPopupWithThePagesTitleAndBridge) {
  const std::string popup = OpenNotes();
  ASSERT_FALSE(popup.empty());
  EXPECT_TRUE(WaitFor(
      [&] {
        // The maximized state is set by the window manager after mapping, hence the polling.
        const std::string state = OnDisplay({"xprop", "-id", popup, "_NET_WM_STATE"});
        return state.find("_NET_WM_STATE_MAXIMIZED_VERT") != std::string::npos &&
               state.find("_NET_WM_STATE_MAXIMIZED_HORZ") != std::string::npos;
      },
      10s));
  EXPECT_TRUE(Reported(R"("page":"notes","event":"load")"));
  // A report with "version":8 means the popup page also has the bridge.
  EXPECT_TRUE(Reported(R"("version":8)")) << Reports();
  // A second one gets a window of its own.
  OpenNotes();
  EXPECT_EQ(x_.FindWindows("^Demo notes$").size(), 2u);
}

TEST_F(Popups, InAPopupAPersonTypesAndSelectsButOpensNoFurtherWindow) {
  const std::string popup = OpenNotes();
  ASSERT_FALSE(popup.empty());
  OnDisplay({"xdotool", "windowactivate", "--sync", popup});
  ClickPage(popup, "typed");
  OnDisplay({"xdotool", "type", "--delay", "30", "hello"});
  EXPECT_TRUE(WaitFor([&] { return Reported("typed:hello"); }, 10s)) << Reports();
  // The field's tooltip shows once the pointer rests on it again.
  ASSERT_EQ(Road::Popups(), 0);
  // A 2 px nudge makes the pointer rest on the field again, which brings up its tooltip as one
  // popup.
  OnDisplay({"xdotool", "mousemove_relative", "2", "0"});
  EXPECT_TRUE(WaitFor([&] { return Road::Popups() == 1; }, 10s)) << "no tooltip";
  // A double click selects a word.
  const auto words = PagePoint("words");
  ASSERT_TRUE(words.has_value());
  // The double click lands 30 px right of the element's centre, where the page reports the word
  // "beta".
  OnDisplay({"xdotool", "mousemove", "--window", popup, std::to_string(words->first + 30),
             std::to_string(words->second), "click", "--repeat", "2", "--delay", "80", "1"});
  EXPECT_TRUE(WaitFor([&] { return Reported("selected:beta"); }, 10s)) << Reports();
  // A triple click, away from the double one so that it starts a count of its own, selects the
  // line.
  OnDisplay({"xdotool", "mousemove", "--window", popup, std::to_string(words->first),
             std::to_string(words->second), "click", "--repeat", "3", "--delay", "80", "1"});
  EXPECT_TRUE(WaitFor([&] { return Reported("selected:alpha beta gamma"); }, 10s)) << Reports();

  ClickPage(popup, "again");  // window.open
  EXPECT_TRUE(WaitFor(
      [&] { return client_->Stderr().find("popup of a popup refused") != std::string::npos; }, 10s))
      << client_->Stderr();
  // The refused window.open leaves exactly one notes window.
  EXPECT_EQ(x_.FindWindows("^Demo notes$").size(), 1u);
  ClickPage(popup, "notespdf");  // a PDF for a new window: saved instead
  EXPECT_TRUE(WaitFor([&] { return !x_.FindWindows("^Save").empty(); }, 10s)) << client_->Stderr();
  // Escape dismisses the save dialog without saving anything.
  x_.Type("Escape");
  EXPECT_TRUE(WaitFor([&] { return x_.FindWindows("^Save").empty(); }, 10s));

  ClickPage(popup, "bye");  // window.close
  EXPECT_TRUE(WaitFor([&] { return x_.FindWindows("^Demo notes$").empty(); }, 10s));
  EXPECT_TRUE(WaitFor(
      [&] { return client_->Stderr().find("popup window gone") != std::string::npos; }, 10s));
}

TEST_F(Popups, ASmallWindowIsAtLeast100PixelsWhenRestored) {
  const size_t loads = Count(Reports(), R"("page":"notes","event":"load")");
  // The restored size is checked against 100x100, so the smaller width and height requested here
  // must be raised to 100.
  ClickPage(window_, "sized");  // left 10, top 20, width 50, height 60
  std::vector<std::string> popup;
  ASSERT_TRUE(WaitFor(
      [&] {
        return Count(Reports(), R"("page":"notes","event":"load")") == loads + 1 &&
               !(popup = x_.FindWindows("^Demo notes$")).empty();
      },
      20s));
  // Another program restores the popup, taking it out of the maximized state it opens in.
  OnDisplay({X_INTRUDER_EXE, "unmaximize", popup[0]});
  std::vector<int> g;
  EXPECT_TRUE(WaitFor(
      [&] {
        g = x_.Geometry(popup[0]);
        // Both sides must reach 100; g keeps the last geometry read, for the failure message.
        return g[2] == 100 && g[3] == 100;
      },
      10s))
      << g[0] << "," << g[1] << " " << g[2] << "x" << g[3];
}

TEST_F(Popups, ExamModeKeepsOpenPopupsBelowAndWithoutTheKeyboard) {
  const std::string popup = OpenNotes();
  ASSERT_FALSE(popup.empty());
  const std::string exam = EnterExamModeOverPopups();
  ASSERT_FALSE(exam.empty()) << Log();
  // Raised and typed into by another program, the popup stays under the exam.
  OnDisplay({"xdotool", "windowactivate", popup});
  EXPECT_TRUE(WaitFor(
      [&] {
        // Both the stacking order and both grabs must hold at once, despite the raise by another
        // program.
        return std::string(Trim(OnDisplay({X_INTRUDER_EXE, "top"}))) == exam &&
               Trim(OnDisplay({X_INTRUDER_EXE, "grabs"})) == "keyboard:held pointer:held";
      },
      5s));
  OnDisplay({"xdotool", "type", "--delay", "30", "zz"});
  // Typed keys reach the exam page, while the popup's field reports nothing.
  EXPECT_TRUE(WaitFor([&] { return Reported(R"("keys":["z")"); }, 10s)) << Reports();
  EXPECT_FALSE(Reported("typed:z")) << "the popup got no key";
}

TEST_F(Popups, TheExamsCloseEndsTheProgramWhileAPopupsSaveDialogIsUp) {
  const std::string popup = OpenNotes();
  ASSERT_FALSE(popup.empty());
  OnDisplay({"xdotool", "windowactivate", "--sync", popup});
  ClickPage(popup, "notespdf");
  ASSERT_TRUE(WaitFor([&] { return !x_.FindWindows("^Save").empty(); }, 10s)) << client_->Stderr();
  // The dialog holds its popup only: the candidate finishes on the exam page.
  OnDisplay({"xdotool", "windowactivate", "--sync", window_});
  // The finish click ends the whole program with exit status 0, despite the open save dialog.
  ClickPage(window_, "finish");
  auto ended = client_->WaitExit(20s);
  ASSERT_TRUE(ended.has_value()) << Log() << client_->Stderr();
  EXPECT_TRUE(WIFEXITED(*ended) && WEXITSTATUS(*ended) == 0) << *ended;
  EXPECT_TRUE(LogHas("crm received process message, try to exit")) << Log();
}

TEST_F(Popups, InExamModeAPopupsAlertIsAnsweredUnseenAndTheKeysStayWithTheExam) {
  const std::string popup = OpenNotes();
  ASSERT_FALSE(popup.empty());
  OnDisplay({"xdotool", "windowactivate", "--sync", popup});
  // The alert is timed to fire after exam mode has been entered.
  ClickPage(popup, "alertlater");  // an alert in 4 s
  ASSERT_TRUE(WaitFor([&] { return Reported(R"("event":"alertlater")"); }, 10s)) << Reports();
  const std::string exam = EnterExamModeOverPopups();
  ASSERT_FALSE(exam.empty()) << Log();
  // "alerted" is reported after the alert has returned, so the page went on even though no dialog
  // was shown.
  EXPECT_TRUE(WaitFor([&] { return Reported(R"("event":"alerted")"); }, 20s)) << Reports();
  EXPECT_TRUE(LogHas("popup alert dialog refused in exam mode")) << Log();
  EXPECT_TRUE(x_.FindWindows("JavaScript").empty()) << "an alert on the screen";
  EXPECT_EQ(std::string(Trim(OnDisplay({X_INTRUDER_EXE, "top"}))), exam);
  EXPECT_EQ(std::string(Trim(OnDisplay({X_INTRUDER_EXE, "grabs"}))), "keyboard:held pointer:held");
  // Typed with no target window: the key must land on the exam page because the exam holds the
  // keyboard.
  x_.Type("k");
  EXPECT_TRUE(WaitFor([&] { return Reported(R"("keys":["k"])"); }, 10s)) << Reports();
}

TEST_F(Popups, ClosingAPopupHidesItAndTheExamGoesOn) {
  const std::string popup = OpenNotes();
  ASSERT_FALSE(popup.empty());
  // alt+F4 closes the popup; the client keeps running and the exam window stays.
  x_.PressKeys(popup, "alt+F4");
  EXPECT_TRUE(WaitFor([&] { return x_.FindWindows("^Demo notes$").empty(); }, 10s));
  EXPECT_TRUE(WaitFor(
      [&] { return client_->Stderr().find("popup window gone") != std::string::npos; }, 10s));
  EXPECT_TRUE(client_->Running());
  EXPECT_EQ(x_.FindWindows("^Demo exam demo-1$").size(), 1u);
}

TEST_F(Popups, ClosingTheExamClosesEveryPopupAndTheProgramEnds) {
  ASSERT_FALSE(OpenNotes().empty());
  ASSERT_FALSE(OpenNotes().empty());
  OnDisplay({QUORVEX_SEND_EXE, window_, "close"});
  auto ended = client_->WaitExit(20s);
  ASSERT_TRUE(ended.has_value()) << Log();
  EXPECT_TRUE(WIFEXITED(*ended) && WEXITSTATUS(*ended) == 0) << *ended;
  // Each of the two popups reports its end once, so the count must be exactly 2.
  EXPECT_EQ(Count(client_->Stderr(), "popup window gone"), 2u) << client_->Stderr();
}

}  // namespace
}  // namespace quorvex::e2e
