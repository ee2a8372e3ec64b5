// From process start to the exam page loaded and painted, beside a bare Qt WebEngine window
// loading the same page: time (split into the checks, the boxes a person answers and the page
// after the last OK) and the memory of the whole process tree, by kind of process.
//
// usage: startup_bench [RUNS] [BOX_MS]  (BOX_MS: how long a person takes to read each box)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "demo/launch_link.h"
#include "tests/e2e/e2e_support.h"

// After Qt's headers, which Xlib's macros would break.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using namespace quorvex::e2e;
using Clock = std::chrono::steady_clock;

namespace {

double Ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// Proportional set size in MiB of a process tree by kind of process: shared pages are split
// between the processes that share them, so the engine's helpers are not counted twice.
struct TreeMemory {
  std::map<std::string, double> pss;
  std::map<std::string, int> count;
  double Total() const {
    double sum = 0;
    for (const auto& [kind, mib] : pss) sum += mib;
    return sum;
  }
  int Processes() const {
    int sum = 0;
    for (const auto& [kind, n] : count) sum += n;
    return sum;
  }
};

TreeMemory MeasureTree(pid_t root) {
  TreeMemory tree;
  for (pid_t pid : ProcessTree(root)) {
    const std::string kind = ProcessKind(pid, root);
    ++tree.count[kind];
    std::istringstream in(ReadFile("/proc/" + std::to_string(pid) + "/smaps_rollup"));
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("Pss:", 0) == 0) tree.pss[kind] += std::stod(line.substr(4)) / 1024;
    }
  }
  return tree;
}

// Whether the demo exam page's heading is on the screen: dark text at the top left of a large
// window of process `pid`. The check window (narrower) and the loading panel (white, its
// animation in the middle) have none there.
class PaintWatch {
 public:
  explicit PaintWatch(const std::string& display) : x_(XOpenDisplay(display.c_str())) {
    if (!x_) throw std::runtime_error("cannot open display " + display);
    pid_atom_ = XInternAtom(x_, "_NET_WM_PID", False);
    // Windows come and go between a look at the tree and a look at one of them.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  }
  ~PaintWatch() { XCloseDisplay(x_); }

  bool Painted(pid_t pid) {
    Window root = DefaultRootWindow(x_), parent, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(x_, root, &root, &parent, &children, &n)) return false;
    bool painted = false;
    for (unsigned i = 0; i < n && !painted; ++i) painted = PaintedUnder(children[i], pid);
    if (children) XFree(children);
    return painted;
  }

 private:
  // The window manager puts each client window into a frame of its own.
  bool PaintedUnder(Window w, pid_t pid) {
    if (OfProcess(w, pid)) return HasHeading(w);
    Window root, parent, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(x_, w, &root, &parent, &children, &n)) return false;
    bool painted = false;
    for (unsigned i = 0; i < n && !painted; ++i) {
      painted = OfProcess(children[i], pid) && HasHeading(children[i]);
    }
    if (children) XFree(children);
    return painted;
  }

  bool OfProcess(Window w, pid_t pid) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    bool ours = XGetWindowProperty(x_, w, pid_atom_, 0, 1, False, XA_CARDINAL, &type, &format,
                                   &count, &after, &data) == Success &&
                data && count == 1 && static_cast<pid_t>(*reinterpret_cast<long*>(data)) == pid;
    if (data) XFree(data);
    return ours;
  }

  bool HasHeading(Window w) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(x_, w, &a) || a.map_state != IsViewable || a.width < 1200) {
      return false;
    }
    XImage* image = XGetImage(x_, w, 0, 0, 400, 100, AllPlanes, ZPixmap);
    if (!image) return false;
    int dark = 0, light = 0;
    for (int y = 0; y < image->height; ++y) {
      for (int x = 0; x < image->width; ++x) {
        const unsigned long p = XGetPixel(image, x, y);
        const unsigned long sum = ((p >> 16) & 0xff) + ((p >> 8) & 0xff) + (p & 0xff);
        if (sum < 3 * 90) ++dark;
        if (sum > 3 * 230) ++light;
      }
    }
    const int area = image->width * image->height;
    XDestroyImage(image);
    // Text on the page's white, not a window's dark ground before anything is drawn.
    return dark > 50 && light > area / 2;
  }

  Display* x_;
  Atom pid_atom_;
};

struct Sample {
  // From process start, the boxes' time left out.
  double loaded = 0, painted = 0;
  // The client's: process start to the first box, the boxes, the last OK to the page.
  double checks = 0, boxes = 0, ok_loaded = 0, ok_painted = 0;
  TreeMemory memory;
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

const std::map<std::string, std::string> kEngineEnv = {
    {"QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox"}, {"LANG", "en_US.UTF-8"}};

constexpr auto kPoll = 5ms;
// Memory is measured once the page has settled: what the exam holds while it runs, not the
// moment's work in flight.
constexpr auto kSettle = 1500ms;

// One temporary folder for every run, as on a candidate's machine, where the engine's cache
// and storage outlive a run.
Sample RunClient(XServer& x, PaintWatch& paint, const std::string& url, const ScratchDir& tmp,
                 std::chrono::milliseconds box_time) {
  ScratchDir out;
  std::filesystem::remove(tmp.path() + "quorvex.00..log");
  // This machine's own quirks are not what is measured.
  std::ofstream(tmp.path() + "rdp.qdx");
  auto env = kEngineEnv;
  env.insert({{"DISPLAY", x.display()},
              {"TMPDIR", tmp.path()},
              {"XDG_RUNTIME_DIR", tmp.path()},
              {"QUORVEX_DEBUG", "1"}});
  const auto start = Clock::now();
  Process client({QUORVEX_EXE, url}, env, out.path());
  Clock::time_point first_box{}, shown{}, last_ok{}, loaded{}, painted{};
  size_t answered = 0;
  WaitFor(
      [&] {
        const auto now = Clock::now();
        if (loaded == Clock::time_point{} &&
            ReadFile(tmp.path() + "quorvex.00..log").find("loaded url:http") != std::string::npos) {
          loaded = now;
        }
        if (painted == Clock::time_point{} && answered > 0 && paint.Painted(client.pid())) {
          painted = now;
        }
        if (loaded != Clock::time_point{} && painted != Clock::time_point{}) return true;
        // A person reads each box for a while, then answers it.
        if (Count(client.Stderr(), "message box: ") > answered) {
          if (shown == Clock::time_point{}) shown = now;
          if (first_box == Clock::time_point{}) first_box = now;
          if (now - shown >= box_time) {
            x.Type("Return");
            ++answered;
            last_ok = Clock::now();
            shown = {};
          }
        }
        return false;
      },
      60s, kPoll);
  std::this_thread::sleep_for(kSettle);
  Sample s;
  s.memory = MeasureTree(client.pid());
  s.checks = Ms(first_box - start);
  s.boxes = Ms(last_ok - first_box);
  s.ok_loaded = Ms(loaded - last_ok);
  s.ok_painted = Ms(painted - last_ok);
  s.loaded = Ms(loaded - start) - s.boxes;
  s.painted = Ms(painted - start) - s.boxes;
  return s;
}

// `storage`: empty for the engine's in-memory default profile, else a folder for a profile
// that keeps cache and storage on disk as the client's does.
Sample RunBare(XServer& x, PaintWatch& paint, const std::string& page,
               const std::string& storage = "") {
  ScratchDir out;
  auto env = kEngineEnv;
  env.insert({"DISPLAY", x.display()});
  std::vector<std::string> argv = {BARE_EXE, page};
  if (!storage.empty()) argv.push_back(storage);
  const auto start = Clock::now();
  Process bare(argv, env, out.path());
  Clock::time_point loaded{}, painted{};
  WaitFor(
      [&] {
        const auto now = Clock::now();
        if (loaded == Clock::time_point{} &&
            bare.Stdout().find("loaded url:") != std::string::npos) {
          loaded = now;
        }
        if (painted == Clock::time_point{} && paint.Painted(bare.pid())) painted = now;
        return loaded != Clock::time_point{} && painted != Clock::time_point{};
      },
      60s, kPoll);
  std::this_thread::sleep_for(kSettle);
  Sample s;
  s.loaded = Ms(loaded - start);
  s.painted = Ms(painted - start);
  s.memory = MeasureTree(bare.pid());
  return s;
}

// The medians of one figure over every sample of each contender.
struct Column {
  std::vector<Sample> samples;
  double Median(const std::function<double(const Sample&)>& of) const {
    std::vector<double> v;
    for (const Sample& s : samples) v.push_back(of(s));
    return ::Median(v);
  }
};

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
  const std::chrono::milliseconds box_time(argc > 2 ? std::atoi(argv[2]) : 1500);
  XServer x;
  x.StartWindowManager();
  PaintWatch paint(x.display());
  ScratchDir site;
  Process demo({DEMO_SERVER_EXE, "--port", "0", "--report", site.path() + "reports"}, {},
               site.path());
  std::smatch m;
  std::string out;
  WaitFor(
      [&] {
        out = demo.Stdout();
        return std::regex_search(out, m, std::regex(R"(listening on 127\.0\.0\.1:(\d+))"));
      },
      10s);
  if (m.empty()) {
    std::fprintf(stderr, "demo server did not start\n");
    return 1;
  }
  const std::string domain = "127.0.0.1:" + m[1].str();
  const std::string args = "candidate=Demo Candidate&lang=en&paper=1";
  const std::string url = quorvex::demo::SignedLaunchUrl("demo-1", domain, args);
  const std::string page = "http://" + domain + "/doexam/demo-1.html?" + args;

  Column client, bare, disk;
  ScratchDir tmp, bare_storage;
  RunClient(x, paint, url, tmp,
            box_time);  // the first run of a machine sets the engine's storage up
  RunBare(x, paint, page, bare_storage.path());
  for (int i = 0; i < runs; ++i) {
    // Alternate, so that all see the same machine.
    bare.samples.push_back(RunBare(x, paint, page));
    disk.samples.push_back(RunBare(x, paint, page, bare_storage.path()));
    client.samples.push_back(RunClient(x, paint, url, tmp, box_time));
  }
  std::printf(
      "%d runs each, medians; the client's times from process start leave out the %lld ms a "
      "person takes to read each of its boxes\n",
      runs, static_cast<long long>(box_time.count()));
  std::printf("%-44s %9s %9s %7s %10s %7s\n", "", "quorvex", "bare", "ratio", "bare+disk", "ratio");
  auto row = [](const std::string& what, double ours, double bare, double disk) {
    std::printf("%-44s %9.1f %9.1f %7.2f %10.1f %7.2f\n", what.c_str(), ours, bare, ours / bare,
                disk, ours / disk);
  };
  auto alone = [](const std::string& what, double ours) {
    std::printf("%-44s %9.1f\n", what.c_str(), ours);
  };
  row("process start to page loaded, ms", client.Median(&Sample::loaded),
      bare.Median(&Sample::loaded), disk.Median(&Sample::loaded));
  row("process start to first paint, ms", client.Median(&Sample::painted),
      bare.Median(&Sample::painted), disk.Median(&Sample::painted));
  alone("  the checks (start to first box), ms", client.Median(&Sample::checks));
  alone("  the boxes (a person's time, left out), ms", client.Median(&Sample::boxes));
  // The bare window's whole start is what the candidate waits for after the last OK.
  row("last OK to page loaded, ms (bare: start)", client.Median(&Sample::ok_loaded),
      bare.Median(&Sample::loaded), disk.Median(&Sample::loaded));
  row("last OK to first paint, ms (bare: start)", client.Median(&Sample::ok_painted),
      bare.Median(&Sample::painted), disk.Median(&Sample::painted));
  auto processes = [](const Sample& s) { return static_cast<double>(s.memory.Processes()); };
  row("processes", client.Median(processes), bare.Median(processes), disk.Median(processes));
  auto total = [](const Sample& s) { return s.memory.Total(); };
  row("memory of the process tree (PSS), MiB", client.Median(total), bare.Median(total),
      disk.Median(total));
  for (const char* kind : {"browser", "renderer", "gpu", "utility", "zygote", "other"}) {
    auto of = [kind](const Sample& s) {
      auto it = s.memory.pss.find(kind);
      return it == s.memory.pss.end() ? 0.0 : it->second;
    };
    if (client.Median(of) + bare.Median(of) + disk.Median(of) == 0) continue;
    row(std::string("  ") + kind + ", MiB", client.Median(of), bare.Median(of), disk.Median(of));
  }
  std::printf(
      "(bare: a QWebEngineView on the engine's in-memory default profile; bare+disk: the same "
      "with cache and storage on disk, as the client must keep them. Memory 1.5 s after the page "
      "is painted.)\n");
  return 0;
}
