#pragma once

#include <QString>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/dialogs.h"
#include "ui/save_dialog.h"

namespace vantelo::test {

// Answers every box and dialog of the window from a script, without showing
// anything, and records what would have been shown. Handed to the window
// (or a list, a job bridge) in place of qtDialogs().
class ScriptedDialogs final : public Dialogs {
public:
  ScriptedDialogs() = default;
  ScriptedDialogs(const ScriptedDialogs&) = delete;
  ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

  Answer messageBox(QWidget* owner, const QString& text, Buttons buttons) override;
  void errorBox(QWidget* owner, const QString& text) override;
  bool saveFile(QWidget* owner, SaveDialog& dialog) override;
  void showModal(QDialog& dialog) override;

  // Runs while a message box would be shown, before it is answered.
  std::function<void(const std::string& text, Buttons buttons)> onMessage;
  // Answers for Yes/No questions, in order; No when they run out.
  std::deque<Answer> answers;
  // The name the save dialog is confirmed with; nothing cancels it.
  std::optional<QString> saveAnswer;

  std::vector<std::string> messages;  // texts of every message box, in order
  std::vector<QWidget*> messageOwners;
  std::vector<std::string> errors;    // texts of every error box
  std::vector<SaveDialog> saveDialogsSeen;
  std::vector<QDialog*> modalsShown;
};

// The dialogs of the test program's Application: what escapes an event
// handler outside the window's own shows there. Defined by the program's main.
[[nodiscard]] ScriptedDialogs& applicationDialogs();

}  // namespace vantelo::test
