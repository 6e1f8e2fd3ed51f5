// The Help menu: the version window and the help file, and the window's icon.
#include <QAction>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "platform/current_directory.h"
#include "ui/about.h"
#include "ui/app_icon.h"
#include "ui/help_window.h"
#include "window_fixture.h"

namespace vantelo {
namespace {

// The stream is a temporary, so it is flushed and closed when the statement ends and the file is
// complete on return.
void put(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Makes folder the current directory for its lifetime.
class InDirectory {
public:
  // The old directory is read before the change. A failed change only leaves ok false, so the test
  // has to assert it.
  explicit InDirectory(const std::string& folder) : before_(currentDirectory()) {
    ok = ::chdir(folder.c_str()) == 0;
  }
  // A fatal assertion cannot be used in a destructor, so a failed return is added as a plain test
  // failure.
  ~InDirectory() {
    if (::chdir(before_.c_str()) != 0) ADD_FAILURE() << "cannot return to " << before_;
  }
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;
  bool ok = false;

private:
  std::string before_;
};

using WindowHelpTest = test::WindowFixture<>;

// The scripted showModal only records the pointer and returns, which is why the captions can be
// read straight after the trigger and the window must still be invisible.
TEST_F(WindowHelpTest, TheVersionCommandShowsTheVersionWindowWithItsCaptions) {
  TAboutBox about(form.get());
  form->setAboutBox(&about);
  form->N1->trigger();
  ASSERT_EQ(dialogs.modalsShown, std::vector<QDialog*>{&about});
  EXPECT_EQ(about.windowTitle(), "バージョン情報");
  EXPECT_EQ(about.ProductName->text(), "Vantelo");
  EXPECT_EQ(about.Version->text(), "Version 1.2");
  EXPECT_EQ(about.OKButton->text(), "OK");
  EXPECT_FALSE(about.Copyright->text().isEmpty());
  EXPECT_FALSE(about.Comments->text().isEmpty());
  EXPECT_FALSE(about.isVisible());
}

TEST_F(WindowHelpTest, TheWindowCarriesTheProgramIcon) {
  for (int size : {16, 32}) {
    SCOPED_TRACE(size);
    const QImage shown = form->windowIcon().pixmap(size, size).toImage();
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(shown, vanteloIcon().pixmap(size, size).toImage());
  }
}

// Two files of the same name with different text tell the directories apart. home is the directory
// the test started in, which the window took as its own when the fixture built it, before enter()
// moved the folder list to dir.
TEST_F(WindowHelpTest, HelpShowsTheFileOfTheStartUpDirectoryNotOfTheFolderBrowsedTo) {
  const std::string home = currentDirectory();
  put(home + "/VanteloC.html", "<html><body><p>起動フォルダのヘルプ</p></body></html>");
  put(dir.file("VanteloC.html"), "<html><body><p>別フォルダのヘルプ</p></body></html>");
  enter(dir.path());
  ASSERT_EQ(form->helpWindow(), nullptr);

  form->Help1->trigger();
  THelpWindow* help = form->helpWindow();
  ASSERT_NE(help, nullptr);
  EXPECT_TRUE(help->isVisible());
  EXPECT_FALSE(help->isModal());
  EXPECT_EQ(help->shownFile().toStdString(), home + "/VanteloC.html");
  EXPECT_TRUE(help->browser()->toPlainText().contains(QStringLiteral("起動フォルダのヘルプ")));

  // Asked again, the same window shows it again.
  help->close();
  form->Help1->trigger();
  EXPECT_EQ(form->helpWindow(), help);
  EXPECT_EQ(form->findChildren<THelpWindow*>().size(), 1);
  EXPECT_TRUE(help->isVisible());
  EXPECT_TRUE(dialogs.errors.empty());
  EXPECT_TRUE(dialogs.messages.empty());
}

// The test starts in a fresh directory of its own and puts no help file there, so the window has
// to name the path it looked for, with no error or message box besides.
TEST_F(WindowHelpTest, AMissingHelpFileIsToldInTheHelpWindowAlone) {
  form->Help1->trigger();
  THelpWindow* help = form->helpWindow();
  ASSERT_NE(help, nullptr);
  EXPECT_TRUE(help->isVisible());
  EXPECT_TRUE(help->shownFile().isEmpty());
  EXPECT_TRUE(help->browser()->toPlainText().contains(QString::fromStdString(currentDirectory() + "/VanteloC.html")));
  EXPECT_TRUE(dialogs.errors.empty());
  EXPECT_TRUE(dialogs.messages.empty());
}

// Joining "/" and "/VanteloC.html" without care would give "//VanteloC.html"; the last two checks
// rule that out. The test needs a root without such a file, because the path is read from the text
// shown when the file is missing.
TEST_F(WindowHelpTest, StartedInTheRootTheHelpFileIsTheRootsOwn) {
  ASSERT_FALSE(std::filesystem::exists("/VanteloC.html"));
  InDirectory root("/");
  ASSERT_TRUE(root.ok);
  // Never closed: a close would write the settings file into the root.
  TForm1 window;
  // The window is built after the directory change because it takes its home directory then. It is
  // also destroyed before root, which changes back.
  ASSERT_EQ(window.homeDir, "/");
  window.Help1->trigger();
  const QString told = window.helpWindow()->browser()->toPlainText();
  EXPECT_TRUE(told.contains(QStringLiteral(" /VanteloC.html"))) << told.toStdString();
  EXPECT_FALSE(told.contains(QStringLiteral("//"))) << told.toStdString();
}

}  // namespace
}  // namespace vantelo
