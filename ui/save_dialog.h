#pragma once

#include <QString>

class QWidget;

namespace vantelo {

class Dialogs;

// The window's save dialog (dlSAVE): its settings, and the name chosen in it,
// which it keeps from one showing to the next.
struct SaveDialog {
  bool overwritePrompt = false;  // ask before accepting the name of an existing file
  QString filter;                // "description|pattern", pairs joined by "|"
  QString defaultExt;            // added to a typed name that has none
  QString initialDir;            // the folder it opens in, unless fileName names one
  QString fileName;              // the name chosen last time; empty at first

  // Shows the dialog modally over owner, through dialogs. True when the
  // user confirmed a name, which is then in fileName; a cancel changes nothing.
  bool execute(Dialogs& dialogs, QWidget* owner);
};

// filter in the form a Qt file dialog reads: "description (pattern)" per pair.
[[nodiscard]] QStringList qtNameFilters(const QString& filter);

}  // namespace vantelo
