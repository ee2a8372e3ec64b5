/*
 * Tests the Linux side of the platform layer against real folders, processes and an Xvfb display.
 * Several functions take the environment's value, a base folder and a uid as parameters, so the
 * choice of temp and lock folder can be checked without changing $TMPDIR. The PrivateFolder
 * fixture works in a scratch folder that each test fills with folders of set modes and owners.
 * Some cases chown to uid + 1 and so need root. TEnvironment saves and restores variables for the
 * documents-folder cases, which read $HOME and $XDG_CONFIG_HOME.
 */
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop.h"
#include "platform/files.h"
#include "platform/linux/paths.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "tests/e2e/e2e_support.h"
#include "tests/support/scratch_dir.h"

// Last: its macros (None, Bool, Status) would break the headers above.
#include <X11/Xlib.h>

namespace quorvex::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

class PrivateFolder : public ::testing::Test {
 protected:
  mode_t ModeOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(lstat(p.c_str(), &st), 0);
    return st.st_mode & 0777;
  }

  quorvex::testing::ScratchDir scratch_{"qvx-platform"};
  // When path() ends in a slash, parent_path drops only that slash, so root_ names the scratch
  // folder itself.
  const fs::path root_ = fs::path(scratch_.path()).parent_path();
};

TEST_F(PrivateFolder, TempDirIsTmpdirOrAPrivateFolderOfTheUser) {
  fs::create_directory(root_ / "mine");
  // The given folder is used in canonical form, with ".." resolved and one trailing slash.
  EXPECT_EQ(TempDirFrom((root_ / "mine/../mine").c_str(), root_, getuid()),
            (root_ / "mine").string() + "/");

  const uid_t uid = getuid();
  const fs::path own = root_ / ("quorvex-" + std::to_string(uid));
  // With no $TMPDIR the answer is a folder named quorvex-<uid> under the base, created with mode
  // 0700.
  EXPECT_EQ(TempDirFrom(nullptr, root_, uid), own.string() + "/");
  EXPECT_EQ(ModeOf(own), 0700u);

  // A folder left world-writable is made private again.
  fs::permissions(own, fs::perms::all);
  // An empty $TMPDIR counts as unset, and the existing folder has its mode set back to 0700.
  EXPECT_EQ(TempDirFrom("", root_, uid), own.string() + "/");
  EXPECT_EQ(ModeOf(own), 0700u);
}

TEST_F(PrivateFolder, ASharedOrForeignTmpdirOnlyHoldsOurPrivateFolder) {
  const uid_t uid = getuid();
  const auto private_in = [&](const fs::path& dir) {
    return (dir / ("quorvex-" + std::to_string(uid))).string() + "/";
  };
  fs::create_directory(root_ / "shared");
  fs::permissions(root_ / "shared", fs::perms::all | fs::perms::sticky_bit);
  fs::create_directory(root_ / "group");
  fs::permissions(root_ / "group", fs::perms::group_write, fs::perm_options::add);
  fs::create_directory(root_ / "foreign");
  ASSERT_EQ(chown((root_ / "foreign").c_str(), uid + 1, getgid()), 0) << "tests run as root";
  std::ofstream(root_ / "file") << "x";
  fs::create_directory(root_ / "base");
  // Usable folders that are sticky and world-writable, group-writable or owned by another user are
  // not used directly: our private folder is made inside them. A file or a missing path falls back
  // to the base instead.
  const std::pair<fs::path, std::string> cases[] = {
      {root_ / "shared", private_in(root_ / "shared")},
      {root_ / "group", private_in(root_ / "group")},
      {root_ / "foreign", private_in(root_ / "foreign")},
      {root_ / "file", private_in(root_ / "base")},
      {root_ / "missing", private_in(root_ / "base")},
  };
  for (const auto& [tmpdir, expected] : cases) {
    EXPECT_EQ(TempDirFrom(tmpdir.c_str(), root_ / "base", uid), expected) << tmpdir;
    EXPECT_EQ(ModeOf(expected), 0700u) << tmpdir;
  }
}

TEST_F(PrivateFolder, TheInstanceLockIsTheUsersWhateverTmpdirSays) {
  const uid_t uid = getuid();
  fs::create_directory(root_ / "run");
  fs::permissions(root_ / "run", fs::perms::owner_all);
  fs::create_directory(root_ / "open");
  fs::permissions(root_ / "open", fs::perms::all);
  const std::string private_dir = (root_ / ("quorvex-" + std::to_string(uid))).string() + "/";
  // Unlike TempDirFrom, an unsafe folder here falls back to the private folder under the base, not
  // to one inside that folder. Only an owner-only folder is taken as it is.
  EXPECT_EQ(LockDirFrom((root_ / "run").c_str(), root_, uid), (root_ / "run").string() + "/");
  EXPECT_EQ(LockDirFrom((root_ / "open").c_str(), root_, uid), private_dir);
  EXPECT_EQ(LockDirFrom(nullptr, root_, uid), private_dir);
  EXPECT_EQ(LockDirFrom("", root_, uid), private_dir);
}

TEST_F(PrivateFolder, RefusesAFolderThatIsALinkOrSomebodyElses) {
  const uid_t uid = getuid();
  const fs::path name = root_ / ("quorvex-" + std::to_string(uid));
  fs::create_directory(root_ / "elsewhere");
  // A symbolic link takes the private folder's name, so PrivateDirUnder refuses it and TempDirFrom
  // makes a fresh 0700 folder named "<name>-…" instead.
  fs::create_directory_symlink(root_ / "elsewhere", name);

  std::string error;
  EXPECT_EQ(PrivateDirUnder(root_, uid, &error), std::nullopt);
  EXPECT_NE(error.find("not a directory of its own"), std::string::npos);
  std::string fallback = TempDirFrom(nullptr, root_, uid);
  EXPECT_NE(fallback, name.string() + "/");
  EXPECT_NE(fallback, (root_ / "elsewhere").string() + "/");
  EXPECT_TRUE(fallback.starts_with(name.string() + "-"));
  EXPECT_EQ(ModeOf(fallback), 0700u);

  // As another user the same folder belongs to somebody else.
  fs::remove(name);
  fs::create_directory(name);
  // The folder belongs to uid, so it is refused when asked as uid + 1. After the chown below it is
  // refused for uid, with an error that names another user.
  EXPECT_EQ(PrivateDirUnder(root_, uid + 1, &error), std::nullopt);
  ASSERT_EQ(chown(name.c_str(), uid + 1, getgid()), 0) << "tests run as root";
  EXPECT_EQ(PrivateDirUnder(root_, uid, &error), std::nullopt);
  EXPECT_NE(error.find("another user"), std::string::npos);
}

TEST_F(PrivateFolder, LocaleNames) {
  const std::pair<const char*, const char*> cases[] = {
      {"zh_CN.UTF-8", "zh-CN"}, {"zh_TW.UTF-8", "zh-TW"}, {"en_US", "en-US"},
      {"de_DE@euro", "de-DE"},  {"C.UTF-8", ""},          {"POSIX", ""},
  };
  // The language and territory are joined by a hyphen, the codeset and "@" modifier are dropped,
  // and C or POSIX gives an empty name.
  for (const auto& [posix, name] : cases) EXPECT_EQ(LocaleNameFromPosix(posix), name) << posix;

  // The file's quoted LANG value is used. Comment lines and the LANGUAGE line do not change the
  // result.
  std::ofstream(root_ / "locale") << "# system locale\nLANG=\"zh_CN.UTF-8\"\nLANGUAGE=zh\n";
  EXPECT_EQ(SystemLocaleFromFile(root_ / "locale"), "zh-CN");
  EXPECT_EQ(SystemLocaleFromFile(root_ / "missing"), "");

  // An empty LC_ALL is skipped, and LC_MESSAGES comes before LANG; once it is unset, LANG decides.
  setenv("LC_ALL", "", 1);
  setenv("LC_MESSAGES", "zh_CN.UTF-8", 1);
  setenv("LANG", "en_US.UTF-8", 1);
  EXPECT_EQ(UserLocaleName(), "zh-CN");
  unsetenv("LC_MESSAGES");
  EXPECT_EQ(UserLocaleName(), "en-US");
}

TEST_F(PrivateFolder, SingleInstanceLockIsHeldUntilTheProcessEnds) {
  // A runtime folder of this test's own, as the lock lives there whatever $TMPDIR says.
  fs::create_directory(root_ / "run");
  fs::permissions(root_ / "run", fs::perms::owner_all);
  setenv("XDG_RUNTIME_DIR", (root_ / "run").c_str(), 1);
  // The child writes to "ready" once it has tried for the lock. It then blocks reading "release"
  // until the parent has checked that the lock is held.
  int ready[2], release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    char c = AcquireSingleInstanceLock("qvx-test") == TInstanceLock::ilAcquired ? 'y' : 'n';
    (void)!write(ready[1], &c, 1);
    if (c == 'y') (void)!read(release[0], &c, 1);
    // _exit skips atexit handlers and static destructors, so the forked child never runs the test
    // framework's end-of-program work.
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  EXPECT_EQ(AcquireSingleInstanceLock("qvx-test"), TInstanceLock::ilAlreadyHeld);
  (void)!write(release[1], "x", 1);
  int status = 0;
  waitpid(child, &status, 0);
  // Once the child is gone the lock is free. A second attempt in the same process then counts as
  // held, and the lock file is created owner-only.
  EXPECT_EQ(AcquireSingleInstanceLock("qvx-test"), TInstanceLock::ilAcquired);
  EXPECT_EQ(AcquireSingleInstanceLock("qvx-test"), TInstanceLock::ilAlreadyHeld);
  EXPECT_EQ(ModeOf(root_ / "run/qvx-test.lock"), 0600u);
  unsetenv("XDG_RUNTIME_DIR");
}

TEST_F(PrivateFolder, FilesAreAppendedOwnerOnlyAndErrorsRaise) {
  IFileSystem& files = LocalFileSystem();
  const std::string path = root_ / "sub/dir/a.log";
  files.CreateDirectories(root_ / "sub/dir");
  {
    auto f = files.OpenAppend(path);
    f->Append("one\r\n");
    // "one\r\n" is five bytes, and the line end is written as given. The reopened file is appended
    // to, not truncated.
    EXPECT_EQ(f->Size(), 5u);
  }
  files.OpenAppend(path)->Append("two\r\n");
  EXPECT_EQ(ModeOf(path), 0600u);
  std::ifstream in(path, std::ios::binary);
  std::string content((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(content, "one\r\ntwo\r\n");

  files.Rename(path, root_ / "b.log");
  EXPECT_FALSE(files.Exists(path));
  EXPECT_TRUE(files.Exists(root_ / "b.log"));
  // Renaming or removing a path that is no longer there, and opening in a missing folder, throw
  // std::system_error instead of failing quietly.
  EXPECT_THROW(files.Rename(path, root_ / "c.log"), std::system_error);
  EXPECT_THROW(files.Remove(path), std::system_error);
  EXPECT_THROW(files.OpenAppend(root_ / "none/x.log"), std::system_error);
}

// Sets environment variables for one scope and puts back what they were.
class TEnvironment {
 public:
  // Restores each variable to the value it had before its first Set; one that was unset then is
  // unset again.
  ~TEnvironment() {
    for (const auto& [name, value] : FSaved) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }
  void Set(const std::string& name, const char* value) {
    // Only the first Set of a name saves the old value, so several Sets still restore the value
    // from before the first.
    if (!FSaved.contains(name)) {
      const char* old = std::getenv(name.c_str());
      FSaved[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    // A null value unsets the variable.
    if (value) {
      ::setenv(name.c_str(), value, 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> FSaved;
};

TEST(Platform, TheDocumentsFolderIsTheDesktopsOrTheHomeFolder) {
  const struct {
    std::string user_dirs;
    std::optional<std::string> documents;
  } cases[] = {
      {"XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\n", "/home/ann/Documents/"},
      {"# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/文档\"\n",
       "/home/ann/文档/"},
      {"XDG_DOCUMENTS_DIR=\"/srv/papers\"", "/srv/papers/"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/\"\n", "/home/ann/"},
      {"XDG_DOCUMENTS_DIR=\"relative\"\n", std::nullopt},
      {"", std::nullopt},
      {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", std::nullopt},
      // Another variable that begins with HOME names no folder under the home folder.
      {"XDG_DOCUMENTS_DIR=\"$HOMEWORK/papers\"\n", std::nullopt},
      {"XDG_DOCUMENTS_DIR=\"$HOME/Documents\"\r\n", "/home/ann/Documents/"},
      {"XDG_DOCUMENTS_DIR=\"/srv/\\\"q\\\" \\$x\" # quoted for the shell\n", "/srv/\"q\" $x/"},
      // A later line wins, as when the shell reads the file; an unusable one does not count.
      {"XDG_DOCUMENTS_DIR=\"$HOME/Old\"\nXDG_DOCUMENTS_DIR=\"$HOME/New\"\nXDG_DOCUMENTS_DIR=x\n",
       "/home/ann/New/"},
      {"XDG_DOCUMENTS_DIR=\"/srv/a\0b\"\n"s, std::nullopt},
  };
  for (const auto& c : cases) {
    // NamedDocumentsDirFrom expands $HOME only as a whole name and handles shell quoting and
    // escapes. It lets the last usable line win, and gives no answer for a relative path or an
    // embedded NUL. DocumentsDirFrom falls back to the home folder with a slash.
    EXPECT_EQ(platform::NamedDocumentsDirFrom(c.user_dirs, "/home/ann"), c.documents)
        << c.user_dirs;
    EXPECT_EQ(platform::DocumentsDirFrom(c.user_dirs, "/home/ann"),
              c.documents.value_or("/home/ann/"))
        << c.user_dirs;
  }
  // With "/" as home the slash is not doubled.
  EXPECT_EQ(platform::DocumentsDirFrom("XDG_DOCUMENTS_DIR=\"$HOME/Documents\"", "/"),
            "/Documents/");
}

TEST(Platform, TheDocumentsFolderOnDiskIsTheNamedOneElseDocumentsElseHome) {
  const char* const kPapers = "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n";
  const struct {
    const char* user_dirs;  // nullptr: no user-dirs.dirs
    bool default_config;    // in ~/.config, XDG_CONFIG_HOME unset
    std::vector<std::string> folders;
    std::vector<std::pair<std::string, std::string>> links;  // name, target
    std::string documents;                                   // under the home folder
  } cases[] = {
      {nullptr, false, {}, {}, ""},
      {nullptr, true, {"Documents"}, {}, "Documents/"},
      {"XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n", false, {"Desktop", "Documents"}, {}, "Documents/"},
      {kPapers, false, {}, {}, ""},
      {kPapers, true, {"Papers"}, {}, "Papers/"},
      {kPapers, false, {"Papers", "Documents"}, {}, "Papers/"},
      // The named folder is gone: the desktop's default name is the better guess.
      {kPapers, true, {"Documents"}, {}, "Documents/"},
      {kPapers, false, {"Documents"}, {{"Papers", "gone"}}, "Documents/"},
      // Home chosen as the documents folder stays chosen.
      {"XDG_DOCUMENTS_DIR=\"$HOME/\"\n", false, {"Documents"}, {}, ""},
      // Canonical: the folder a link leads to.
      {nullptr, false, {"real"}, {{"Documents", "real"}}, "real/"},
      {kPapers, false, {"real"}, {{"Papers", "real"}}, "real/"},
      // A file of the name is no folder.
      {nullptr, false, {}, {{"Documents", "file"}}, ""},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(index++);
    testing::ScratchDir scratch;
    fs::create_directories(scratch.path() + "home");
    const std::string home = fs::canonical(scratch.path() + "home").string() + "/";
    // Either the default ~/.config with XDG_CONFIG_HOME unset, or a separate folder that
    // XDG_CONFIG_HOME points to.
    const std::string config = c.default_config ? home + ".config" : scratch.path() + "config";
    fs::create_directories(config);
    if (c.user_dirs) std::ofstream(config + "/user-dirs.dirs") << c.user_dirs;
    for (const std::string& folder : c.folders) fs::create_directories(home + folder);
    // This file is always there, so a link to "file" leads to something that is not a folder.
    std::ofstream(home + "file") << "not a folder";
    for (const auto& [name, target] : c.links) fs::create_symlink(home + target, home + name);
    TEnvironment env;
    env.Set("HOME", home.c_str());
    env.Set("XDG_CONFIG_HOME", c.default_config ? nullptr : config.c_str());
    // An empty expected value means the home folder itself.
    EXPECT_EQ(platform::DocumentsDir(), home + c.documents);
  }
}

TEST(Platform, TheFoldersToPickFromAreRootHomeAndRemovableMedia) {
  const std::string mounts =
      "/dev/sda1 / ext4 rw 0 0\n"
      "proc /proc proc rw 0 0\n"
      "/dev/sdb1 /media/ann/USB\\040STICK vfat rw 0 0\n"
      "/dev/sdc1 /run/media/ann/disk ext4 rw 0 0\n"
      "/dev/sdd1 /mnt/exam ext4 rw 0 0\n"
      "tmpfs /run/user/1000 tmpfs rw 0 0\n"
      "/dev/sdb1 /media/ann/USB\\040STICK vfat rw 0 0\n"
      // Escapes of no byte, a NUL or a step back are not the kernel's: those lines are left out.
      "/dev/sde1 /media/ann/a\\000b vfat rw 0 0\n"
      "/dev/sde2 /media/ann/a\\400b vfat rw 0 0\n"
      "/dev/sde3 /media/ann/a\\777b vfat rw 0 0\n"
      "/dev/sde4 /media/ann/a\0b vfat rw 0 0\n"
      "/dev/sde5 /media/../etc ext4 rw 0 0\n"
      "/dev/sdf1 /media/ann/back\\134slash\\377 vfat rw 0 0\n"
      "/dev/sdf2 /mnt/a\\04 vfat rw 0 0\n"s;
  // Only /, the home folder and mounts under /media, /run/media and /mnt are kept, each once. \040
  // becomes a space, \134 a backslash and \377 the byte 0xFF. Lines whose escapes give no byte, a
  // NUL or a ".." step are dropped, and an incomplete \04 stays literal.
  EXPECT_EQ(
      platform::MountedFoldersFrom(mounts, "/home/ann"),
      (std::vector<std::string>{"/", "/home/ann/", "/media/ann/USB STICK/", "/run/media/ann/disk/",
                                "/mnt/exam/", "/media/ann/back\\slash\xff/", "/mnt/a\\04/"}));
  const auto here = platform::MountedFolders();
  ASSERT_GE(here.size(), 2u);
  // On the real system the root folder is listed first.
  EXPECT_EQ(here[0], "/");
}

TEST(Platform, Executable) {
  // The answers describe the running test binary, and the folder ends in a slash.
  EXPECT_EQ(ExecutableBaseName(), "platform_tests");
  EXPECT_TRUE(ExecutableDir().ends_with("/"));
  EXPECT_TRUE(fs::exists(ExecutableDir() + "platform_tests"));
}

// Xlib's default error handler ends the process on a protocol error, so a false result here shows
// the error was caught rather than fatal.
TEST(Platform, ACommandForAWindowThatIsGoneFailsWithoutEndingTheSender) {
  e2e::XServer x;
  setenv("DISPLAY", x.display().c_str(), 1);
  Display* d = XOpenDisplay(nullptr);
  ASSERT_NE(d, nullptr);
  Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 10, 10, 0, 0, 0);
  XSync(d, False);
  EXPECT_TRUE(SendCommandMessage(w, 0x040B));
  XDestroyWindow(d, w);
  XSync(d, False);
  // After the window is destroyed the same call gives false, and the test goes on running.
  EXPECT_FALSE(SendCommandMessage(w, 0x040B));
  XCloseDisplay(d);
}

}  // namespace
}  // namespace quorvex::platform
