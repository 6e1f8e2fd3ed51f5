#pragma once

#include <QString>
#include <QWidget>

class QTextBrowser;

// The program's help viewer: a window of its own beside the main window
// (not modal) that shows an HTML help file. Whatever goes wrong with the
// file is told in this window; the main window reports nothing.
class THelpWindow : public QWidget {
  Q_OBJECT
public:
  explicit THelpWindow(QWidget* parent = nullptr);

  // Shows the help file at its start: the file named path, or else path
  // with ".html" appended. Brings the window up.
  void showContents(const QString& path);

  // The file shown now; empty when none could be read.
  [[nodiscard]] QString shownFile() const { return shownFile_; }
  [[nodiscard]] QTextBrowser* browser() const { return browser_; }

private:
  void showProblem(const QString& text);

  QTextBrowser* browser_ = nullptr;
  QString shownFile_;
};
