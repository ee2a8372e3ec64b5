// Exam mode's steps with a made-up desktop and window: their order, their undoing and the
// focus guard's rounds.
#include "exam/exammode.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <mutex>

#include "tests/support/desktop_fakes.h"
#include "tests/support/fake_log.h"
#include "tests/support/wait.h"

namespace quorvex {
namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

// The journal entries Enter is expected to produce, in order. Their numbers are whatever the fakes
// record.
const Lines kEntered = {"hide docks", "cover", "skip taskbar on 2", "filter keys", "grab input"};
// Each entry undoes the kEntered entry in the mirrored position.
const Lines kLeft = {"release input", "stop filtering keys", "skip taskbar off 2", "uncover",
                     "show docks 11 12"};

class ExamMode : public ::testing::Test {
 protected:
  // Builds a fresh TNwExamMode on the shared fakes, destroying any previous one. With the default
  // one-hour interval, the test 342 comment says the first round is still posted at once. Posted
  // rounds only run through RunPosted, so tests that call GuardRound by hand never see a timed
  // round.
  TNwExamMode& Make(std::chrono::milliseconds interval = 1h) {
    mode_ = std::make_unique<TNwExamMode>(TNwExamModeSetup{
        .Desktop = desktop_,
        .Keys = keys_,
        .InputMethod = input_method_,
        .Window = window_,
        .Log = log_,
        .Post =
            [this](std::function<void()> round) {
              // Rounds can be posted from outside the test thread while it polls Posted(), so the
              // queue is only touched under posted_lock_.
              std::lock_guard lock(posted_lock_);
              posted_.push_back(std::move(round));
            },
        .TaskManagerTitle = "Task Manage",
        .GuardInterval = interval,
    });
    return *mode_;
  }

  size_t Posted() {
    std::lock_guard lock(posted_lock_);
    return posted_.size();
  }
  // Runs the rounds posted so far, as the GUI thread would.
  void RunPosted() {
    std::deque<std::function<void()>> rounds;
    {
      std::lock_guard lock(posted_lock_);
      // The queue is swapped out under the lock and run after it is released, so a running round
      // never blocks a concurrent Post.
      rounds.swap(posted_);
    }
    for (auto& round : rounds) round();
  }

  testing::Journal journal_;
  testing::FakeDesktop desktop_{journal_};
  testing::FakeKeySource keys_;
  testing::FakeInputMethod input_method_;
  testing::FakeExamWindow window_{journal_};
  testing::FakeLog log_;
  std::mutex posted_lock_;
  std::deque<std::function<void()>> posted_;
  // Declared last, mode_ is destroyed before the fakes it uses. This lets the mode's destructor
  // still undo its steps against them.
  std::unique_ptr<TNwExamMode> mode_;
};

// Watches of 1 on the key source and the input method show each is watched once per Enter.
TEST_F(ExamMode, EnterTakesEachStepInOrderAndExitUndoesThemInReverse) {
  TNwExamMode& mode = Make();
  EXPECT_FALSE(mode.On());
  mode.Enter();
  EXPECT_TRUE(mode.On());
  // The taskbar entry of the window that covers the screen, not of the one before it.
  EXPECT_EQ(journal_.Take(), kEntered);
  EXPECT_EQ(keys_.Watches, 1);
  EXPECT_EQ(input_method_.Watches, 1) << "its switch keys are read again for each period";

  mode.Exit();
  EXPECT_FALSE(mode.On());
  EXPECT_EQ(journal_.Take(), kLeft) << "undone in reverse order, docks given back as hidden";

  // A second period goes the same way.
  mode.Enter();
  mode.Exit();
  Lines both = kEntered;
  both.insert(both.end(), kLeft.begin(), kLeft.end());
  EXPECT_EQ(journal_.Take(), both);
}

// Enter while on and Exit while off are no-ops, so each step is taken or undone once.
TEST_F(ExamMode, TwiceOnIsOnceOnAndTwiceOffIsOnceOff) {
  TNwExamMode& mode = Make();
  mode.Exit();
  EXPECT_TRUE(journal_.Take().empty()) << "leaving exam mode that is off does nothing";
  mode.Enter();
  mode.Enter();
  EXPECT_EQ(journal_.Take(), kEntered);
  mode.Exit();
  mode.Exit();
  EXPECT_EQ(journal_.Take(), kLeft);
}

// Destroying the mode while it is on undoes kEntered exactly once. After an explicit Exit, the
// destructor undoes nothing more.
TEST_F(ExamMode, GoingAwayWhileOnGivesTheDesktopBackOnce) {
  Make().Enter();
  journal_.Take();
  mode_.reset();
  EXPECT_EQ(journal_.Take(), kLeft);

  Make().Enter();
  mode_->Exit();
  journal_.Take();
  mode_.reset();
  EXPECT_TRUE(journal_.Take().empty()) << "nothing is undone twice";
}

// With a 1 ms interval, rounds keep being posted until Exit. Rounds run after Exit leave Fronts at
// 0. After re-entering, each round that runs brings the window to the front, and every tenth also
// rechecks.
TEST_F(ExamMode, TheGuardBringsTheWindowBackEveryRoundAndRechecksEveryTenth) {
  TNwExamMode& mode = Make(1ms);
  mode.Enter();
  // The first round comes at once.
  ASSERT_TRUE(testing::WaitFor([&] { return Posted() >= 20; }, 10s));
  mode.Exit();
  const size_t rounds = Posted();
  // No posted round has run yet, so each sweep was made where the round was posted, not on the GUI
  // thread.
  EXPECT_GE(desktop_.TaskManagerSweeps.load(), static_cast<int>(rounds));

  // Rounds that reach the GUI thread after exam mode has ended do nothing there.
  RunPosted();
  EXPECT_EQ(window_.Fronts, 0);

  mode.Enter();
  ASSERT_TRUE(testing::WaitFor([&] { return Posted() >= 20; }, 10s));
  RunPosted();
  EXPECT_GE(window_.Fronts, 20);
  // Integer division: for example, 25 fronts give 2 rechecks.
  EXPECT_EQ(window_.Rechecks, window_.Fronts / 10) << window_.Fronts << " rounds";
  mode.Exit();
}

// Each row makes the change another program would, runs one GuardRound(false) and checks the
// journaled repairs and the log. Input is held every round. After the window is brought back from
// being minimised, hidden or on another desktop, the grab is logged as lost and taken again. A
// refusal is logged once as a WARNING and then repeats silently until the grab is granted. A
// covering window is lowered rather than the exam window being brought back, and no grab line is
// logged for it.
TEST_F(ExamMode, EachRoundRestoresWhatAnotherProgramUndidAndLogsEachLossOnce) {
  TNwExamMode& mode = Make();
  mode.Enter();
  journal_.Take();
  log_.Lines.clear();
  struct Round {
    const char* what;
    std::function<void()> undo;  // what another program does before the round
    Lines done;                  // the repairs, in order
    Lines logged;
  };
  const Round rounds[] = {
      {"all in place", [] {}, {"hold input"}, {}},
      {"minimised",
       [&] { desktop_.At.Minimised = true; },
       {"bring back 2", "hold input"},
       {"INFO exam window minimised, restored", "INFO keyboard grab lost, taken again"}},
      {"back in place", [] {}, {"hold input"}, {}},
      {"unmapped",
       [&] { desktop_.At.Viewable = false; },
       {"bring back 2", "hold input"},
       {"INFO exam window hidden, shown again", "INFO keyboard grab lost, taken again"}},
      {"back in place", [] {}, {"hold input"}, {}},
      {"another desktop, a client holds the keyboard",
       [&] {
         desktop_.At.OnCurrentDesktop = false;
         window_.Grants = false;
       },
       {"bring back 2", "hold input refused"},
       {"INFO exam window on another desktop, brought back",
        "WARNING keyboard grab lost, another program holds it; trying again"}},
      {"the client still holds it", [] {}, {"hold input refused"}, {}},
      {"the client lets go",
       [&] { window_.Grants = true; },
       {"hold input"},
       {"INFO keyboard grab lost, taken again"}},
      {"a window above that bypasses the window manager",
       [&] { desktop_.At.OnTop = false; },
       {"lower intruders above 2", "hold input"},
       {"INFO exam window covered, raised again"}},
      {"all in place again", [] {}, {"hold input"}, {}},
  };
  for (const Round& round : rounds) {
    round.undo();
    mode.GuardRound(false);
    EXPECT_EQ(journal_.Take(), round.done) << round.what;
    EXPECT_EQ(std::exchange(log_.Lines, {}), round.logged) << round.what;
  }
  EXPECT_EQ(desktop_.OwnSeen, std::vector<unsigned long>{7})
      << "the program's own windows may be above";
  // Fronts rises once per GuardRound, ten rows here. Rechecks only rise when GuardRound is passed
  // true.
  EXPECT_EQ(window_.Fronts, static_cast<int>(std::size(rounds)));
  EXPECT_EQ(window_.Rechecks, 0);
  mode.GuardRound(true);
  EXPECT_EQ(window_.Rechecks, 1);
}

// For kEntryRounds rounds after Enter, a window that is not yet viewable and has not been granted
// the grab is only asked to hold input, and nothing is logged. The round after that treats it as
// hidden.
TEST_F(ExamMode, AWindowStillOnItsWayOntoTheScreenIsLeftToTheToolkit) {
  // Until it first holds the input, for a few rounds at most.
  TNwExamMode& mode = Make();
  mode.Enter();
  journal_.Take();
  desktop_.At.Viewable = false;
  window_.Grants = false;
  for (int round = 0; round < TNwExamMode::kEntryRounds; ++round) {
    mode.GuardRound(false);
    EXPECT_EQ(journal_.Take(), Lines{"hold input refused"}) << round;
  }
  EXPECT_TRUE(log_.Lines.empty());
  mode.GuardRound(false);
  EXPECT_EQ(journal_.Take(), (Lines{"bring back 2", "hold input refused"}));
  EXPECT_EQ(log_.Lines, Lines{"INFO exam window hidden, shown again"});

  // Held at once, the window is guarded from the next round on.
  mode.Exit();
  // Re-entering starts a new entry phase. Here the grab is granted in the first round, so the
  // minimise in the second round is already repaired.
  mode.Enter();
  journal_.Take();
  log_.Lines.clear();
  window_.Grants = true;
  mode.GuardRound(false);
  desktop_.At.Minimised = true;
  mode.GuardRound(false);
  EXPECT_EQ(journal_.Take(), (Lines{"hold input", "bring back 2", "hold input"}));
}

// While the window stays minimised, its loss is not logged again; a different kind of loss is. The
// grab line appears in each round that brought the window back.
TEST_F(ExamMode, AWindowThatStaysAwayAnotherWayIsLoggedAgain) {
  TNwExamMode& mode = Make();
  mode.Enter();
  mode.GuardRound(false);
  log_.Lines.clear();
  // A desktop that does not let the window back at once.
  desktop_.At.Minimised = true;
  mode.GuardRound(false);
  desktop_.At.Minimised = true;
  mode.GuardRound(false);
  desktop_.At.OnCurrentDesktop = false;
  mode.GuardRound(false);
  EXPECT_EQ(log_.Lines,
            (Lines{"INFO exam window minimised, restored", "INFO keyboard grab lost, taken again",
                   "INFO keyboard grab lost, taken again",
                   "INFO exam window on another desktop, brought back",
                   "INFO keyboard grab lost, taken again"}));
}

// A window bypassing the window manager is kept only if it comes from fcitx5 or ibus-ui-gtk3 and
// is a modest, non-empty box beside the cursor, above or below, even when slid sideways at the
// screen edge. Being far away, full width or half the screen high, or coming from another or
// unnamed program, rejects it.
TEST(CandidateList, OnlyTheInputMethodsOwnModestListBesideTheCursor) {
  // A text cursor at (400, 300) on a 1280 x 1024 screen.
  const TNwComposition composing{{400, 300, 2, 18}, {0, 0, 1280, 1024}};
  const struct {
    const char* what;
    platform::TBypassingWindow window;
    bool kept;
  } cases[] = {
      {"fcitx5's list below the cursor", {1, {400, 320, 318, 31}, "fcitx5"}, true},
      {"ibus's list above the cursor", {1, {380, 240, 200, 40}, "ibus-ui-gtk3"}, true},
      {"slid left at the screen's edge", {1, {100, 320, 310, 31}, "fcitx5"}, true},
      {"far from the cursor", {1, {900, 800, 318, 31}, "fcitx5"}, false},
      {"as wide as the screen", {1, {0, 320, 1280, 31}, "fcitx5"}, false},
      {"half the screen high", {1, {400, 320, 300, 600}, "ibus-ui-gtk3"}, false},
      {"another program", {1, {400, 320, 318, 31}, "xmessage"}, false},
      {"a program of the user's own folders", {1, {400, 320, 318, 31}, ""}, false},
      {"nothing to see", {1, {400, 320, 0, 0}, "fcitx5"}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsCandidateList(c.window, composing), c.kept) << c.what;
}

// While the window reports a composition, window 40 counts as the program's own and is raised in
// place of the exam window. Window 41, which covers the screen, is not. The list is remembered
// through a round in which it disappears, and it is logged once per composition. Lowering a cover
// still brings the exam window forward once. When composing ends, 40 drops out of OwnSeen and is
// no longer raised.
TEST_F(ExamMode, TheCandidateListStaysAboveWhileTheCandidateComposesAndOnlyThen) {
  TNwExamMode& mode = Make();
  mode.Enter();
  mode.GuardRound(false);
  journal_.Take();
  log_.Lines.clear();
  const int fronts = window_.Fronts;
  desktop_.Bypassing = {{40, {400, 320, 318, 31}, "fcitx5"}, {41, {0, 0, 1280, 1024}, "fcitx5"}};

  window_.Composing = TNwComposition{{400, 300, 2, 18}, {0, 0, 1280, 1024}};
  mode.GuardRound(false);
  mode.GuardRound(false);
  EXPECT_EQ(desktop_.OwnSeen, (std::vector<unsigned long>{7, 40})) << "the list is no intruder";
  EXPECT_EQ(journal_.Take(), (Lines{"raise 40", "hold input", "raise 40", "hold input"}));
  EXPECT_EQ(window_.Fronts, fronts) << "the window is not raised over the list";
  EXPECT_EQ(log_.Lines,
            Lines{"INFO input method candidate list above the exam window while composing"})
      << "once per composition";

  // The input method hides its list for a moment: the window is not raised over where it shows
  // again, and the list is not logged again.
  const auto shown = std::exchange(desktop_.Bypassing, {});
  // With the list gone for this round, the only step is holding input, and the window is not
  // brought forward.
  mode.GuardRound(false);
  desktop_.Bypassing = shown;
  mode.GuardRound(false);
  EXPECT_EQ(journal_.Take(), (Lines{"hold input", "raise 40", "hold input"}));
  EXPECT_EQ(window_.Fronts, fronts);
  EXPECT_EQ(log_.Lines.size(), 1u);

  // A cover that bypasses the window manager is still lowered while the candidate composes.
  desktop_.At.OnTop = false;
  mode.GuardRound(false);
  EXPECT_EQ(journal_.Take(), (Lines{"lower intruders above 2", "raise 40", "hold input"}));
  EXPECT_EQ(window_.Fronts, fronts + 1);

  // The composition ends: the list is one more window that bypasses the window manager.
  window_.Composing.reset();
  mode.GuardRound(false);
  EXPECT_EQ(desktop_.OwnSeen, std::vector<unsigned long>{7});
  EXPECT_EQ(journal_.Take(), Lines{"hold input"});

  log_.Lines.clear();
  window_.Composing = TNwComposition{{400, 300, 2, 18}, {0, 0, 1280, 1024}};
  mode.GuardRound(false);
  EXPECT_EQ(log_.Lines,
            Lines{"INFO input method candidate list above the exam window while composing"})
      << "a new composition is logged again";
}

}  // namespace
}  // namespace quorvex
