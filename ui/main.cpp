#include <QString>

#include "ui/Vantelo.h"
#include "ui/about.h"
#include "ui/app_icon.h"
#include "ui/application.h"
#include "ui/dialogs.h"
#include "ui/error_box.h"
#include "ui/window_font.h"

int main(int argc, char* argv[]) {
  vantelo::Application app(argc, argv);
  try {
    QApplication::setApplicationName(QString::fromUtf8(vantelo::kApplicationTitle));
    QApplication::setFont(vantelo::windowFont());
    QApplication::setWindowIcon(vanteloIcon());
    // The main window's close ends the program, once a running job has
    // ended; the version window and the boxes never do.
    QApplication::setQuitOnLastWindowClosed(false);
    TForm1 form;
    QObject::connect(&form, &TForm1::closed, &app, &QCoreApplication::quit);
    TAboutBox about(&form);
    form.setAboutBox(&about);
    form.show();
    QApplication::exec();
  } catch (...) {
    vantelo::showErrorBox(vantelo::qtDialogs(), std::current_exception());
  }
  return 0;
}
