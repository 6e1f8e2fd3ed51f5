// The window tests run offscreen under the program's own application object,
// so that errors escaping an event reach its error box as they would in use.
#include <gtest/gtest.h>
#include <unistd.h>

#include "support/temp_dir.h"
#include "ui/application.h"
#include "ui/window_font.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  // A current directory of its own: the window starts its lists there, and
  // nothing it reads or writes beside it can be the user's.
  vantelo::test::TempDir home;
  if (::chdir(home.path().c_str()) != 0) return 1;
  vantelo::Application app(argc, argv);
  QApplication::setFont(vantelo::windowFont());
  return RUN_ALL_TESTS();
}
