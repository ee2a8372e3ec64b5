/*
 * Starts and watches the child processes of end-to-end tests: each Process sends its output to a
 * pair of files and keeps its exit status once reaped, while the free functions read /proc to map
 * a browser's process tree and run short commands for their output. XServer starts Xvfb on a
 * display that Xvfb picks itself, can add openbox, and drives windows, keys and the pointer
 * through xdotool calls made with Capture, each against its own display.
 */
#include "tests/e2e/e2e_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace quorvex::e2e {

namespace {

// Returns the test's own environment with `env` laid over it, sorted by name; an empty value
// removes the variable, so {"XDG_CONFIG_HOME", ""} hides the caller's setting from the child.
std::vector<std::string> MergedEnvironment(const std::map<std::string, std::string>& env) {
  std::map<std::string, std::string> all;
  for (char** e = environ; *e; ++e) {
    std::string kv = *e;
    size_t eq = kv.find('=');
    if (eq != std::string::npos) all[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  for (const auto& [k, v] : env) {
    if (v.empty()) {
      all.erase(k);
    } else {
      all[k] = v;
    }
  }
  std::vector<std::string> out;
  for (const auto& [k, v] : all) out.push_back(k + "=" + v);
  return out;
}

// Starts `argv` with stdin on /dev/null and stdout and stderr in the files `out` and `err`,
// truncated and private to the user; throws when it cannot be started.
pid_t Spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
            const std::string& out, const std::string& err) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<std::string> merged = MergedEnvironment(env);
  std::vector<char*> envp;
  // envp points into `merged`, which has to live until posix_spawnp has returned.
  for (auto& e : merged) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start " + argv[0]);
  return pid;
}

}  // namespace

Process::Process(const std::vector<std::string>& argv,
                 const std::map<std::string, std::string>& env, const std::string& output_dir) {
  // The running number keeps the output files of processes started in one test binary apart:
  // proc1.out, proc1.err, proc2.out and so on.
  static int counter = 0;
  std::string stem = output_dir + "proc" + std::to_string(++counter);
  out_ = stem + ".out";
  err_ = stem + ".err";
  pid_ = Spawn(argv, env, out_, err_);
}

Process::~Process() {
  // A child still running at destruction is killed and reaped, so no test leaves processes or
  // zombies behind.
  if (Running()) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

bool Process::Running() {
  // Once reaped, a pid cannot be waited for again, so the status found the first time is kept and
  // answered from then on.
  if (status_) return false;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    status_ = status;
    return false;
  }
  return true;
}

std::optional<int> Process::WaitExit(std::chrono::milliseconds deadline) {
  // Polls until the child is reaped or the deadline passes; a child still running gives nullopt.
  WaitFor([&] { return !Running(); }, deadline);
  return status_;
}

namespace {

// Parent and state of a live process; nullopt once it has gone (or is only a zombie).
std::optional<pid_t> ParentOf(pid_t pid) {
  const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  // The command name in parentheses may itself hold blanks or ')', so the last ')' is used; state
  // and parent pid follow it after one blank, as in "42 (a) b) S 7 ...".
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream rest(stat.substr(close + 2));
  char state = 0;
  pid_t ppid = 0;
  rest >> state >> ppid;
  if (!rest || state == 'Z') return std::nullopt;
  return ppid;
}

std::string CommandLine(pid_t pid) {
  std::string cmdline = ReadFile("/proc/" + std::to_string(pid) + "/cmdline");
  // Arguments are kept NUL-separated in /proc; joining them with blanks lets the regular
  // expressions below search them.
  std::replace(cmdline.begin(), cmdline.end(), '\0', ' ');
  return cmdline;
}

}  // namespace

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  // The search resumes one character after each match, so overlapping matches count: "aa" occurs
  // twice in "aaa".
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

bool Alive(pid_t pid) {
  return ParentOf(pid).has_value();
}

std::vector<pid_t> ProcessTree(pid_t root) {
  std::map<pid_t, pid_t> parent;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    // Only the numeric entries of /proc are processes.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = std::stoi(name);
    if (std::optional<pid_t> ppid = ParentOf(pid)) parent[pid] = *ppid;
  }
  std::vector<pid_t> tree;
  for (const auto& [pid, ppid] : parent) {
    pid_t p = pid;
    while (p > 1 && p != root) p = parent.count(p) ? parent[p] : 0;
    if (p == root) tree.push_back(pid);
  }
  return tree;
}

std::string ProcessKind(pid_t pid, pid_t root) {
  if (pid == root) return "browser";
  const std::string cmdline = CommandLine(pid);
  std::smatch m;
  if (!std::regex_search(cmdline, m, std::regex(R"(--type=([a-z-]+))"))) return "other";
  const pid_t parent = ParentOf(pid).value_or(root);
  // A child forked by a zygote keeps the zygote's --type=zygote; only the zygote started by the
  // root has the root as parent.
  if (m[1] == "zygote" && parent != root) {
    return CommandLine(parent).find("--no-zygote-sandbox") == std::string::npos ? "renderer"
                                                                                : "utility";
  }
  return m[1] == "gpu-process" ? "gpu" : m[1].str();
}

std::string Capture(const std::vector<std::string>& argv,
                    const std::map<std::string, std::string>& env) {
  // `dir` is declared before `p`, so the process is killed and reaped before its output folder is
  // removed.
  ScratchDir dir;
  Process p(argv, env, dir.path());
  // After 30 s, whatever the command wrote so far is returned and the destructor kills it.
  p.WaitExit(30s);
  return p.Stdout();
}

std::unique_ptr<Process> StartDemoServer(const std::string& server_exe,
                                         const std::vector<std::string>& args,
                                         const std::string& dir, int& port) {
  std::vector<std::string> argv = {server_exe};
  argv.insert(argv.end(), args.begin(), args.end());
  auto server = std::make_unique<Process>(argv, std::map<std::string, std::string>{}, dir);
  static const std::regex announced(R"(listening on 127\.0\.0\.1:(\d+))");
  std::smatch m;
  // `out` lives outside the lambda because the match results in `m` refer into it after WaitFor
  // returns.
  std::string out;
  WaitFor(
      [&] {
        out = server->Stdout();
        return std::regex_search(out, m, announced);
      },
      10s);
  port = m.empty() ? 0 : std::stoi(m[1]);
  return server;
}

XServer::XServer(const std::vector<std::string>& extra_args) {
  // Xvfb picks a free display and writes its number to the descriptor we give it.
  int fds[2];
  if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
  // -noreset: a server that resets when its last client leaves refuses connections meanwhile.
  std::vector<std::string> argv = {"Xvfb",     "-displayfd", std::to_string(fds[1]),
                                   "-noreset", "-nolisten",  "tcp",
                                   "-screen",  "0",          "1280x1024x24"};
  argv.insert(argv.end(), extra_args.begin(), extra_args.end());
  server_ = std::make_unique<Process>(argv, std::map<std::string, std::string>{}, dir_.path());
  // The parent's copy of the write end is closed, so the read below ends when Xvfb exits without
  // writing a display number.
  close(fds[1]);
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  char c;
  while (poll(&p, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number.push_back(c);
  close(fds[0]);
  if (number.empty()) throw std::runtime_error("Xvfb did not start: " + server_->Stderr());
  display_ = ":" + number;
}

XServer::~XServer() {
  // The window manager, an X client, is stopped before its server.
  window_manager_.reset();
  if (server_ && server_->Running()) kill(server_->pid(), SIGTERM);
  // A server not gone within 5 s is killed by the Process destructor.
  if (server_) server_->WaitExit(5s);
}

std::vector<std::string> XServer::FindWindows(const std::string& name_regex) {
  std::string out = Capture({"xdotool", "search", "--onlyvisible", "--name", name_regex},
                            {{"DISPLAY", display_}});
  std::vector<std::string> ids;
  std::istringstream in(out);
  for (std::string id; in >> id;) ids.push_back(id);
  return ids;
}

void XServer::PressKeys(const std::string& window, const std::string& keys) {
  // --sync waits until the window has the focus, so no key reaches the window that had it before.
  Capture({"xdotool", "windowfocus", "--sync", window}, {{"DISPLAY", display_}});
  Type(keys);
}

}  // namespace quorvex::e2e

namespace quorvex::e2e {

void XServer::StartWindowManager() {
  window_manager_ = std::make_unique<Process>(
      std::vector<std::string>{"openbox"},
      std::map<std::string, std::string>{{"DISPLAY", display_}}, dir_.path());
  WaitFor(
      [&] {
        // xprop answers with a window id only once a window manager has set this property on the
        // root window.
        return Capture({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, {{"DISPLAY", display_}})
                   .find("window id") != std::string::npos;
      },
      10s);
}

void XServer::Type(const std::string& keys) {
  // --clearmodifiers releases modifiers held at the time, so "a" is not typed as a chord with a
  // Ctrl left down.
  std::vector<std::string> argv = {"xdotool", "key", "--clearmodifiers"};
  std::istringstream in(keys);
  // Each blank-separated word is one argument, so "ctrl+a Return" is a chord and then a key.
  for (std::string key; in >> key;) argv.push_back(key);
  Capture(argv, {{"DISPLAY", display_}});
}

void XServer::Click(int x, int y) {
  Capture({"xdotool", "mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"},
          {{"DISPLAY", display_}});
}

std::vector<int> XServer::Geometry(const std::string& window) {
  std::string out =
      Capture({"xdotool", "getwindowgeometry", "--shell", window}, {{"DISPLAY", display_}});
  std::vector<int> g;
  for (const char* key : {"X=", "Y=", "WIDTH=", "HEIGHT="}) {
    size_t at = out.find(key);
    // A key missing from the output gives 0 for that value.
    g.push_back(at == std::string::npos ? 0 : std::atoi(out.c_str() + at + std::strlen(key)));
  }
  return g;
}

}  // namespace quorvex::e2e
