#pragma once

#include <QDialog>

// The version window ("バージョン情報"), opened from the Help menu.
class TAboutBox : public QDialog {
  Q_OBJECT
public:
  explicit TAboutBox(QWidget* parent = nullptr);
};
