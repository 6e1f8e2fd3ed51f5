#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;

// The version window ("バージョン情報"), shown modally from the Help menu.
// One instance lives from start-up to the end; it opens centred on the
// screen the first time and where the user left it afterwards.
class TAboutBox : public QDialog {
  Q_OBJECT
public:
  explicit TAboutBox(QWidget* parent = nullptr);

  QFrame* Panel1 = nullptr;
  QLabel* ProgramIcon = nullptr;
  QLabel* ProductName = nullptr;
  QLabel* Version = nullptr;
  QLabel* Copyright = nullptr;
  QLabel* Comments = nullptr;
  QPushButton* OKButton = nullptr;

protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  bool shownBefore_ = false;
};
