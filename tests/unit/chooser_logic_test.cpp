// The chooser's place and answers, and where a browser download goes.
#include "exam/chooserlogic.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>

namespace quorvex {
namespace {

// The place is half the free space on each axis, rounded half to even. It may go negative when the
// screen is smaller than the container. 1280 gives 340, so 1281 gives 340.5, which rounds down to
// 340, while 1283 gives 341.5, which rounds up to 342.
TEST(ChooserLogic, TheContainerIsCentredWithHalvesToEven) {
  EXPECT_EQ(ContainerPlace(1280, 1024), (TNwPlace{340, 287}));
  EXPECT_EQ(ContainerPlace(1281, 1025), (TNwPlace{340, 288}));  // 340.5 → 340, 287.5 → 288
  EXPECT_EQ(ContainerPlace(1283, 1027), (TNwPlace{342, 288}));  // 341.5 → 342, 288.5 → 288
  EXPECT_EQ(ContainerPlace(400, 300), (TNwPlace{-100, -75}));
}

// A trailing slash on the folder is not doubled, and an empty name gives an empty path rather than
// the folder.
TEST(ChooserLogic, TheCurrentPathJoinsFolderAndName) {
  EXPECT_EQ(CurrentPath("/home/ann/Documents", "a.txt"), "/home/ann/Documents/a.txt");
  EXPECT_EQ(CurrentPath("/home/ann/Documents/", "a.txt"), "/home/ann/Documents/a.txt");
  EXPECT_EQ(CurrentPath("/", "a.txt"), "/a.txt");
  EXPECT_EQ(CurrentPath("/home/ann/Documents/", ""), "");
}

// Only the part after the last '/' is kept, so '..' steps and absolute paths cannot leave the
// folder. An empty result, a trailing slash or '..' falls back to 'unamed file', and each NUL byte
// becomes '_'.
TEST(ChooserLogic, ADownloadLandsInTheDocumentsFolderUnderItsOwnName) {
  const struct {
    std::string suggested;
    const char* target;
  } cases[] = {
      {"sheet.pdf", "/docs/sheet.pdf"},       {"", "/docs/unamed file"},
      {"../../.bashrc", "/docs/.bashrc"},     {"/etc/passwd", "/docs/passwd"},
      {"folder/", "/docs/unamed file"},       {"..", "/docs/unamed file"},
      {"résumé 2.txt", "/docs/résumé 2.txt"}, {std::string("a\0b/c\0.pdf", 10), "/docs/c_.pdf"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DownloadTarget("/docs/", c.suggested), c.target) << c.suggested;
}

// The number goes before the last extension and counts up from 1 past every taken name. A name
// that only starts with a dot has no extension, so '.profile' becomes '.profile (1)'.
TEST(ChooserLogic, ANameInUseGetsTheFirstFreeNumber) {
  std::set<std::string> taken = {"sheet.pdf", "sheet (1).pdf", "notes", ".profile",
                                 "archive.tar.gz"};
  auto in_use = [&](const std::string& name) { return taken.contains(name); };
  EXPECT_EQ(UniqueName("new.pdf", in_use), "new.pdf");
  EXPECT_EQ(UniqueName("sheet.pdf", in_use), "sheet (2).pdf");
  EXPECT_EQ(UniqueName("notes", in_use), "notes (1)");
  EXPECT_EQ(UniqueName(".profile", in_use), ".profile (1)");
  EXPECT_EQ(UniqueName("archive.tar.gz", in_use), "archive.tar (1).gz");
}

// A chosen absolute file path wins as it stands, even over an existing file. With no choice, the
// name is cleaned as in DownloadTarget and made unique against full paths in the folder, which
// gains a trailing slash if it lacks one. No place comes back for an empty folder, a choice ending
// in '/', '.' or '..', a relative choice, or a NUL in either path.
TEST(ChooserLogic, ADownloadGoesWhereTheChooserSaysOrBesideWhatIsInItsFolder) {
  const std::set<std::string> existing = {"/docs/sheet.pdf", "/docs/sheet (1).pdf",
                                          "/docs/unamed file", "/docs/sub"};
  auto exists = [&](const std::string& path) { return existing.contains(path); };
  const struct {
    std::string suggested, chosen, folder;
    std::optional<TNwDownloadPlace> place;
  } cases[] = {
      {"sheet.pdf", "/home/ann/old.pdf", "/docs/", TNwDownloadPlace{"/home/ann/", "old.pdf"}},
      {"sheet.pdf", "/docs/sheet.pdf", "/docs/", TNwDownloadPlace{"/docs/", "sheet.pdf"}},
      {"sheet.pdf", "", "/docs/", TNwDownloadPlace{"/docs/", "sheet (2).pdf"}},
      {"sheet.pdf", "", "/docs", TNwDownloadPlace{"/docs/", "sheet (2).pdf"}},
      {"../../sub", "", "/docs/", TNwDownloadPlace{"/docs/", "sub (1)"}},
      {"", "", "/docs/", TNwDownloadPlace{"/docs/", "unamed file (1)"}},
      {"..", "", "/other/", TNwDownloadPlace{"/other/", "unamed file"}},
      // Nothing that names a file in a folder.
      {"a.pdf", "", "", std::nullopt},
      {"a.pdf", "/docs/", "/docs/", std::nullopt},
      {"a.pdf", "/docs/..", "/docs/", std::nullopt},
      {"a.pdf", "/docs/.", "/docs/", std::nullopt},
      {"a.pdf", "relative.pdf", "/docs/", std::nullopt},
      {"a.pdf", std::string("/docs/x\0/y.pdf", 14), "/docs/", std::nullopt},
      {"a.pdf", "", std::string("/docs\0/", 7), std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DownloadPlace(c.suggested, c.chosen, c.folder, exists), c.place)
        << c.suggested << " / " << c.chosen << " / " << c.folder;
  }
}

}  // namespace
}  // namespace quorvex
