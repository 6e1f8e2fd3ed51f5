#pragma once

#include <QAbstractTableModel>
#include <memory>

#include "jobs/repair_marks.h"

namespace vantelo {

// The list of the review window: one row per click or region of a pass,
// made from its mark when the view asks for it. Holds no object per row,
// so half a million clicks cost the marks' 8 bytes each and no more.
class ReviewModel final : public QAbstractTableModel {
  Q_OBJECT
public:
  enum Column { TimeColumn, ChannelColumn, WidthColumn, FrameColumn, ColumnCount };

  explicit ReviewModel(std::shared_ptr<const RepairMarks> marks, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

  [[nodiscard]] const std::vector<RepairMark>& marks() const { return marks_->marks(); }

  // "1:02.345678": minutes, seconds with six decimals; "—" at a rate of 0.
  [[nodiscard]] static QString timeText(std::int64_t frame, std::uint32_t sampleRate);

private:
  std::shared_ptr<const RepairMarks> marks_;
};

}  // namespace vantelo
