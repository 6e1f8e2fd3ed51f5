#include "ui/file_list.h"

#include <QFile>
#include <QFileSystemWatcher>
#include <QKeyEvent>
#include <QScrollBar>
#include <utility>

#include "ui/file_system.h"
#include "ui/row_height.h"

namespace vantelo {
namespace {

constexpr int kItemHeight = 12;
constexpr int kNameRole = Qt::UserRole;

// The keys that move a list box's selection.
bool movesSelection(int key) {
  switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
      return true;
    default:
      return false;
  }
}

}  // namespace

FileListBox::FileListBox(std::string mask, QWidget* parent)
    : QListWidget(parent), mask_(std::move(mask)), watcher_(new QFileSystemWatcher(this)) {
  setSelectionMode(QAbstractItemView::SingleSelection);
  setItemDelegate(new RowHeightDelegate(kItemHeight, this));
  setUniformItemSizes(true);
  connect(this, &QListWidget::itemSelectionChanged, this, [this] { selectionMoved(); });
  directory_ = plainFolder(".");
  // A window must open even in a folder it may not read; its owner shows why.
  try {
    fill(fileNames(directory_, mask_));
  } catch (const IoError&) {
    readError_ = std::current_exception();
    fill({});
  }
  watch();
  // A folder that has gone or cannot be read any more keeps its list
  // quietly; the user hears of it on the next move or F5.
  connect(watcher_, &QFileSystemWatcher::directoryChanged, this, [this] {
    try {
      refresh();
    } catch (const IoError&) {
    }
  });
}

void FileListBox::setDirectory(const std::string& folder) {
  const std::string target = plainFolder(folder);
  if (target == directory_) return;
  const std::vector<std::string> names = fileNames(target, mask_);
  directory_ = target;
  fill(names);
  watch();
  emit changed();
}

char FileListBox::drive() const { return kRootDrive; }

void FileListBox::setDrive(char drive) {
  requireRootDrive(drive);
}

void FileListBox::reread() {
  fill(fileNames(directory_, mask_));
  emit changed();
}

void FileListBox::refresh() {
  const std::vector<std::string> now = fileNames(directory_, mask_);
  if (now == names()) return;
  const std::string kept = lastSelected_;
  const int top = verticalScrollBar()->value();
  fill(now);
  filling_ = true;
  const bool stillThere = !kept.empty() && selectName(kept);
  filling_ = false;
  verticalScrollBar()->setValue(top);
  if (stillThere) {
    lastSelected_ = kept;
  } else if (!kept.empty()) {
    emit changed();
  }
}

bool FileListBox::selectName(const std::string& name) {
  for (int row = 0; row < count(); ++row) {
    if (item(row)->data(kNameRole).toByteArray().toStdString() == name) {
      setCurrentRow(row);
      scrollToItem(item(row));
      return true;
    }
  }
  return false;
}

void FileListBox::keyPressEvent(QKeyEvent* event) {
  // With nothing selected (a list just read), the first key that moves the
  // selection selects the first file, as a list box does: the view's own
  // current entry, set when the focus came in, would make Down skip it.
  if (movesSelection(event->key()) && event->modifiers() == Qt::NoModifier && selectedItems().isEmpty() &&
      count() > 0) {
    setCurrentRow(0);
    scrollToTop();
    event->accept();
    return;
  }
  QListWidget::keyPressEvent(event);
}

std::vector<std::string> FileListBox::names() const {
  std::vector<std::string> out;
  out.reserve(static_cast<std::size_t>(count()));
  for (int row = 0; row < count(); ++row) out.push_back(item(row)->data(kNameRole).toByteArray().toStdString());
  return out;
}

void FileListBox::watch() {
  const QStringList watched = watcher_->directories();
  if (!watched.isEmpty()) watcher_->removePaths(watched);
  // A folder that cannot be watched (the system's limit reached) is
  // refreshed by F5 alone.
  (void)watcher_->addPath(QFile::decodeName(QByteArray::fromStdString(directory_)));
}

std::string FileListBox::selectedName() const {
  const QList<QListWidgetItem*> selected = selectedItems();
  return selected.isEmpty() ? std::string() : selected.first()->data(kNameRole).toByteArray().toStdString();
}

std::string FileListBox::fileName() const {
  const std::string name = selectedName();
  return name.empty() ? std::string() : joinPath(directory_, name);
}

void FileListBox::fill(const std::vector<std::string>& names) {
  filling_ = true;
  clear();
  for (const std::string& name : names) {
    const QByteArray bytes = QByteArray::fromStdString(name);
    auto* item = new QListWidgetItem(QFile::decodeName(bytes), this);
    item->setData(kNameRole, bytes);
  }
  setCurrentRow(-1);
  filling_ = false;
  lastSelected_.clear();
}

void FileListBox::selectionMoved() {
  if (filling_) return;
  std::string now = selectedName();
  if (now == lastSelected_) return;
  lastSelected_ = std::move(now);
  emit changed();
}

}  // namespace vantelo
