// Takes the picture of the main window in use: a folder of wave files, one
// of them picked and a detection run over it to its end. No user needed.
// Usage: ui_screenshot <output.png> <empty folder to fill with wave files>
//
// Under an X server with a window manager the picture is taken from the
// screen, frame and title bar included, as the user sees the window;
// offscreen it shows the window's inside only.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <cmath>
#include <cstdio>
#include <string>

#include "scripted_dialogs.h"
#include "support/wave_fixture.h"
#include "ui/Vantelo.h"
#include "ui/application.h"
#include "ui/error_box.h"
#include "ui/file_list.h"
#include "ui/folder_list.h"
#include "ui/window_font.h"

namespace {

// Lets the window and the window manager work for a while.
void spin(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: ui_screenshot <output.png> <empty folder>\n");
    return 2;
  }
  vantelo::test::ScriptedDialogs dialogs;
  vantelo::Application app(argc, argv, dialogs);
  QApplication::setFont(vantelo::windowFont());
  QApplication::setApplicationName(QString::fromUtf8(vantelo::kApplicationTitle));

  const std::string folder = argv[2];
  // A second of a 440 Hz tone at 44.1 kHz with a pop every tenth of a second.
  std::vector<std::int16_t> samples(2 * 44100);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<std::int16_t>(6000 * std::sin(2 * 3.14159265 * 440 * double(i / 2) / 44100));
    if (i % 8820 == 4410) samples[i] = 30000;
  }
  vantelo::test::WaveBuilder wave;
  wave.samples(samples);
  for (const char* name : {"take1.wav", "take2.wav", "live.2.wav", "TAKE3.WAV"}) {
    vantelo::test::writeFileBytes(folder + "/" + name, wave.build());
  }

  TForm1 form(nullptr, dialogs);
  form.show();
  const bool onScreen = QGuiApplication::platformName() == QLatin1String("xcb");
  if (onScreen) {
    // The window manager frames the window a moment after it is shown.
    QElapsedTimer waited;
    waited.start();
    while (form.windowHandle()->frameMargins().isNull() && waited.elapsed() < 5000) spin(50);
  }
  form.edFolder->setDirectory(folder);
  form.edFile->setCurrentRow(2);
  form.edFile->setFocus();
  form.cdCheck->click();
  while (form.checkThread != nullptr) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  spin(onScreen ? 500 : 50);

  const QPixmap picture = onScreen ? form.screen()->grabWindow(0, form.frameGeometry().x(), form.frameGeometry().y(),
                                                               form.frameGeometry().width(),
                                                               form.frameGeometry().height())
                                   : form.grab();
  if (!picture.save(QString::fromLocal8Bit(argv[1]))) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
