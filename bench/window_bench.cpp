// Times the window's passes against vantelo-cli on the same files, and how
// soon 中止 takes effect during a pass:
//   vantelo-window-bench [--runs N] [--megabytes M] [--cli PATH] [--data DIR]
// Writes three 16-bit stereo files into DIR (default bench/data): "clean", a
// tone with light noise and no clicks, and "scratchy", noise with a click
// every 1500 to 3000 frames (about 20 a second at 44.1 kHz), both of M
// megabytes (default 200); and "dense", 400,000 samples of which every other
// one is a click. Each pass runs N times (default 5) in vantelo-cli and in
// the window (offscreen unless QT_QPA_PLATFORM says otherwise, its boxes
// answered at once); the medians and their ratio window ÷ vantelo-cli are
// printed, wall time from the click on the button (or the start of the
// process) to the window idle again (or the process gone). Then the
// window's passes over "scratchy" are stopped N times each by a click on
// 中止 posted a third of the way through, behind whatever the window has
// queued, as a real click would be; printed are how soon the window saw
// the click and how soon the pass ended (its last message), from the moment
// of the click.
#include <QApplication>
#include <QCoreApplication>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QLineEdit>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "ui/Vantelo.h"
#include "ui/application.h"
#include "ui/dialogs.h"
#include "ui/file_list.h"
#include "ui/folder_list.h"
#include "ui/save_dialog.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

// ---- Files -------------------------------------------------------------------

void putLe32(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

std::int16_t clip(double v) { return static_cast<std::int16_t>(std::clamp(std::lround(v), -32768L, 32767L)); }

enum class Content { Clean, Scratchy, Dense };

// Writes frames of 16-bit stereo at 44.1 kHz; false when it cannot.
bool writeWave(const std::string& path, std::uint64_t frames, Content content) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const auto dataBytes = static_cast<std::uint32_t>(frames * 4);
  unsigned char h[44];
  std::memcpy(h, "RIFF", 4);
  putLe32(h + 4, 36 + dataBytes);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  putLe32(h + 16, 16);
  h[20] = 1, h[21] = 0, h[22] = 2, h[23] = 0;
  putLe32(h + 24, 44100);
  putLe32(h + 28, 44100 * 4);
  h[32] = 4, h[33] = 0, h[34] = 16, h[35] = 0;
  std::memcpy(h + 36, "data", 4);
  putLe32(h + 40, dataBytes);
  std::fwrite(h, 1, sizeof h, f);

  std::mt19937_64 rng(7);
  std::normal_distribution<double> noise(0.0, 1.0);
  std::uniform_int_distribution<int> gap(1500, 3000);
  std::uniform_int_distribution<int> size(8000, 30000);
  int untilClick = gap(rng);
  std::vector<std::int16_t> block;
  block.reserve(1 << 16);
  for (std::uint64_t i = 0; i < frames; ++i) {
    for (int c = 0; c < 2; ++c) {
      double v = 0;
      switch (content) {
        case Content::Clean:
          v = 6000 * std::sin(2 * 3.14159265358979 * 440 * static_cast<double>(i) / 44100 + c) + 30 * noise(rng);
          break;
        case Content::Scratchy:
          v = 1500 * noise(rng);
          break;
        case Content::Dense:
          // Every other sample of each channel sticks out of the silence.
          v = (i % 2 == 1) ? 20000 : 0;
          break;
      }
      block.push_back(clip(v));
    }
    if (content == Content::Scratchy && --untilClick == 0) {
      block[block.size() - 2 + (rng() & 1)] = clip(((rng() & 1) ? 1 : -1) * size(rng));
      untilClick = gap(rng);
    }
    if (block.size() == block.capacity()) {
      std::fwrite(block.data(), sizeof(std::int16_t), block.size(), f);
      block.clear();
    }
  }
  std::fwrite(block.data(), sizeof(std::int16_t), block.size(), f);
  return std::fclose(f) == 0;
}

// ---- The command line --------------------------------------------------------

struct CliRun {
  double seconds = 0;
  std::string output;  // what it printed on standard output
};

CliRun runCli(const std::vector<std::string>& args) {
  int out[2];
  if (::pipe(out) != 0) std::exit(1);
  const Clock::time_point start = Clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(out[1], 1);
    ::dup2(null, 2);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  CliRun run;
  char buffer[4096];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) run.output.append(buffer, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  run.seconds = secondsSince(start);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed\n", args[0].c_str());
    std::exit(1);
  }
  return run;
}

// ---- The window --------------------------------------------------------------

// Answers every box at once: OK, and Yes to the overwrite question. Notes
// when the last message came.
class Answering final : public vantelo::Dialogs {
public:
  Answering() = default;
  Answering(const Answering&) = delete;
  Answering& operator=(const Answering&) = delete;

  vantelo::Answer messageBox(QWidget*, const QString&, vantelo::Buttons buttons) override {
    lastMessage = Clock::now();
    return buttons == vantelo::Buttons::Ok ? vantelo::Answer::Ok : vantelo::Answer::Yes;
  }
  void errorBox(QWidget*, const QString& text) override {
    std::fprintf(stderr, "error box: %s\n", text.toUtf8().constData());
  }
  bool saveFile(QWidget*, vantelo::SaveDialog&) override { return false; }
  void showModal(QDialog&) override {}

  Clock::time_point lastMessage;
};

struct WindowRun {
  double seconds = 0;
  std::string count;
  double clickSeen = -1;   // seconds from the posted click to its handler; -1: no stop
  double stopDelay = -1;   // seconds from the posted click to the pass's last message
};

// Runs one pass from the window over folder/name. With stopAfter > 0, a
// click on 中止 is posted that long after the start.
WindowRun runWindow(TForm1& form, Answering& answering, const std::string& folder, const std::string& name,
                    bool removal, double stopAfter) {
  form.edFolder->setDirectory(folder);
  const auto found = form.edFile->findItems(QString::fromStdString(name), Qt::MatchExactly);
  if (found.size() != 1) std::exit(1);
  form.edFile->setCurrentItem(found.first());

  WindowRun run;
  Clock::time_point clickAt{};
  QTimer stop;
  stop.setSingleShot(true);
  stop.setTimerType(Qt::PreciseTimer);
  const QMetaObject::Connection clicked = QObject::connect(form.cdStop, &QPushButton::clicked, [&] {
    run.clickSeen = secondsSince(clickAt);
  });
  QObject::connect(&stop, &QTimer::timeout, [&] {
    // The click happens now; the window sees it once it gets to it.
    clickAt = Clock::now();
    const QPointF at(form.cdStop->rect().center());
    QCoreApplication::postEvent(form.cdStop, new QMouseEvent(QEvent::MouseButtonPress, at, form.cdStop->mapToGlobal(at),
                                                             Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(form.cdStop, new QMouseEvent(QEvent::MouseButtonRelease, at, form.cdStop->mapToGlobal(at),
                                                             Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
  });

  const Clock::time_point start = Clock::now();
  if (stopAfter > 0) stop.start(static_cast<int>(stopAfter * 1000));
  (removal ? form.cdDel : form.cdCheck)->click();
  while (form.checkThread != nullptr || form.delThread != nullptr) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  run.seconds = secondsSince(start);
  if (run.clickSeen >= 0) run.stopDelay = std::chrono::duration<double>(answering.lastMessage - clickAt).count();
  QObject::disconnect(clicked);
  // A click still on its way belongs to this run.
  QCoreApplication::processEvents();
  run.count = form.edNum->text().toStdString();
  return run;
}

std::string loadNow() {
  char text[128] = "?";
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fgets(text, sizeof text, f) == nullptr) text[0] = '\0';
    std::fclose(f);
  }
  std::string s(text);
  return s.substr(0, s.find(' ', s.find(' ', s.find(' ') + 1) + 1));
}

}  // namespace

int main(int argc, char* argv[]) {
  int runs = 5;
  double megabytes = 200;
  std::string cli = "build/cli/vantelo-cli";
  std::string data = "bench/data";
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--runs") runs = std::max(1, std::atoi(argv[i + 1]));
    else if (option == "--megabytes") megabytes = std::atof(argv[i + 1]);
    else if (option == "--cli") cli = argv[i + 1];
    else if (option == "--data") data = argv[i + 1];
  }
  if (::access(cli.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "no vantelo-cli at %s (--cli PATH)\n", cli.c_str());
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::mkdir(data.c_str(), 0755);
  char real[PATH_MAX];
  if (::realpath(data.c_str(), real) == nullptr) return 1;
  data = real;

  const std::uint64_t frames = static_cast<std::uint64_t>(megabytes * 1e6 / 4);
  const struct {
    const char* name;
    Content content;
    std::uint64_t frames;
  } files[] = {{"clean", Content::Clean, frames}, {"scratchy", Content::Scratchy, frames}, {"dense", Content::Dense, 200000}};
  for (const auto& f : files) {
    const std::string path = data + "/window-" + f.name + ".wav";
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && static_cast<std::uint64_t>(st.st_size) == 44 + 4 * f.frames) continue;
    if (!writeWave(path, f.frames, f.content)) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return 1;
    }
  }

  vantelo::Application app(argc, argv);
  Answering answering;
  TForm1 form(nullptr, answering);
  form.show();
  QCoreApplication::processEvents();

  std::printf("load at start: %s\n", loadNow().c_str());
  double scratchyTimes[2] = {0, 0};  // the window's medians, detect and remove
  std::printf("%-9s %-7s %9s %9s %6s %9s\n", "file", "pass", "cli s", "window s", "ratio", "clicks");
  for (const auto& f : files) {
    const std::string name = std::string("window-") + f.name + ".wav";
    const std::string path = data + "/" + name;
    const std::string output = data + "/window-" + f.name + "_won.wav";
    for (bool removal : {false, true}) {
      std::vector<double> cliTimes, windowTimes;
      std::string cliCount, windowCount;
      for (int r = 0; r < runs; ++r) {
        ::unlink(output.c_str());
        const CliRun c = removal ? runCli({cli, "remove", "-s", "mid", "-y", "-o", output, path})
                                 : runCli({cli, "detect", "-s", "mid", path});
        cliTimes.push_back(c.seconds);
        cliCount = c.output.substr(0, c.output.find('\t'));
        ::unlink(output.c_str());
        const WindowRun w = runWindow(form, answering, data, name, removal, 0);
        windowTimes.push_back(w.seconds);
        windowCount = w.count;
      }
      ::unlink(output.c_str());
      const double ratio = median(windowTimes) / median(cliTimes);
      if (f.content == Content::Scratchy) scratchyTimes[removal ? 1 : 0] = median(windowTimes);
      std::printf("%-9s %-7s %9.3f %9.3f %6.2f %9s%s\n", f.name, removal ? "remove" : "detect", median(cliTimes),
                  median(windowTimes), ratio, windowCount.c_str(),
                  cliCount == windowCount ? "" : ("  (vantelo-cli: " + cliCount + ")").c_str());
      std::fflush(stdout);
    }
  }

  // 中止 a third of the way through the scratchy file.
  const std::string scratchy = "window-scratchy.wav";
  for (bool removal : {false, true}) {
    std::vector<double> seen, delays;
    for (int r = 0; r < runs; ++r) {
      ::unlink((data + "/window-scratchy_won.wav").c_str());
      const WindowRun w = runWindow(form, answering, data, scratchy, removal, scratchyTimes[removal ? 1 : 0] / 3);
      if (w.stopDelay < 0) continue;
      seen.push_back(w.clickSeen);
      delays.push_back(w.stopDelay);
    }
    ::unlink((data + "/window-scratchy_won.wav").c_str());
    std::printf("中止 during %s of scratchy: click seen after %.1f ms (median), pass ended after %.1f ms median, "
                "%.1f ms at most (%zu of %d runs stopped)\n",
                removal ? "remove" : "detect", 1000 * median(seen), 1000 * median(delays),
                delays.empty() ? 0.0 : 1000 * *std::max_element(delays.begin(), delays.end()), delays.size(), runs);
  }
  std::printf("load at end: %s\n", loadNow().c_str());
  return 0;
}
