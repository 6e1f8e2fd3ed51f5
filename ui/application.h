#pragma once

#include <QApplication>
#include <QTranslator>

#include "ui/dialogs.h"

namespace vantelo {

// The application object. Loads Qt's own Japanese texts, whatever the
// user's locale, so that the standard buttons, the save dialog and the edit
// boxes' menus speak the language of the rest of the window. Catches what
// escapes the handling of any event and shows it in the error box, so that
// the program goes on running.
class Application : public QApplication {
  Q_OBJECT
public:
  // What escapes an event handler shows in the error box of dialogs.
  Application(int& argc, char** argv, Dialogs& dialogs = qtDialogs());
  bool notify(QObject* receiver, QEvent* event) override;

  // Whether Qt's Japanese texts were found and are in use. Without them
  // (the translations package missing) Qt's standard texts stay English.
  [[nodiscard]] bool japaneseQtTexts() const { return japaneseQtTexts_; }

private:
  Dialogs& dialogs_;
  QTranslator qtTexts_;
  bool japaneseQtTexts_ = false;
};

}  // namespace vantelo
