/*
 * Passes the save dialog on to Dialogs and rewrites its filter text for Qt.
 */
#include "ui/save_dialog.h"

#include <QStringList>

#include "ui/dialogs.h"

namespace vantelo {

bool SaveDialog::execute(Dialogs& dialogs, QWidget* owner) { return dialogs.saveFile(owner, *this); }

QStringList qtNameFilters(const QString& filter) {
  const QStringList parts = filter.split(QLatin1Char('|'));
  QStringList filters;
  // A last part without a pattern is dropped: "A|*.a|B" gives only "A (*.a)".
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    filters << parts[i] + QStringLiteral(" (") + parts[i + 1] + QLatin1Char(')');
  }
  return filters;
}

}  // namespace vantelo
