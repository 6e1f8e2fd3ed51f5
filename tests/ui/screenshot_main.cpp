// Takes the picture of the main window in use: a folder of wave files, one
// of them picked and a detection run over it to its end. Offscreen, no
// user needed. Usage: ui_screenshot <output.png>
#include <QCoreApplication>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <cmath>
#include <cstdio>
#include <sys/stat.h>

#include "scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/wave_fixture.h"
#include "ui/Vantelo.h"
#include "ui/application.h"
#include "ui/file_list.h"
#include "ui/folder_list.h"
#include "ui/window_font.h"

int main(int argc, char* argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: ui_screenshot <output.png>\n");
    return 2;
  }
  vantelo::Application app(argc, argv);
  QApplication::setFont(vantelo::windowFont());
  vantelo::test::ScriptedDialogs dialogs;

  vantelo::test::TempDir temp;
  const std::string folder = temp.file("recordings");
  if (::mkdir(folder.c_str(), 0755) != 0) return 1;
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

  TForm1 form;
  form.show();
  form.edFolder->setDirectory(folder);
  form.edFile->setCurrentRow(2);
  form.cdCheck->click();
  while (form.checkThread != nullptr) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  QCoreApplication::processEvents();

  if (!form.grab().save(QString::fromLocal8Bit(argv[1]))) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
