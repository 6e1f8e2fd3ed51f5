/*
 * Answers the window's boxes from what the test set beforehand, and records each request before
 * answering it.
 */
#include "scripted_dialogs.h"

namespace vantelo::test {

Answer ScriptedDialogs::messageBox(QWidget* owner, const QString& text, Buttons buttons) {
  messages.push_back(text.toStdString());
  messageOwners.push_back(owner);
  // The text is already recorded when the hook runs, so it stays on record even if onMessage
  // throws.
  if (onMessage) onMessage(text.toStdString(), buttons);
  if (buttons == Buttons::Ok) return Answer::Ok;
  if (answers.empty()) return Answer::No;
  const Answer answer = answers.front();
  answers.pop_front();
  return answer;
}

void ScriptedDialogs::errorBox(QWidget*, const QString& text) { errors.push_back(text.toStdString()); }

bool ScriptedDialogs::saveFile(QWidget*, SaveDialog& dialog) {
  // Copied before the name is filled in, so the record shows the dialog as the window proposed it.
  saveDialogsSeen.push_back(dialog);
  if (!saveAnswer) return false;
  dialog.fileName = *saveAnswer;
  return true;
}

void ScriptedDialogs::showModal(QDialog& dialog) { modalsShown.push_back(&dialog); }

}  // namespace vantelo::test
