#pragma once

#include <QString>
#include <memory>

#include "platform/message_box.h"

class QDialog;
class QFileDialog;
class QMessageBox;
class QWidget;

namespace vantelo {

struct SaveDialog;

// Every modal box and dialog of the window goes through here, so that tests
// can answer them without opening one: the window, its lists, its job bridge
// and the application are each handed the Dialogs they show, qtDialogs()
// unless a test hands its own.
class Dialogs {
public:
  virtual ~Dialogs() = default;
  // The system's own messages (messageBox): empty caption, no icon.
  virtual Answer messageBox(QWidget* owner, const QString& text, Buttons buttons) = 0;
  // The error box: caption "Vantelo", error icon, OK. text is shown as is.
  virtual void errorBox(QWidget* owner, const QString& text) = 0;
  // Shows the save dialog set up in dialog; on confirmation stores the chosen
  // full path in dialog.fileName and returns true.
  virtual bool saveFile(QWidget* owner, SaveDialog& dialog) = 0;
  // Shows a window of the program modally until the user closes it.
  virtual void showModal(QDialog& dialog) = 0;
};

// The real ones: Qt's boxes and dialogs, shown modally.
[[nodiscard]] Dialogs& qtDialogs();

// The box messageBox shows, not yet shown: OK alone, or Yes and No, the
// first button the default. An OK box answers OK to Escape and its close
// box; a Yes/No box ignores both and closes only through its buttons.
[[nodiscard]] std::unique_ptr<QMessageBox> makeMessageBox(QWidget* owner, const QString& text, Buttons buttons);
// The error box, not yet shown.
[[nodiscard]] std::unique_ptr<QMessageBox> makeErrorBox(QWidget* owner, const QString& text);
// The save dialog set up as dialog says, not yet shown: Qt's own dialog, so
// that it speaks the window's language, opening in dialog.initialDir, or in
// the folder of dialog.fileName when that is a full path.
[[nodiscard]] std::unique_ptr<QFileDialog> makeSaveDialog(QWidget* owner, const SaveDialog& dialog);
// The answer of a box from makeMessageBox once it has been closed.
[[nodiscard]] Answer answerOf(const QMessageBox& box);

}  // namespace vantelo
