#pragma once

#include <QListWidget>
#include <exception>
#include <string>
#include <vector>

class QFileSystemWatcher;

namespace vantelo {

// The file list (edFile): the names of the ordinary files of one folder that
// match the mask in any letter case, sorted by name, hidden files left out;
// one entry at most is selected. Raises changed when the selection changes
// (mouse or keyboard) and after every re-read, and never otherwise. It
// refreshes itself when files come and go in the folder it shows.
class FileListBox : public QListWidget {
  Q_OBJECT
public:
  // Shows the matching files of the process's current folder. A folder
  // that cannot be read leaves the list empty, and the IoError is kept in
  // readError().
  explicit FileListBox(std::string mask, QWidget* parent = nullptr);

  // The error met reading the folder at construction; null when there was none.
  [[nodiscard]] std::exception_ptr readError() const { return readError_; }

  [[nodiscard]] const std::string& mask() const { return mask_; }
  [[nodiscard]] const std::string& directory() const { return directory_; }
  // Shows folder (made full and plain first): re-reads unless it is the
  // folder already shown. Throws IoError when the folder cannot be read, and
  // the list stays as it was.
  void setDirectory(const std::string& folder);

  // The drive of the shown folder: always the one drive "/".
  [[nodiscard]] char drive() const;
  // As FolderListBox::setDrive.
  void setDrive(char drive);

  // Reads the shown folder again: empties the list, fills it with the
  // matching names, selects nothing and raises changed. Throws IoError when
  // the folder cannot be read (it has gone), and the list stays as it was.
  void reread();

  // Reads the shown folder again for files added, removed or renamed
  // meanwhile, keeping the selected file selected while it is still there.
  // Raises changed only when the selection changed (its file has gone).
  // Throws IoError when the folder cannot be read, and the list stays.
  void refresh();

  // Selects the entry name (without folder), as a click on it would; false
  // when the list has no such entry.
  bool selectName(const std::string& name);

  // The selected name, without folder; empty when nothing is selected.
  [[nodiscard]] std::string selectedName() const;
  // The selected file's full path; empty when nothing is selected.
  [[nodiscard]] std::string fileName() const;

signals:
  void changed();

protected:
  void keyPressEvent(QKeyEvent* event) override;

private:
  void fill(const std::vector<std::string>& names);
  void selectionMoved();
  void watch();
  [[nodiscard]] std::vector<std::string> names() const;

  std::string mask_;
  std::string directory_;
  std::string lastSelected_;
  std::exception_ptr readError_;
  bool filling_ = false;
  // Refreshes the list when files come and go in the folder shown.
  QFileSystemWatcher* watcher_;
};

}  // namespace vantelo
