// The URL scheme's handler as the desktop's own openers find and start it.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/linux/urlprotocol.h"
#include "platform/urlprotocol.h"
#include "tests/e2e/e2e_support.h"

namespace quorvex::platform {
namespace {

namespace fs = std::filesystem;
using e2e::Capture;
using quorvex::testing::ReadFile;
using quorvex::testing::WaitFor;
using namespace std::chrono_literals;
using namespace std::string_literals;

// Real launch links carry '?', '&', '=', '%' and ':'.
const char* const kLink = "tvqdx://invokedexam?eid=e%201&domain=exam.example:8080&token=ab=";

class UrlProtocol : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    fs::create_directories(home_);
    setenv("HOME", home_.c_str(), 1);
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_CONFIG_HOME");
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }

  // A stand-in for the program in `folder` that writes down how it was started, one line a
  // start: `tag`, the number of arguments and the first.
  std::string Handler(const std::string& folder, const std::string& tag) {
    fs::create_directories(folder);
    const std::string path = folder + "/quorvex";
    std::ofstream(path) << "#!/bin/sh\nprintf '%s %s\\n' " << tag << " \"$#:$1\" >> '" << record_
                        << "'\n";
    fs::permissions(path, fs::perms::owner_all);
    return path;
  }
  // Runs `argv` as a desktop without a desktop environment of its own would.
  std::string Desktop(const std::vector<std::string>& argv, const std::string& home) {
    return Capture(argv, {{"HOME", home},
                          {"XDG_DATA_HOME", ""},
                          {"XDG_CONFIG_HOME", ""},
                          {"XDG_CURRENT_DESKTOP", ""},
                          {"DISPLAY", ":97"}});
  }
  // Opens the link with `opener`.
  void Open(const std::vector<std::string>& opener, const std::string& home = {}) {
    std::vector<std::string> argv = opener;
    argv.push_back(kLink);
    Desktop(argv, home.empty() ? home_ : home);
  }
  bool Started(const std::string& tag, size_t times) {
    const std::string line = tag + " 1:" + kLink + "\n";
    return WaitFor(
        [&] {
          const std::string got = ReadFile(record_);
          size_t n = 0;
          for (size_t at = got.find(line); at != std::string::npos; at = got.find(line, at + 1))
            ++n;
          return n == times;
        },
        10s);
  }

  quorvex::testing::ScratchDir scratch_{"qvx-scheme"};
  const std::string home_ = scratch_.path() + "home";
  const std::string record_ = scratch_.path() + "started";
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(UrlProtocol, TheDesktopsOpenersStartTheProgramWithTheWholeLink) {
  // A plain folder and one whose name the shell-script opener would split.
  const std::pair<std::string, std::string> cases[] = {
      {"plain", scratch_.path() + "opt/quorvex"},
      {"blanks", scratch_.path() + "My Programs/Quorvex \"exam\" $HOME"}};
  for (const auto& [tag, folder] : cases) {
    SCOPED_TRACE(folder);
    ASSERT_TRUE(RegisterUrlProtocol("tvqdx", Handler(folder, tag), true));
    Open({"xdg-open"});
    EXPECT_TRUE(Started(tag, 1)) << ReadFile(record_);
    Open({"gio", "open"});
    EXPECT_TRUE(Started(tag, 2)) << ReadFile(record_);
  }
}

TEST_F(UrlProtocol, AgainOrFromANewPlaceReplacesOnlyItsOwnEntries) {
  const std::string mimeapps = home_ + "/.config/mimeapps.list";
  fs::create_directories(home_ + "/.config");
  const std::string others =
      "[Default Applications]\n"
      "text/html=firefox-esr.desktop\n"
      "x-scheme-handler/tvqdx=old-client.desktop\n"
      "x-scheme-handler/mailto=thunderbird.desktop\n"
      "\n"
      "[Added Associations]\n"
      "x-scheme-handler/tvqdx=old-client.desktop;\n";
  std::ofstream(mimeapps) << others;

  const std::string first = Handler(scratch_.path() + "first", "first");
  ASSERT_TRUE(RegisterUrlProtocol("tvqdx", first, true));
  const std::string entry =
      ReadFile(home_ + "/.local/share/applications/" + SchemeEntryName("tvqdx"));
  EXPECT_NE(entry.find("Exec=" + first + " %u\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("MimeType=x-scheme-handler/tvqdx;\n"), std::string::npos) << entry;
  const std::string expected =
      "[Default Applications]\n"
      "text/html=firefox-esr.desktop\n"
      "x-scheme-handler/tvqdx=tvqdxProtocol.desktop\n"
      "x-scheme-handler/mailto=thunderbird.desktop\n"
      "\n"
      "[Added Associations]\n"
      "x-scheme-handler/tvqdx=old-client.desktop;\n";
  EXPECT_EQ(ReadFile(mimeapps), expected);
  // Twice: the same files, and true again.
  ASSERT_TRUE(RegisterUrlProtocol("tvqdx", first, true));
  EXPECT_EQ(ReadFile(mimeapps), expected);
  EXPECT_EQ(ReadFile(home_ + "/.local/share/applications/tvqdxProtocol.desktop"), entry);

  // Moved: the links go to the new place.
  const std::string moved = scratch_.path() + "moved here";
  ASSERT_TRUE(RegisterUrlProtocol("tvqdx", Handler(moved, "moved"), true));
  Open({"xdg-open"});
  EXPECT_TRUE(Started("moved", 1)) << ReadFile(record_);
  EXPECT_EQ(ReadFile(record_).find("first "), std::string::npos);
}

TEST_F(UrlProtocol, AListWithoutOurSectionGetsOneAndTheEntryWithoutArgumentHasNoField) {
  const std::string ours = "[Default Applications]\nx-scheme-handler/tvqdx=tvqdxProtocol.desktop\n";
  const struct {
    const char* list;
    std::string merged;
  } cases[] = {
      {"[Added Associations]\ntext/plain=gedit.desktop;",
       "[Added Associations]\ntext/plain=gedit.desktop;\n\n" + ours},
      // `echo > mimeapps.list` once ended the install with an uncaught exception.
      {"\n", "\n" + ours},
      {"", ours},
  };
  fs::create_directories(home_ + "/.config");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list);
    std::ofstream(home_ + "/.config/mimeapps.list") << c.list;
    ASSERT_TRUE(RegisterUrlProtocol("tvqdx", "/opt/quorvex/quorvex", false));
    EXPECT_EQ(ReadFile(home_ + "/.config/mimeapps.list"), c.merged);
    EXPECT_NE(ReadFile(home_ + "/.local/share/applications/tvqdxProtocol.desktop")
                  .find("Exec=/opt/quorvex/quorvex\n"),
              std::string::npos);
  }
}

// Whatever the user's list holds, both readers of it (GLib's and xdg-mime's) find our entry
// as the default, and the user's other lines stay as they were.
TEST_F(UrlProtocol, AnyListEndsWithOurEntryAsTheOneDefault) {
  const struct {
    std::string list, merged;
    bool glib_reads;  // GLib refuses a list with a line that is neither group, key nor comment
  } cases[] = {
      {"\n\n\n", "\n\n\n[Default Applications]\nx-scheme-handler/tvqdx=tvqdxProtocol.desktop\n",
       true},
      {"[Default Applications]\ntext/html=firefox.desktop",
       "[Default Applications]\ntext/html=firefox.desktop\n"
       "x-scheme-handler/tvqdx=tvqdxProtocol.desktop\n",
       true},
      // GLib takes the last line, with blanks around '='.
      {"[Default Applications]\nx-scheme-handler/tvqdx=old.desktop\ntext/html = firefox.desktop\n"
       "  x-scheme-handler/tvqdx\t= other.desktop\n",
       "[Default Applications]\nx-scheme-handler/tvqdx=tvqdxProtocol.desktop\n"
       "text/html = firefox.desktop\n",
       true},
      {"[Added Associations]\r\ntext/plain=gedit.desktop;\r\n\r\n[Default Applications]\r\n"
       "text/html=firefox.desktop\r\nx-scheme-handler/tvqdx=other.desktop\r\n",
       "[Added Associations]\r\ntext/plain=gedit.desktop;\r\n\r\n[Default Applications]\r\n"
       "text/html=firefox.desktop\r\nx-scheme-handler/tvqdx=tvqdxProtocol.desktop\n",
       true},
      // GLib merges groups of the same name.
      {"[Default Applications]\ntext/html=firefox.desktop\n\n[Added Associations]\n"
       "text/plain=gedit.desktop;\n\n[Default Applications]\n"
       "x-scheme-handler/tvqdx=other.desktop\n",
       "[Default Applications]\ntext/html=firefox.desktop\n"
       "x-scheme-handler/tvqdx=tvqdxProtocol.desktop\n\n[Added Associations]\n"
       "text/plain=gedit.desktop;\n\n[Default Applications]\n",
       true},
      // A header with a blank before it is GLib's only.
      {" [Default Applications]\nx-scheme-handler/tvqdx=other.desktop\n",
       " [Default Applications]\n\n[Default Applications]\n"
       "x-scheme-handler/tvqdx=tvqdxProtocol.desktop\n",
       true},
      {"\x01\xff\xfe\0junk\n[Default Applications]\nx-scheme-handler/tvqdx=other.desktop\n"s,
       "\x01\xff\xfe\0junk\n[Default Applications]\nx-scheme-handler/tvqdx=tvqdxProtocol.desktop\n"s,
       false},
  };
  const std::string applications = home_ + "/.local/share/applications/";
  fs::create_directories(home_ + "/.config");
  fs::create_directories(applications);
  for (const char* other : {"old.desktop", "other.desktop"}) {
    std::ofstream(applications + other) << "[Desktop Entry]\nType=Application\nName=Other\n"
                                           "Exec=true %u\n";
  }
  // GLib passes over an entry whose program is not there.
  const std::string program = Handler(scratch_.path() + "opt", "list");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list);
    std::ofstream(home_ + "/.config/mimeapps.list", std::ios::binary) << c.list;
    ASSERT_TRUE(RegisterUrlProtocol("tvqdx", program, true));
    EXPECT_EQ(ReadFile(home_ + "/.config/mimeapps.list"), c.merged);
    EXPECT_EQ(Desktop({"xdg-mime", "query", "default", "x-scheme-handler/tvqdx"}, home_),
              "tvqdxProtocol.desktop\n");
    if (c.glib_reads) {
      const std::string gio = Desktop({"gio", "mime", "x-scheme-handler/tvqdx"}, home_);
      EXPECT_EQ(gio.substr(0, gio.find('\n')).ends_with(": tvqdxProtocol.desktop"), true) << gio;
    }
  }
}

TEST(UrlProtocolEntry, ExecNamesAnyPathOnItsOwnLine) {
  const struct {
    std::string path, exec;
  } cases[] = {
      {"/opt/quorvex/quorvex", "/opt/quorvex/quorvex %u"},
      {"/opt/文档/quorvex", "/opt/文档/quorvex %u"},
      {"/opt/My Programs/quorvex", "\"/opt/My Programs/quorvex\" %u"},
      // A line break or carriage return once began a line of its own in the entry.
      {"/opt/a\nType=Link\r/quorvex", "\"/opt/a\\nType=Link\\r/quorvex\" %u"},
      {"/opt/tab\there", "\"/opt/tab\\there\" %u"},
      {"/opt/\"q\" $HOME `x` \\b 100%",
       "\"/opt/\\\\\"q\\\\\" \\\\$HOME \\\\`x\\\\` \\\\\\\\b 100%%\" %u"},
      // Not UTF-8: GLib would drop the line.
      {"/opt/\xff/quorvex", "\"/opt/\xff/quorvex\" %u"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(SchemeEntryText("tvqdx", c.path, true),
              "[Desktop Entry]\nType=Application\nName=tvqdxProtocol\nExec=" + c.exec +
                  "\nMimeType=x-scheme-handler/tvqdx;\nNoDisplay=true\nTerminal=false\n");
  }
}

// A home whose path no plain link can live in: the entry names the program itself, quoted and
// escaped, and GLib's opener still starts it.
TEST_F(UrlProtocol, AnEntryForAPathWithALineBreakStartsTheProgram) {
  const std::string home = scratch_.path() + "home\nType=Link";
  fs::create_directories(home);
  setenv("HOME", home.c_str(), 1);
  // No '%': GLib looks for the program under the entry's "%%" as it stands.
  const std::string handler = Handler(scratch_.path() + "My \"Programs\"\n$HOME `x` \\", "odd");
  ASSERT_TRUE(RegisterUrlProtocol("tvqdx", handler, true));
  const std::string entry =
      ReadFile(home + "/.local/share/applications/" + SchemeEntryName("tvqdx"));
  EXPECT_EQ(std::count(entry.begin(), entry.end(), '\n'), 7) << entry;
  Open({"gio", "open"}, home);
  EXPECT_TRUE(Started("odd", 1)) << ReadFile(record_) << entry;
}

TEST_F(UrlProtocol, AFolderThatCannotBeWrittenAnswersFalse) {
  // Root may write anywhere, so the folders are made impossible rather than forbidden.
  const std::string file = scratch_.path() + "a-file";
  std::ofstream(file) << "x";
  setenv("XDG_DATA_HOME", (file + "/data").c_str(), 1);
  EXPECT_FALSE(RegisterUrlProtocol("tvqdx", "/opt/quorvex/quorvex", true));
  unsetenv("XDG_DATA_HOME");
  setenv("XDG_CONFIG_HOME", (file + "/config").c_str(), 1);
  EXPECT_FALSE(RegisterUrlProtocol("tvqdx", "/opt/quorvex/quorvex", true));
  // A list that is a folder cannot be replaced.
  setenv("XDG_CONFIG_HOME", (scratch_.path() + "config").c_str(), 1);
  fs::create_directories(scratch_.path() + "config/mimeapps.list/inner");
  EXPECT_FALSE(RegisterUrlProtocol("tvqdx", "/opt/quorvex/quorvex", true));
}

}  // namespace
}  // namespace quorvex::platform
