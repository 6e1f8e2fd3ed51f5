#include <QAbstractButton>
#include <QPushButton>
#include <QCoreApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QStyle>
#include <QTreeView>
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
#include "ui/file_system.h"
#include "ui/save_dialog.h"
#include "ui_test_support.h"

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

// The box of a folder that cannot be listed: the error's own text, the
// folder on the next line, and room enough for all of it and for the title.
TEST(ErrorBox, AFolderThatCannotBeListedIsNamedOnASecondLineAndNothingIsCut) {
  test::TempDir dir;
  const std::string deep = dir.file(std::string(60, 'd') + "/" + std::string(60, 'e') + "/" + std::string(60, 'f'));
  for (const std::string& folder : {dir.file("locked"), deep}) {
    SCOPED_TRACE(folder);
    const std::exception_ptr error = std::make_exception_ptr(IoError(13, folder));
    const std::string text = errorBoxTextOf(error);
    EXPECT_EQ(text, "I/O エラー (13)\n" + folder);
    const auto box = makeErrorBox(nullptr, QString::fromStdString(text));
    box->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
    const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    ASSERT_NE(label, nullptr);
    const QFontMetrics metrics(box->font());
    // The title with a title bar's icon and buttons beside it.
    EXPECT_GE(box->width(), metrics.horizontalAdvance(QStringLiteral("Vantelo")) + 6 * metrics.height());
    // The label holds the whole text at the width it has.
    EXPECT_GE(label->height(), label->heightForWidth(label->width()));
    EXPECT_LE(label->geometry().right(), box->width());
    EXPECT_GE(label->width(), metrics.horizontalAdvance(QStringLiteral("I/O エラー (13)")));
    // The folder reads as it is, whatever breaks its line.
    EXPECT_EQ(label->text().remove(QChar(0x200B)).toStdString(), text);
    box->close();
  }
  // Other errors keep their one line.
  EXPECT_EQ(errorBoxTextOf(std::make_exception_ptr(std::runtime_error("broken"))), "broken.");
  EXPECT_EQ(errorBoxTextOf(std::make_exception_ptr(IoError(19))), "I/O エラー (19)");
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
  test::ScriptedDialogs& dialogs = test::applicationDialogs();
  dialogs.errors.clear();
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

// The save dialog shows its columns whole: size, type and date of a wave
// file, beside the name.
TEST(SaveDialog, OpensLargeEnoughToShowItsColumnsWhole) {
  test::TempDir dir;
  test::writeText(dir.file("side A take 1.wav"), std::string(70 * 1024 * 1024 / 1024, 'x'));
  SaveDialog settings;
  settings.filter = QStringLiteral("Wave File(.wav)|*.wav");
  settings.initialDir = QString::fromStdString(dir.path());
  const auto box = makeSaveDialog(nullptr, settings);
  // A desktop font larger than the columns' first widths allow for.
  QFont large = box->font();
  large.setPixelSize(18);
  box->setFont(large);
  box->setViewMode(QFileDialog::Detail);
  box->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
  auto* view = box->findChild<QTreeView*>(QStringLiteral("treeView"));
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(test::waitUntil([&] { return view->model()->rowCount(view->rootIndex()) == 1; }));
  QCoreApplication::processEvents();
  const QModelIndex row = view->model()->index(0, 0, view->rootIndex());
  const QFontMetrics metrics(view->font());
  int total = 0;
  for (int column = 0; column < view->header()->count(); ++column) {
    SCOPED_TRACE(column);
    const QString header = view->model()->headerData(column, Qt::Horizontal).toString();
    const QString text = view->model()->data(row.siblingAtColumn(column)).toString();
    // The text, with the margins a cell draws on either side of it.
    const int margins = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
    const int needed = std::max(metrics.horizontalAdvance(text), metrics.horizontalAdvance(header)) + margins;
    EXPECT_GE(view->header()->sectionSize(column), needed) << text.toStdString();
    total += view->header()->sectionSize(column);
  }
  // Every column lies in the view, none behind its scroll bar.
  EXPECT_LE(total, view->viewport()->width());
  box->close();
}

TEST(SaveDialog, TheFilterReadsAsTheToolkitWantsIt) {
  EXPECT_EQ(qtNameFilters("Wave File(.wav)|*.wav"), QStringList{"Wave File(.wav) (*.wav)"});
  EXPECT_EQ(qtNameFilters("A|*.a|B|*.b"), (QStringList{"A (*.a)", "B (*.b)"}));
  EXPECT_TRUE(qtNameFilters("").isEmpty());
}

}  // namespace
}  // namespace vantelo
