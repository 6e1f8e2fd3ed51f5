// The window tests run offscreen under the program's own application object,
// so that errors escaping an event reach its error box as they would in use.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "scripted_dialogs.h"
#include "support/temp_dir.h"
#include "ui/application.h"
#include "ui/window_font.h"

namespace {

// Every test starts in a current directory of its own. A window records it
// as its start-up directory and keeps its settings file there, so that no
// test restores a folder another test saved, and none ever reads or writes
// the user's file.
class OwnCurrentDirectory : public ::testing::EmptyTestEventListener {
public:
  explicit OwnCurrentDirectory(std::string base) : base_(std::move(base)) {}

  void OnTestStart(const ::testing::TestInfo&) override {
    dir_ = std::make_unique<vantelo::test::TempDir>();
    if (::chdir(dir_->path().c_str()) != 0) std::abort();
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    if (::chdir(base_.c_str()) != 0) std::abort();
    dir_.reset();
  }

private:
  std::string base_;
  std::unique_ptr<vantelo::test::TempDir> dir_;
};

}  // namespace

vantelo::test::ScriptedDialogs& vantelo::test::applicationDialogs() {
  static ScriptedDialogs dialogs;
  return dialogs;
}

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  // Where the program's objects made outside any test start.
  vantelo::test::TempDir home;
  if (::chdir(home.path().c_str()) != 0) return 1;
  ::testing::UnitTest::GetInstance()->listeners().Append(new OwnCurrentDirectory(home.path()));
  vantelo::Application app(argc, argv, vantelo::test::applicationDialogs());
  QApplication::setFont(vantelo::windowFont());
  return RUN_ALL_TESTS();
}
