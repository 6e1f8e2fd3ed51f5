/*
 * Shows the path down to one folder, and its subfolders below, as indented rows. Each row carries
 * its full path as data, so the text is for display only. Double click and Enter both lead through
 * enter to setDirectory, which reads the folder, stores it, rebuilds the rows and raises changed.
 * Errors of those user actions go to the error box, while code that calls setDirectory gets them
 * thrown.
 */
#include "ui/folder_list.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QStyle>

#include "ui/error_box.h"
#include "ui/file_system.h"
#include "ui/row_height.h"

namespace vantelo {
namespace {

constexpr int kItemHeight = 16;
// Holds the path as raw bytes, so opening a folder does not depend on its name surviving the
// conversion to QString.
constexpr int kFolderRole = Qt::UserRole;
// Each level down the folder tree is shifted this far to the right.
const QString kIndent = QStringLiteral("  ");

QString displayName(const std::string& name) { return QFile::decodeName(QByteArray::fromStdString(name)); }

std::string lastStep(const std::string& folder) {
  // "/a/b" gives "b"; the root has nothing after its "/" and would come out empty.
  return folder == "/" ? folder : folder.substr(folder.find_last_of('/') + 1);
}

}  // namespace

FolderListBox::FolderListBox(QWidget* parent, Dialogs& dialogs) : QListWidget(parent), dialogs_(dialogs) {
  setSelectionMode(QAbstractItemView::SingleSelection);
  setItemDelegate(new RowHeightDelegate(kItemHeight, this));
  setUniformItemSizes(true);
  connect(this, &QListWidget::itemDoubleClicked, this,
          [this](const QListWidgetItem* item) { reportErrors(dialogs_, [&] { enter(item); }); });
  directory_ = plainFolder(".");
  // A window must open even in a folder it may not read; its owner shows why.
  try {
    rebuild(subfolderNames(directory_));
  } catch (const IoError&) {
    readError_ = std::current_exception();
    rebuild({});
  }
}

void FolderListBox::setDirectory(const std::string& folder) {
  const std::string target = plainFolder(folder);
  if (target == directory_) return;
  // Read first: a folder that cannot be entered leaves the list as it was.
  const std::vector<std::string> subfolders = subfolderNames(target);
  // Must be set before rebuild, which derives the rows and their paths from it. The signal comes
  // last, so listeners find the new list complete.
  directory_ = target;
  rebuild(subfolders);
  emit changed();
}

char FolderListBox::drive() const { return kRootDrive; }

void FolderListBox::setDrive(char drive) {
  requireRootDrive(drive);
}

std::string FolderListBox::folderOf(const QListWidgetItem& item) {
  return item.data(kFolderRole).toByteArray().toStdString();
}

void FolderListBox::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    reportErrors(dialogs_, [&] { enter(currentItem()); });
    event->accept();
    return;
  }
  QListWidget::keyPressEvent(event);
}

void FolderListBox::enter(const QListWidgetItem* item) {
  // folderOf returns a string of its own, which is needed because rebuild deletes the item during
  // the move.
  if (item != nullptr) setDirectory(folderOf(*item));
}

void FolderListBox::rebuild(const std::vector<std::string>& subfolders) {
  clear();
  const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
  const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
  const std::vector<std::string> chain = foldersDownTo(directory_);
  QString indent;
  for (const std::string& folder : chain) {
    auto* item = new QListWidgetItem(open, indent + displayName(lastStep(folder)), this);
    item->setData(kFolderRole, QByteArray::fromStdString(folder));
    indent += kIndent;
  }
  // Taken before the subfolders are added, so it is the row of the shown folder: "/a/b" fills rows
  // 0 to 2 and gives 2.
  const int shown = count() - 1;
  for (const std::string& name : subfolders) {
    auto* item = new QListWidgetItem(closed, indent + displayName(name), this);
    item->setData(kFolderRole, QByteArray::fromStdString(joinPath(directory_, name)));
  }
  setCurrentRow(shown);
}

}  // namespace vantelo
