#include <QAbstractButton>
#include <QPushButton>
#include <QCoreApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <gtest/gtest.h>
#include <stdexcept>

#include <sys/stat.h>

#include "scripted_dialogs.h"
#include "support/temp_dir.h"
#include "ui/dialogs.h"
#include "ui/error_box.h"
#include "ui/save_dialog.h"

namespace vantelo {
namespace {

TEST(ErrorBox, AppendsAFullStopOnlyAfterALastByteThatSortsAfterIt) {
  const struct {
    const char* message;
    const char* shown;
  } cases[] = {
      {"", ""},
      {"I/O エラー (21)", "I/O エラー (21)"},  // ")" sorts before "."
      {"Disk full.", "Disk full."},
      {"a-", "a-"},                                   // "-" sorts before "."
      {"a/", "a/."},                                  // "/" sorts after "."
      {"Out of memory", "Out of memory."},
      {"/x/VanteloC.ini に書き込めません", "/x/VanteloC.ini に書き込めません."},
      {"MCI デバイスがありません", "MCI デバイスがありません."},
      {"終了しました。", "終了しました。."},  // a Japanese full stop is a Japanese character
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(errorBoxText(c.message), c.shown);
  }
}

TEST(ErrorBox, NamesTheErrorItCaught) {
  EXPECT_EQ(errorMessage(std::make_exception_ptr(std::runtime_error("broken"))), "broken");
  EXPECT_EQ(errorMessage(std::make_exception_ptr(42)), "原因不明のエラー");
}

TEST(ErrorBox, IsCaptionedWithTheTitleAndCarriesTheErrorIconAndOkAlone) {
  const auto box = makeErrorBox(nullptr, QStringLiteral("I/O エラー (2)"));
  EXPECT_EQ(box->windowTitle(), "Vantelo");
  EXPECT_EQ(box->icon(), QMessageBox::Critical);
  EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
  EXPECT_EQ(box->text(), "I/O エラー (2)");
}

TEST(ErrorBox, ErrorsEscapingAnyEventAreShownAndTheProgramGoesOn) {
  // A receiver whose event handling fails, as a platform call inside a
  // handler can.
  class Failing : public QObject {
  public:
    bool event(QEvent* e) override {
      if (e->type() == QEvent::User) throw std::runtime_error("handler failed");
      return QObject::event(e);
    }
  } failing;
  test::ScriptedDialogs dialogs;
  QEvent event(QEvent::User);
  EXPECT_FALSE(QCoreApplication::sendEvent(&failing, &event));
  EXPECT_EQ(dialogs.errors, std::vector<std::string>{"handler failed."});

  // And again: nothing of the first failure is left over.
  QEvent again(QEvent::User);
  (void)QCoreApplication::sendEvent(&failing, &again);
  EXPECT_EQ(dialogs.errors.size(), 2u);
}

TEST(MessageBox, HasNoCaptionNoIconAndTheFirstButtonAsDefault) {
  const struct {
    Buttons buttons;
    QMessageBox::StandardButtons standard;
    QMessageBox::StandardButton first;
  } cases[] = {{Buttons::Ok, QMessageBox::Ok, QMessageBox::Ok},
               {Buttons::YesNo, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.buttons));
    const auto box = makeMessageBox(nullptr, QStringLiteral("終了しました。"), c.buttons);
    // Blank, but not empty: the platform shows the application's name in
    // place of an empty caption.
    EXPECT_FALSE(box->windowTitle().isEmpty());
    EXPECT_TRUE(box->windowTitle().trimmed().isEmpty());
    EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
    EXPECT_EQ(box->text(), "終了しました。");
    EXPECT_EQ(box->standardButtons(), c.standard);
    EXPECT_EQ(static_cast<QAbstractButton*>(box->defaultButton()), box->button(c.first));
  }
}

// The boxes are shown without a modal loop here, and answered by keys and
// the close request as the user would.
TEST(MessageBox, AnOkBoxClosesWithEscapeOrItsCloseBoxAnsweringOk) {
  for (bool byEscape : {true, false}) {
    SCOPED_TRACE(byEscape ? "Escape" : "close box");
    const auto box = makeMessageBox(nullptr, QStringLiteral("終了しました。"), Buttons::Ok);
    box->show();
    if (byEscape) {
      QTest::keyClick(box.get(), Qt::Key_Escape);
    } else {
      box->close();
    }
    EXPECT_FALSE(box->isVisible());
    EXPECT_EQ(answerOf(*box), Answer::Ok);
  }
}

TEST(MessageBox, AYesNoBoxIgnoresEscapeAndItsCloseBoxAndEnterAnswersYes) {
  const auto box = makeMessageBox(nullptr, QStringLiteral("上書きしますか？"), Buttons::YesNo);
  box->show();
  QTest::keyClick(box.get(), Qt::Key_Escape);
  EXPECT_TRUE(box->isVisible());
  EXPECT_FALSE(box->close());
  EXPECT_TRUE(box->isVisible());
  QTest::keyClick(box.get(), Qt::Key_Return);
  EXPECT_FALSE(box->isVisible());
  EXPECT_EQ(answerOf(*box), Answer::Yes);

  const auto declined = makeMessageBox(nullptr, QStringLiteral("上書きしますか？"), Buttons::YesNo);
  declined->show();
  declined->button(QMessageBox::No)->click();
  EXPECT_FALSE(declined->isVisible());
  EXPECT_EQ(answerOf(*declined), Answer::No);
}

// The window's application object loads Qt's own Japanese texts, whatever
// the locale the tests run in.
TEST(JapaneseTexts, StandardButtonsTheSaveDialogAndTheEditMenuReadInJapanese) {
  const auto box = makeMessageBox(nullptr, QStringLiteral("上書きしますか？"), Buttons::YesNo);
  EXPECT_TRUE(box->button(QMessageBox::Yes)->text().startsWith(QStringLiteral("はい")));
  EXPECT_TRUE(box->button(QMessageBox::No)->text().startsWith(QStringLiteral("いいえ")));

  SaveDialog settings;
  settings.filter = QStringLiteral("Wave File(.wav)|*.wav");
  const auto dialog = makeSaveDialog(nullptr, settings);
  EXPECT_EQ(dialog->windowTitle(), QStringLiteral("名前を付けて保存"));
  EXPECT_TRUE(dialog->labelText(QFileDialog::FileName).startsWith(QStringLiteral("ファイル名")));
  EXPECT_EQ(dialog->labelText(QFileDialog::Reject), QStringLiteral("キャンセル"));
  EXPECT_TRUE(dialog->labelText(QFileDialog::Accept).startsWith(QStringLiteral("保存")));

  QLineEdit edit;
  const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
  QStringList texts;
  for (const QAction* a : menu->actions()) texts << a->text().section(QLatin1Char('\t'), 0, 0);
  for (const char* expected : {"元に戻す(&U)", "コピー(&C)", "貼り付け(&P)"}) {
    SCOPED_TRACE(expected);
    EXPECT_TRUE(texts.contains(QString::fromUtf8(expected))) << texts.join(QLatin1Char('|')).toStdString();
  }
}

TEST(SaveDialog, OpensInTheFolderItIsGivenOrInTheFolderOfTheNameChosenLastTime) {
  test::TempDir dir;
  ::mkdir(dir.file("shown").c_str(), 0755);
  ::mkdir(dir.file("earlier").c_str(), 0755);
  SaveDialog settings;
  settings.filter = QStringLiteral("Wave File(.wav)|*.wav");
  settings.initialDir = QString::fromStdString(dir.file("shown"));
  EXPECT_EQ(makeSaveDialog(nullptr, settings)->directory().absolutePath().toStdString(), dir.file("shown"));

  settings.fileName = QString::fromStdString(dir.file("earlier/out.wav"));
  const auto again = makeSaveDialog(nullptr, settings);
  EXPECT_EQ(again->directory().absolutePath().toStdString(), dir.file("earlier"));
  EXPECT_EQ(again->selectedFiles(), QStringList{settings.fileName});
}

TEST(SaveDialog, TheFilterReadsAsTheToolkitWantsIt) {
  EXPECT_EQ(qtNameFilters("Wave File(.wav)|*.wav"), QStringList{"Wave File(.wav) (*.wav)"});
  EXPECT_EQ(qtNameFilters("A|*.a|B|*.b"), (QStringList{"A (*.a)", "B (*.b)"}));
  EXPECT_TRUE(qtNameFilters("").isEmpty());
}

}  // namespace
}  // namespace vantelo
