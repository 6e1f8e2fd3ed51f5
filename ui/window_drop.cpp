// Files and folders dropped onto the main window.
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QMimeData>
#include <QUrl>
#include <optional>

#include "platform/file.h"
#include "ui/Vantelo.h"
#include "ui/error_box.h"
#include "ui/file_list.h"
#include "ui/file_system.h"
#include "ui/folder_list.h"

using namespace vantelo;

namespace {

// The first local path a drop carries, as the system spells it.
std::optional<std::string> droppedPath(const QMimeData* data) {
  if (data == nullptr) return std::nullopt;
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) return QFile::encodeName(url.toLocalFile()).toStdString();
  }
  return std::nullopt;
}

// What the window takes: a folder, or a file the file list would show.
bool takes(const std::string& path, const std::string& mask) {
  if (folderExists(path)) return true;
  const std::string name = path.substr(path.find_last_of('/') + 1);
  return fileExists(path) && matchesMask(name, mask);
}

}  // namespace

void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  const std::optional<std::string> path = droppedPath(event->mimeData());
  if (path && takes(plainFolder(*path), edFile->mask())) event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent* event) {
  const std::optional<std::string> path = droppedPath(event->mimeData());
  if (!path) return;
  event->acceptProposedAction();
  reportErrors(dialogs_, [&] { openDropped(*path); });
}

void TForm1::openDropped(const std::string& dropped) {
  const std::string path = plainFolder(dropped);
  if (folderExists(path)) {
    edFolder->setDirectory(path);
    return;
  }
  if (!takes(path, edFile->mask())) return;
  const std::size_t slash = path.find_last_of('/');
  // Through the folder list, whose change moves the file list, as a pick there would.
  edFolder->setDirectory(slash == 0 ? std::string("/") : path.substr(0, slash));
  const std::string name = path.substr(slash + 1);
  // A file made a moment ago may not be listed yet.
  if (!edFile->selectName(name)) {
    edFile->refresh();
    (void)edFile->selectName(name);
  }
}
