#pragma once

#include <QApplication>

namespace vantelo {

// The application object. Catches what escapes the handling of any event
// and shows it in the error box, so that the program goes on running.
class Application : public QApplication {
  Q_OBJECT
public:
  Application(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace vantelo
