// The file system as the log uses it, and the checks' questions about files.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/files.h"

namespace quorvex::platform {
namespace {

[[noreturn]] void ThrowErrno(const std::string& what) {
  throw std::system_error(errno, std::generic_category(), what);
}

class TPosixFile final : public IWritableFile {
 public:
  explicit TPosixFile(int fd, std::string path) : FFd(fd), FPath(std::move(path)) {}
  ~TPosixFile() override { close(FFd); }

  void Append(std::string_view data) override {
    // O_APPEND and one write per line: whole lines even when another process appends too.
    while (!data.empty()) {
      ssize_t n = write(FFd, data.data(), data.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        ThrowErrno("write " + FPath);
      }
      data.remove_prefix(static_cast<size_t>(n));
    }
  }

  uint64_t Size() const override {
    struct stat st {};
    if (fstat(FFd, &st) != 0) ThrowErrno("stat " + FPath);
    return static_cast<uint64_t>(st.st_size);
  }

 private:
  int FFd;
  std::string FPath;
};

class TPosixFileSystem final : public IFileSystem {
 public:
  std::unique_ptr<IWritableFile> OpenAppend(const std::string& path) override {
    int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) ThrowErrno("open " + path);
    return std::make_unique<TPosixFile>(fd, path);
  }

  bool Exists(const std::string& path) override { return access(path.c_str(), F_OK) == 0; }

  void Remove(const std::string& path) override {
    if (unlink(path.c_str()) != 0) ThrowErrno("delete " + path);
  }

  void Rename(const std::string& from, const std::string& to) override {
    if (rename(from.c_str(), to.c_str()) != 0) ThrowErrno("rename " + from);
  }

  void CreateDirectories(const std::string& path) override {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (ec) throw std::system_error(ec, "create " + path);
  }
};

}  // namespace

std::string NewTempFileName(const std::string& dir, const std::string& prefix) {
  std::string path = dir + prefix + "XXXXXX.tmp";
  // mkstemps: created with O_EXCL and mode 0600, so the name is ours alone.
  const int fd = mkstemps(path.data(), 4);
  if (fd < 0) return {};
  close(fd);
  return path;
}

std::string NewTempFolder(const std::string& dir, const std::string& prefix) {
  std::string path = dir + prefix + "XXXXXX";
  if (!mkdtemp(path.data())) return {};
  return path + "/";
}

void RemoveTree(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

bool MoveFileReplacing(const std::string& from, const std::string& to) {
  if (rename(from.c_str(), to.c_str()) == 0) return true;
  if (errno != EXDEV) return false;
  const std::filesystem::path target(to);
  std::string part = (target.parent_path() / ".quorvex-part-XXXXXX").string();
  const int out = mkostemp(part.data(), O_CLOEXEC);
  if (out < 0) return false;
  const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  bool copied = in >= 0;
  char buffer[1 << 16];
  while (copied) {
    const ssize_t n = read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      copied = n == 0;
      break;
    }
    for (ssize_t done = 0; copied && done < n;) {
      const ssize_t w = write(out, buffer + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR) continue;
      copied = w > 0;
      done += w > 0 ? w : 0;
    }
  }
  if (in >= 0) close(in);
  // Readable as any saved file, and on disk before it takes the target's place.
  copied = copied && fchmod(out, 0644) == 0 && fsync(out) == 0;
  copied = close(out) == 0 && copied;
  if (!copied || rename(part.c_str(), to.c_str()) != 0) {
    unlink(part.c_str());
    return false;
  }
  unlink(from.c_str());
  return true;
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

IFileSystem& LocalFileSystem() {
  // Never destroyed: a thread that logs for the first time while the process exits builds the
  // log's file sink then, and the exit would destroy this before the sink is done with it.
  static auto* fs = new TPosixFileSystem;
  return *fs;
}

}  // namespace quorvex::platform
