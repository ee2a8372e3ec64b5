// Files moved into place as a download lands: on one file system and across two.
#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "tests/support/scratch_dir.h"

namespace quorvex::platform {
namespace {

std::string Read(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(MoveFileReplacing, TheTargetIsReplacedWholeOnOneFileSystemAndAcrossTwo) {
  testing::ScratchDir here;
  // /dev/shm is a file system of its own wherever the tests run.
  const std::string other = NewTempFolder("/dev/shm/", "quorvex-test-");
  ASSERT_FALSE(other.empty());
  for (const std::string& from_dir : {here.path(), other}) {
    const std::string from = from_dir + "arrived.txt", to = here.path() + "answer.txt";
    std::ofstream(from) << "the download";
    std::ofstream(to) << "what was there";
    ASSERT_TRUE(MoveFileReplacing(from, to)) << from_dir;
    EXPECT_EQ(Read(to), "the download");
    EXPECT_FALSE(std::filesystem::exists(from));
    struct stat st {};
    ASSERT_EQ(stat(to.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0044, 0044u) << "readable as any saved file";
  }
  // Nothing half written is left beside the target.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(here.path()),
                          std::filesystem::directory_iterator()),
            1);

  // A folder that is not there: the file stays where it was.
  const std::string from = other + "kept.txt";
  std::ofstream(from) << "kept";
  EXPECT_FALSE(MoveFileReplacing(from, here.path() + "gone/answer.txt"));
  EXPECT_EQ(Read(from), "kept");
  RemoveTree(other);
  EXPECT_FALSE(std::filesystem::exists(other));
}

}  // namespace
}  // namespace quorvex::platform
