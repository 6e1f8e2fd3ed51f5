#include "ui/file_list.h"

#include <QFile>
#include <utility>

#include "ui/file_system.h"
#include "ui/row_height.h"

namespace vantelo {
namespace {

constexpr int kItemHeight = 12;
constexpr int kNameRole = Qt::UserRole;

}  // namespace

FileListBox::FileListBox(std::string mask, QWidget* parent) : QListWidget(parent), mask_(std::move(mask)) {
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
}

void FileListBox::setDirectory(const std::string& folder) {
  const std::string target = plainFolder(folder);
  if (target == directory_) return;
  const std::vector<std::string> names = fileNames(target, mask_);
  directory_ = target;
  fill(names);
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
