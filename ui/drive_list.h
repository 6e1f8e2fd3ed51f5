#pragma once

#include <QComboBox>

namespace vantelo {

// The drive list (cbDrive1): a drop-down list of the system's drives. There
// is one, "/". Raises changed whenever the drive it holds changes, by the
// user's pick or by setDrive, and never otherwise.
class DriveComboBox : public QComboBox {
  Q_OBJECT
public:
  explicit DriveComboBox(QWidget* parent = nullptr);

  // The drive held, as its lower-case letter; '\0' when none.
  [[nodiscard]] char drive() const;
  // Holds drive. A drive that is not listed is ignored; the drive already
  // held changes nothing.
  void setDrive(char drive);

signals:
  void changed();
};

}  // namespace vantelo
