#pragma once

#include <QStyledItemDelegate>

namespace vantelo {

// Gives every row of a list the same height: the list's own item height, or
// the font's line height where that is larger, so that no name is cut.
class RowHeightDelegate : public QStyledItemDelegate {
public:
  RowHeightDelegate(int itemHeight, QObject* parent) : QStyledItemDelegate(parent), itemHeight_(itemHeight) {}

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(std::max(itemHeight_, option.fontMetrics.height()));
    return size;
  }

private:
  int itemHeight_;
};

}  // namespace vantelo
