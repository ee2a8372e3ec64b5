// Candidates who write through an input method (fcitx5, ibus with Pinyin) or a layout with dead
// keys, in exam mode and out of it: each test runs its own session bus and daemon, keys come
// through the X server as a keyboard's would, and nothing is clicked after exam mode begins.
#include <sys/stat.h>

#include <fstream>
#include <regex>

#include "common/text.h"
#include "tests/e2e/road.h"

namespace quorvex::e2e {
namespace {

class Writing : public Road {
 protected:
  void SetUp() override {
    Road::SetUp();
    home_ = out_.path() + "home/";
    mkdir(home_.c_str(), 0700);
    mkdir((home_ + ".config").c_str(), 0700);
  }

  void TearDown() override {
    // ibus's helpers follow its daemon out; asked to end, it takes them along.
    if (daemon_ && env_["QT_IM_MODULE"] == "ibus") Capture({"ibus", "exit"}, env_);
    client_.reset();
    daemon_.reset();
    bus_.reset();
  }

  // A session bus of the test's own, and the environment of the daemon and the client on it.
  void StartSession(const std::string& module) {
    bus_ = std::make_unique<Process>(
        std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--print-address=1"},
        std::map<std::string, std::string>{}, out_.path());
    std::string address;
    ASSERT_TRUE(WaitFor(
        [&] {
          address = std::string(Trim(bus_->Stdout()));
          return bus_->Stdout().ends_with("\n");
        },
        10s))
        << bus_->Stderr();
    env_ = {{"DISPLAY", x_.display()},
            {"HOME", home_},
            {"XDG_CONFIG_HOME", home_ + ".config"},
            {"DBUS_SESSION_BUS_ADDRESS", address},
            // Settings in a file of the test's own, read and written without a service.
            {"GSETTINGS_BACKEND", "keyfile"},
            {"QT_IM_MODULE", module},
            {"XMODIFIERS", "@im=" + module},
            {"GTK_IM_MODULE", module}};
  }

  // fcitx5 with US keys and Pinyin, the usual setup of our candidates; Ctrl+Space switches.
  void StartFcitx5() {
    ASSERT_NO_FATAL_FAILURE(StartSession("fcitx"));
    mkdir((home_ + ".config/fcitx5").c_str(), 0700);
    std::ofstream(home_ + ".config/fcitx5/profile") << R"([Groups/0]
Name=Default
Default Layout=us
DefaultIM=pinyin

[Groups/0/Items/0]
Name=keyboard-us
Layout=

[Groups/0/Items/1]
Name=pinyin
Layout=

[GroupOrder]
0=Default
)";
    daemon_ = std::make_unique<Process>(std::vector<std::string>{"fcitx5"}, env_, out_.path());
    ASSERT_TRUE(WaitFor(
        [&] {
          return Capture({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                          "/", "org.freedesktop.DBus.NameHasOwner", "string:org.fcitx.Fcitx5"},
                         env_)
                     .find("boolean true") != std::string::npos;
        },
        30s))
        << daemon_->Stderr();
  }

  // ibus with US keys and libpinyin; Super+Space, its default trigger, switches.
  void StartIbus() {
    ASSERT_NO_FATAL_FAILURE(StartSession("ibus"));
    Capture({"gsettings", "set", "org.freedesktop.ibus.general", "preload-engines",
             "['xkb:us::eng', 'libpinyin']"},
            env_);
    daemon_ = std::make_unique<Process>(
        std::vector<std::string>{"ibus-daemon", "--xim", "--replace"}, env_, out_.path());
    ASSERT_TRUE(WaitFor([&] { return IbusEngine() == "xkb:us::eng"; }, 30s))
        << IbusEngine() << daemon_->Stderr();
  }
  std::string IbusEngine() { return std::string(Trim(Capture({"ibus", "engine"}, env_))); }

  // The exam page's "Write the essay in exam mode": the essay is focused and exam mode begins.
  void WriteInExamMode() {
    std::string window;
    client_ = OpenExamPage(demo_, window, env_);
    ASSERT_FALSE(window.empty()) << Log();
    exam_ = window;
    ClickPage(window, "write");
    ASSERT_TRUE(WaitFor([&] { return LogHas("keyboard hook success, id:"); }, 10s)) << Log();
  }

  // The essay as the page last reported it.
  std::string Essay() {
    static const std::regex kEssay(R"re("event":"essay:([^"]*)")re");
    const std::string reports = Reports();
    std::string last;
    for (std::sregex_iterator it(reports.begin(), reports.end(), kEssay), end; it != end; ++it) {
      last = (*it)[1];
    }
    return last;
  }
  bool EssayIs(const std::string& text) {
    return WaitFor([&] { return Essay() == text; }, 15s);
  }

  // How the windows that bypass the window manager (the input method's candidate list) stand
  // to the exam: "above", "below", or "none" while the input method hides its list for a
  // moment as it redraws.
  std::string CandidateList() {
    return std::string(Trim(OnDisplay({X_INTRUDER_EXE, "popup-stacking", exam_})));
  }
  // The candidate list comes up and is never below the exam through several rounds of the
  // focus guard.
  void ExpectCandidateListAboveTheExam() {
    ASSERT_TRUE(WaitFor([&] { return CandidateList() == "above"; }, 10s))
        << OnDisplay({X_INTRUDER_EXE, "popups"});
    const auto until = std::chrono::steady_clock::now() + 2s;
    int samples = 0;
    while (std::chrono::steady_clock::now() < until) {
      ASSERT_NE(CandidateList(), "below") << "sample " << samples;
      ++samples;
    }
    EXPECT_TRUE(LogHas("input method candidate list above the exam window while composing"))
        << Log();
  }

  std::string home_, exam_;
  std::map<std::string, std::string> env_;
  std::unique_ptr<Process> bus_, daemon_, demo_, client_;
};

TEST_F(Writing, Fcitx5PinyinWritesChineseInExamModeWithItsListAboveAndOutOfItAgain) {
  ASSERT_NO_FATAL_FAILURE(StartFcitx5());
  ASSERT_NO_FATAL_FAILURE(WriteInExamMode());
  // The input method's switch key, then "nihao": the list of candidates over the exam.
  x_.Type("ctrl+space n i h a o");
  ExpectCandidateListAboveTheExam();
  x_.Type("space");
  EXPECT_TRUE(EssayIs("你好")) << Essay() << "\n" << Log();

  // Escape cancels a composition; then the next one is written alone.
  x_.Type("w o Escape");
  x_.Type("z h o n g space");
  EXPECT_TRUE(EssayIs("你好中")) << Essay();

  // Leaving exam mode keeps the page's focus too: Ctrl+Enter, then more Chinese at once.
  x_.Type("ctrl+Return");
  ASSERT_TRUE(WaitFor(
      [&] {
        const std::string frame = FrameOf("^Demo exam demo-1$");
        return !frame.empty() && frame != "0, 0, 0, 0";
      },
      10s));
  x_.Type("n i h a o space");
  EXPECT_TRUE(EssayIs("你好中你好")) << Essay();

  // Escape outside a composition never reached the page.
  EXPECT_FALSE(Reported("\"Escape\"")) << Reports();
}

TEST_F(Writing, IbusSwitchesToPinyinWithItsTriggerInExamMode) {
  ASSERT_NO_FATAL_FAILURE(StartIbus());
  ASSERT_NO_FATAL_FAILURE(WriteInExamMode());
  // ibus takes Super+Space with a grab of its own, which the exam's grab overrides.
  x_.Type("super+space");
  ASSERT_TRUE(WaitFor([&] { return IbusEngine() == "libpinyin"; }, 10s)) << IbusEngine();
  x_.Type("n i h a o");
  ExpectCandidateListAboveTheExam();
  x_.Type("space");
  // No blank from Super+Space before the text.
  EXPECT_TRUE(EssayIs("你好")) << Essay() << "\n" << Log();
  EXPECT_FALSE(Reported("\"Meta\"")) << "the Windows key reached the page: " << Reports();
}

TEST_F(Writing, AGermanLayoutTypesDeadKeysAndAltGrAndIsLoggedAsTyped) {
  ASSERT_NO_FATAL_FAILURE(WriteInExamMode());

  // The layout changes while exam mode is on.
  OnDisplay({"setxkbmap", "de"});
  x_.Type("dead_circumflex e ISO_Level3_Shift+q");
  EXPECT_TRUE(EssayIs("ê@")) << Essay();
  // The German Z is the key where the US layout has Y: logged as the Z it types.
  x_.Type("z");
  EXPECT_TRUE(EssayIs("ê@z")) << Essay();
  EXPECT_TRUE(LogHas("pressed vk:90, flag: 0")) << Log();
  EXPECT_FALSE(LogHas("pressed vk:89,")) << Log();
}

}  // namespace
}  // namespace quorvex::e2e
