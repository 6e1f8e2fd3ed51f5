/*
 * Builds table cells from a pass's marks on request: the view asks for a row and column, and the
 * text is made from the mark at that row. Nothing is cached and no change is signalled, so the
 * marks must stay the same while a view shows them. The time text also serves the strip's
 * accessible description.
 */
#include "ui/review_model.h"

#include <QLocale>

namespace vantelo {

ReviewModel::ReviewModel(std::shared_ptr<const RepairMarks> marks, QObject* parent)
    : QAbstractTableModel(parent), marks_(std::move(marks)) {}

int ReviewModel::rowCount(const QModelIndex& parent) const {
  // A valid parent is a cell, and a table's cells have no children, so it must report 0 rows.
  return parent.isValid() ? 0 : static_cast<int>(marks_->marks().size());
}

int ReviewModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QString ReviewModel::timeText(std::int64_t frame, std::uint32_t sampleRate) {
  if (sampleRate == 0) return QStringLiteral("—");
  // Adding half the rate rounds to the nearest microsecond: frame 1 at 44100 gives 1022050 / 44100
  // = 23, where plain division would give 22. Minutes are not split into hours, so 3600 seconds
  // reads "60:00.000000".
  const std::int64_t micros = (frame * 1000000 + sampleRate / 2) / sampleRate;
  const std::int64_t seconds = micros / 1000000;
  return QStringLiteral("%1:%2.%3")
      .arg(seconds / 60)
      .arg(seconds % 60, 2, 10, QLatin1Char('0'))
      .arg(micros % 1000000, 6, 10, QLatin1Char('0'));
}

QVariant ReviewModel::data(const QModelIndex& index, int role) const {
  const std::vector<RepairMark>& all = marks_->marks();
  if (!index.isValid() || index.row() < 0 || static_cast<std::size_t>(index.row()) >= all.size()) return {};
  if (role == Qt::TextAlignmentRole) {
    return index.column() == ChannelColumn ? int(Qt::AlignCenter) : int(Qt::AlignRight | Qt::AlignVCenter);
  }
  if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) return {};
  const RepairMark& mark = all[static_cast<std::size_t>(index.row())];
  switch (index.column()) {
    case TimeColumn:
      return timeText(mark.frame, marks_->sampleRate());
    case ChannelColumn:
      return mark.channel == 0 ? QStringLiteral("左") : QStringLiteral("右");
    case WidthColumn:
      return QStringLiteral("%1 サンプル").arg(mark.width);
    case FrameColumn:
      return QString::number(mark.frame);
    default:
      return {};
  }
}

QVariant ReviewModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, orientation, role);
  switch (section) {
    case TimeColumn:
      return QStringLiteral("時刻");
    case ChannelColumn:
      return QStringLiteral("チャンネル");
    case WidthColumn:
      return QStringLiteral("幅");
    case FrameColumn:
      return QStringLiteral("位置（フレーム）");
    default:
      return {};
  }
}

}  // namespace vantelo
