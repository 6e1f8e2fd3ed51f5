#include "ui/application.h"

#include "ui/error_box.h"

namespace vantelo {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    showErrorBox(std::current_exception());
    return false;
  }
}

}  // namespace vantelo
