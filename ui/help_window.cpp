#include "ui/help_window.h"

#include <QFile>
#include <QFileInfo>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>

#include "ui/app_icon.h"

THelpWindow::THelpWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("HelpWindow"));
  setWindowTitle(QStringLiteral("Vantelo ヘルプ"));
  setWindowIcon(vanteloIcon());
  resize(560, 480);
  browser_ = new QTextBrowser(this);
  browser_->setOpenExternalLinks(true);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(browser_);
}

void THelpWindow::showContents(const QString& path) {
  // The name is given without an extension; the file on disk has ".html".
  const QString file = QFileInfo(path).isFile() ? path : path + QStringLiteral(".html");
  shownFile_.clear();
  QFile in(file);
  if (!QFileInfo(file).isFile()) {
    showProblem(QStringLiteral("ヘルプファイルが見つかりません: %1").arg(file));
  } else if (!in.open(QIODevice::ReadOnly)) {
    showProblem(QStringLiteral("ヘルプファイルを読み取れません: %1").arg(file));
  } else {
    in.close();
    // Through its address, so that links within the file and to files
    // beside it work, whatever the file's name ends in.
    const QUrl url = QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath());
    // The same address again is read again: the file may have changed.
    if (browser_->source() == url) {
      browser_->reload();
    } else {
      browser_->setSource(url, QTextDocument::HtmlResource);
    }
    browser_->moveCursor(QTextCursor::Start);
    shownFile_ = file;
  }
  show();
  raise();
  activateWindow();
}

void THelpWindow::showProblem(const QString& text) {
  browser_->clearHistory();
  browser_->setPlainText(text);
}
