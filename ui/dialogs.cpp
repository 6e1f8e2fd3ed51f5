#include "ui/dialogs.h"

#include <QCloseEvent>
#include <QDialog>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMessageBox>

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

Dialogs* installed = nullptr;

// A caption of one blank: the platform puts the application's name in
// place of an empty one, and the system's own messages carry none.
const QString kNoCaption = QStringLiteral(" ");

}  // namespace

Dialogs& dialogs() {
  static QtDialogs real;
  return installed != nullptr ? *installed : real;
}

void installDialogs(Dialogs* d) { installed = d; }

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
  box->setEscapeButton(QMessageBox::Ok);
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
