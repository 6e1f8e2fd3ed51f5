#include "ui/application.h"

#include <QLibraryInfo>
#include <QLocale>

#include "ui/error_box.h"

namespace vantelo {

Application::Application(int& argc, char** argv, Dialogs& dialogs) : QApplication(argc, argv), dialogs_(dialogs) {
  const QLocale japanese(QLocale::Japanese, QLocale::Japan);
  // Dates and sizes in the save dialog read the Japanese way too.
  QLocale::setDefault(japanese);
  // Before any widget exists: the standard buttons take their texts when
  // they are made.
  japaneseQtTexts_ = qtTexts_.load(japanese, QStringLiteral("qtbase"), QStringLiteral("_"),
                                   QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
                     installTranslator(&qtTexts_);
}

bool Application::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    showErrorBox(dialogs_, std::current_exception());
    return false;
  }
}

}  // namespace vantelo
