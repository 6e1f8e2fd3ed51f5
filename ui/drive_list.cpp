/*
 * Stores a drive's character code as its item's data, which reading and selecting both go by
 * instead of the displayed text.
 */
#include "ui/drive_list.h"

#include "ui/file_system.h"

namespace vantelo {

DriveComboBox::DriveComboBox(QWidget* parent) : QComboBox(parent) {
  addItem(QString(QLatin1Char(kRootDrive)), QVariant::fromValue(static_cast<int>(kRootDrive)));
  setCurrentIndex(0);
  // Connected last, so that filling the list above raises no changed.
  connect(this, &QComboBox::currentIndexChanged, this, [this] { emit changed(); });
}

char DriveComboBox::drive() const {
  const int index = currentIndex();
  return index < 0 ? '\0' : static_cast<char>(itemData(index).toInt());
}

void DriveComboBox::setDrive(char drive) {
  const char lower = drive >= 'A' && drive <= 'Z' ? static_cast<char>(drive - 'A' + 'a') : drive;
  const int index = findData(QVariant::fromValue(static_cast<int>(lower)));
  // For an unlisted drive findData gives -1, which setCurrentIndex would take as clearing the
  // selection.
  if (index >= 0) setCurrentIndex(index);
}

}  // namespace vantelo
