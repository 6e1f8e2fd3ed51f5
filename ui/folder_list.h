#pragma once

#include <QListWidget>
#include <exception>
#include <string>

#include "ui/dialogs.h"

namespace vantelo {

// The folder list (edFolder): shows one folder with the folders above it and
// its subfolders (hidden ones left out). The user enters a folder by
// double-clicking it or pressing Enter on it; a single click only
// highlights. Raises changed after every move to another folder, whether
// the user entered it or code set it, and never otherwise.
class FolderListBox : public QListWidget {
  Q_OBJECT
public:
  // Shows the process's current folder. One that cannot be read is shown
  // alone, without subfolders, and the IoError is kept in readError(). A
  // folder the user cannot enter shows in the error box of dialogs.
  explicit FolderListBox(QWidget* parent = nullptr, Dialogs& dialogs = qtDialogs());

  // The error met reading the folder at construction; null when there was none.
  [[nodiscard]] std::exception_ptr readError() const { return readError_; }

  [[nodiscard]] const std::string& directory() const { return directory_; }
  // Moves to folder (made full and plain first). The folder already shown
  // changes nothing. A folder that cannot be read throws IoError and the
  // list stays where it was.
  void setDirectory(const std::string& folder);

  // The drive of the shown folder: always the one drive "/".
  [[nodiscard]] char drive() const;
  // Moves to the drive's current folder unless the shown folder lies on it
  // already. There is no drive but "/": any other throws IoError.
  void setDrive(char drive);

  // The full path an entry stands for.
  [[nodiscard]] static std::string folderOf(const QListWidgetItem& item);

signals:
  void changed();

protected:
  void keyPressEvent(QKeyEvent* event) override;

private:
  void enter(const QListWidgetItem* item);
  void rebuild(const std::vector<std::string>& subfolders);

  Dialogs& dialogs_;
  std::string directory_;
  std::exception_ptr readError_;
};

}  // namespace vantelo
