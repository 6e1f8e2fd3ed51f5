// The side window tests need a QApplication for their widgets and the media
// player's queued reports.
#include <QApplication>

#include <gtest/gtest.h>

// The sound system's client library, when it finds no sound server, keeps
// memory it never frees. That is not this program's leak; the sanitizer
// build must not fail the media engine's tests for it.
extern "C" const char* __lsan_default_suppressions() { return "leak:libpulse.so\n"; }

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                   : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
