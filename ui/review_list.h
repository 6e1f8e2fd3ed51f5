#pragma once

#include <QTableView>

namespace vantelo {

// The review's list of clicks: a table read as a list box, so that Home and
// End go to the first and last click (a table would move along the row).
class ReviewList final : public QTableView {
  Q_OBJECT
public:
  using QTableView::QTableView;

protected:
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override {
    if (action == MoveHome || action == MoveEnd) {
      const int row = action == MoveHome ? 0 : model()->rowCount() - 1;
      return model()->index(row, currentIndex().isValid() ? currentIndex().column() : 0);
    }
    return QTableView::moveCursor(action, modifiers);
  }
};

}  // namespace vantelo
