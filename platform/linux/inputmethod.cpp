// ibus under exam mode: its switch keys from the desktop's settings, its engines switched
// through its own command.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

#include "common/text.h"
#include "platform/inputmethod.h"
#include "platform/process.h"

extern char** environ;

namespace quorvex::platform {

namespace {

void AppendUtf8(std::string& text, uint32_t code) {
  // GVariant's parser refuses these; a stand-in keeps the rest of the text.
  if (code == 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) code = 0xfffd;
  if (code < 0x80) {
    text += static_cast<char>(code);
  } else if (code < 0x800) {
    text += static_cast<char>(0xc0 | (code >> 6));
    text += static_cast<char>(0x80 | (code & 0x3f));
  } else if (code < 0x10000) {
    text += static_cast<char>(0xe0 | (code >> 12));
    text += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
    text += static_cast<char>(0x80 | (code & 0x3f));
  } else {
    text += static_cast<char>(0xf0 | (code >> 18));
    text += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
    text += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
    text += static_cast<char>(0x80 | (code & 0x3f));
  }
}

// The code point of exactly `digits` hex digits at the start of `text`.
std::optional<uint32_t> HexCode(std::string_view text, size_t digits) {
  if (text.size() < digits) return std::nullopt;
  uint32_t code = 0;
  for (char c : text.substr(0, digits)) {
    const int value = HexDigitValue(c);
    if (value < 0) return std::nullopt;
    code = code * 16 + static_cast<uint32_t>(value);
  }
  return code;
}

}  // namespace

std::vector<std::string> ParseStringList(std::string_view printed) {
  std::vector<std::string> texts;
  for (size_t at = 0; at < printed.size(); ++at) {
    const char quote = printed[at];
    if (quote != '\'' && quote != '"') continue;
    std::string text;
    for (++at; at < printed.size() && printed[at] != quote; ++at) {
      if (printed[at] != '\\' || at + 1 == printed.size()) {
        text += printed[at];
        continue;
      }
      // GVariant's escapes: control characters by letter, others as \uXXXX or \UXXXXXXXX, any
      // other character as itself.
      const char c = printed[++at];
      const size_t digits = c == 'u' ? 4 : c == 'U' ? 8 : 0;
      if (digits) {
        if (auto code = HexCode(printed.substr(at + 1), digits)) {
          AppendUtf8(text, *code);
          at += digits;
          continue;
        }
      }
      constexpr std::string_view kLetters = "abfnrtv", kControls = "\a\b\f\n\r\t\v";
      const size_t letter = kLetters.find(c);
      text += letter == std::string_view::npos ? c : kControls[letter];
    }
    // An unterminated text is no text.
    if (at < printed.size()) texts.push_back(std::move(text));
  }
  return texts;
}

std::vector<TSwitchKey> ParseSwitchKeys(
    const std::vector<std::string>& accelerators,
    const std::function<unsigned long(const std::string&)>& keysym_of) {
  std::vector<TSwitchKey> keys;
  for (const std::string& accelerator : accelerators) {
    TSwitchKey key;
    bool release = false;
    std::string_view rest = accelerator;
    while (!rest.empty() && rest.front() == '<') {
      const size_t close = rest.find('>');
      if (close == std::string_view::npos) break;
      std::string name(rest.substr(1, close - 1));
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      rest.remove_prefix(close + 1);
      if (name == "shift") {
        key.Shift = true;
      } else if (name == "control" || name == "ctrl" || name == "ctl" || name == "primary") {
        key.Control = true;
      } else if (name == "alt" || name == "mod1") {
        key.Alt = true;
      } else if (name == "super" || name == "mod4" || name == "meta" || name == "hyper") {
        key.Super = true;
      } else if (name == "release") {
        release = true;
      }
    }
    if (release || rest.empty()) continue;
    key.Keysym = keysym_of(std::string(rest));
    if (key.Keysym != 0) keys.push_back(key);
  }
  return keys;
}

bool IsSwitchKeyEvent(const TNativeKeyEvent& key, const TSwitchKey& switch_key) {
  return key.Keysym == switch_key.Keysym && key.ShiftDown == switch_key.Shift &&
         key.ControlDown == switch_key.Control && key.AltDown == switch_key.Alt &&
         key.SuperDown == switch_key.Super;
}

std::string NextEngine(const std::vector<std::string>& engines, const std::string& current) {
  if (engines.empty()) return {};
  const auto at = std::find(engines.begin(), engines.end(), current);
  if (at == engines.end() || at + 1 == engines.end()) return engines.front();
  return *(at + 1);
}

namespace {

// What a command prints on its standard output (at most 64 KiB); empty when it cannot start.
std::string Output(const std::vector<std::string>& argv) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int started = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string out;
  if (started == 0) {
    char buffer[4096];
    for (;;) {
      const ssize_t n = read(fds[0], buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      if (out.size() < 65536) out.append(buffer, static_cast<size_t>(n));
    }
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  close(fds[0]);
  return out;
}

unsigned long KeysymOf(const std::string& name) {
  KeySym lower = NoSymbol, upper = NoSymbol;
  XConvertCase(XStringToKeysym(name.c_str()), &lower, &upper);
  return lower;
}

class TInputMethod final : public IInputMethod {
 public:
  void Watch() override {
    // ibus, when the program talks to it (Qt's choice of input method follows QT_IM_MODULE),
    // takes its triggers with a passive grab on the root window; fcitx5 takes its keys from
    // the program and needs nothing here.
    const char* module = std::getenv("QT_IM_MODULE");
    if (!module || std::strcmp(module, "ibus") != 0) return;
    std::thread([this] {
      auto keys = ParseSwitchKeys(
          ParseStringList(
              Output({"gsettings", "get", "org.freedesktop.ibus.general.hotkey", "triggers"})),
          KeysymOf);
      std::lock_guard lock(FLock);
      FKeys = std::move(keys);
    }).detach();
  }

  bool IsSwitchKey(const TNativeKeyEvent& key) override {
    std::lock_guard lock(FLock);
    return std::any_of(FKeys.begin(), FKeys.end(),
                       [&](const TSwitchKey& k) { return IsSwitchKeyEvent(key, k); });
  }

  void SwitchEngine() override {
    std::thread([this] {
      // One switch at a time, so that two presses go two engines on.
      std::lock_guard lock(FSwitching);
      const auto engines = ParseStringList(
          Output({"gsettings", "get", "org.freedesktop.ibus.general", "preload-engines"}));
      std::string current = Output({"ibus", "engine"});
      while (!current.empty() && std::isspace(static_cast<unsigned char>(current.back()))) {
        current.pop_back();
      }
      const std::string next = NextEngine(engines, current);
      if (next.empty()) return;
      Output({"ibus", "engine", next});
      DebugOutput("input method engine: " + next);
    }).detach();
  }

 private:
  std::mutex FLock, FSwitching;
  std::vector<TSwitchKey> FKeys;
};

}  // namespace

IInputMethod& InputMethod() {
  // Lives until the process ends: its threads may outlast any owner.
  static auto* input_method = new TInputMethod;
  return *input_method;
}

}  // namespace quorvex::platform
