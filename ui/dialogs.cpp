#include "ui/dialogs.h"

#include <QCloseEvent>
#include <QDialog>
#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QSpacerItem>
#include <QTreeView>
#include <algorithm>

#include "ui/error_box.h"
#include "ui/save_dialog.h"

namespace vantelo {
namespace {

// A Yes/No question has no answer of its own for Escape or the close box:
// the user must choose one of its two buttons.
class QuestionBox final : public QMessageBox {
public:
  using QMessageBox::QMessageBox;

protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Escape) {
      event->accept();
      return;
    }
    QMessageBox::keyPressEvent(event);
  }
  void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

class QtDialogs final : public Dialogs {
public:
  Answer messageBox(QWidget* owner, const QString& text, Buttons buttons) override {
    const auto box = makeMessageBox(owner, text, buttons);
    box->exec();
    return answerOf(*box);
  }

  void errorBox(QWidget* owner, const QString& text) override { makeErrorBox(owner, text)->exec(); }

  bool saveFile(QWidget* owner, SaveDialog& dialog) override {
    const auto box = makeSaveDialog(owner, dialog);
    if (box->exec() != QDialog::Accepted) return false;
    const QStringList chosen = box->selectedFiles();
    if (chosen.isEmpty()) return false;
    dialog.fileName = chosen.first();
    return true;
  }

  void showModal(QDialog& dialog) override { dialog.exec(); }
};

// A caption of one blank: the platform puts the application's name in
// place of an empty one, and the system's own messages carry none.
const QString kNoCaption = QStringLiteral(" ");

// Room a window manager's title bar takes beside the title: its icon and
// up to three buttons, at a font's height each, and some margin.
int titleBarWidth(const QWidget& window) {
  const QFontMetrics metrics(window.font());
  return metrics.horizontalAdvance(window.windowTitle()) + 10 * metrics.height();
}

// A message box sizes itself to its text; one line as short as
// "I/O エラー (13)" leaves too little of the title bar for the title.
void keepTitleWhole(QMessageBox& box) {
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (grid == nullptr) return;
  grid->addItem(new QSpacerItem(titleBarWidth(box), 0, QSizePolicy::Fixed, QSizePolicy::Minimum), grid->rowCount(), 0,
                1, grid->columnCount());
}

// Lines below the first (a folder) may break after each "/", so that a long
// path wraps inside the box instead of running out of it.
QString breakableBelowFirstLine(const QString& text) {
  const qsizetype firstBreak = text.indexOf(QLatin1Char('\n'));
  if (firstBreak < 0) return text;
  QString rest = text.mid(firstBreak);
  rest.replace(QLatin1Char('/'), QStringLiteral("/\u200B"));
  return text.left(firstBreak) + rest;
}

// The save dialog's size, within the screen it opens on: room for the
// size, type and date columns whole beside a name column of some 40 characters.
constexpr QSize kSaveDialogSize(860, 520);

// Widens each column of the detail view but the name to its contents, with
// a little room to spare; the name column takes what is left.
void fitColumns(QTreeView& view) {
  const int spare = QFontMetrics(view.font()).averageCharWidth();
  for (int column = 1; column < view.header()->count(); ++column) {
    const int before = view.header()->sectionSize(column);
    view.resizeColumnToContents(column);
    const int fitted = view.header()->sectionSize(column) + spare;
    view.header()->resizeSection(column, std::max(before, fitted));
  }
}

void sizeSaveDialog(QFileDialog& box) {
  QScreen* screen = box.screen();
  const QRect room = screen != nullptr ? screen->availableGeometry() : QRect(QPoint(), kSaveDialogSize);
  box.resize(kSaveDialogSize.boundedTo(room.size()));
  auto* view = box.findChild<QTreeView*>(QStringLiteral("treeView"));
  if (view == nullptr) return;
  view->header()->setStretchLastSection(false);
  view->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  // The columns' texts are there once the folder has been read, some time
  // after the dialog has opened.
  if (auto* model = box.findChild<QFileSystemModel*>()) {
    QObject::connect(model, &QFileSystemModel::directoryLoaded, view, [view] { fitColumns(*view); });
  }
  fitColumns(*view);
}

}  // namespace

Dialogs& qtDialogs() {
  static QtDialogs real;
  return real;
}

std::unique_ptr<QMessageBox> makeMessageBox(QWidget* owner, const QString& text, Buttons buttons) {
  std::unique_ptr<QMessageBox> box;
  if (buttons == Buttons::YesNo) {
    box = std::make_unique<QuestionBox>(owner);
    box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box->setDefaultButton(QMessageBox::Yes);
  } else {
    box = std::make_unique<QMessageBox>(owner);
    box->setStandardButtons(QMessageBox::Ok);
    box->setDefaultButton(QMessageBox::Ok);
    box->setEscapeButton(QMessageBox::Ok);
  }
  box->setWindowTitle(kNoCaption);
  box->setIcon(QMessageBox::NoIcon);
  box->setTextFormat(Qt::PlainText);
  box->setText(text);
  return box;
}

std::unique_ptr<QMessageBox> makeErrorBox(QWidget* owner, const QString& text) {
  auto box = std::make_unique<QMessageBox>(QMessageBox::Critical, QString::fromUtf8(kApplicationTitle), text,
                                           QMessageBox::Ok, owner);
  box->setTextFormat(Qt::PlainText);
  box->setText(breakableBelowFirstLine(text));
  box->setEscapeButton(QMessageBox::Ok);
  keepTitleWhole(*box);
  return box;
}

std::unique_ptr<QFileDialog> makeSaveDialog(QWidget* owner, const SaveDialog& dialog) {
  auto box = std::make_unique<QFileDialog>(owner);
  // The desktop's own dialog would speak the desktop's language.
  box->setOption(QFileDialog::DontUseNativeDialog);
  box->setAcceptMode(QFileDialog::AcceptSave);
  box->setNameFilters(qtNameFilters(dialog.filter));
  box->setDefaultSuffix(dialog.defaultExt);
  box->setOption(QFileDialog::DontConfirmOverwrite, !dialog.overwritePrompt);
  if (!dialog.initialDir.isEmpty()) box->setDirectory(dialog.initialDir);
  if (!dialog.fileName.isEmpty()) box->selectFile(dialog.fileName);
  sizeSaveDialog(*box);
  return box;
}

Answer answerOf(const QMessageBox& box) {
  switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Yes:
      return Answer::Yes;
    case QMessageBox::No:
      return Answer::No;
    case QMessageBox::Ok:
      return Answer::Ok;
    default:
      // Not closed through a button: only an OK box can be.
      return box.standardButtons() & QMessageBox::Ok ? Answer::Ok : Answer::No;
  }
}

}  // namespace vantelo
