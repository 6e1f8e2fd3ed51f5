/*
 * Maps the marks onto the widget's width and back, for drawing and for choosing a click by mouse
 * or keyboard. User input goes through choose(), which updates the strip and then emits chosen;
 * the owner uses setCurrent(), which stays silent, so the two can follow each other without a
 * loop. Column positions are computed from the current width when needed, so a resize leaves
 * nothing stale.
 */
#include "ui/review_strip.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <algorithm>
#include <cmath>

#include "ui/review_model.h"

namespace vantelo {

// The frame count is held at 1 or more because xOf divides by it, even when the length of the
// recording is not known.
ReviewStrip::ReviewStrip(std::shared_ptr<const RepairMarks> marks, std::int64_t fileFrames, QWidget* parent)
    : QWidget(parent), marks_(std::move(marks)), fileFrames_(std::max<std::int64_t>(fileFrames, 1)) {
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(QStringLiteral("クリックの位置"));
  describe();
}

// With 600 columns and 6000 frames, frame 25 falls in column 25 * 600 / 6000 = 2. The clamp puts
// marks beyond the end in the last column, which also keeps density's index in range.
int ReviewStrip::xOf(std::int64_t frame) const {
  const int w = std::max(width(), 1);
  return static_cast<int>(std::clamp<std::int64_t>(frame * w / fileFrames_, 0, w - 1));
}

int ReviewStrip::rowAt(int x) const {
  // With no marks there is no nearest one; choose() ignores the -1.
  if (rowCount() == 0) return -1;
  const int w = std::max(width(), 1);
  // The middle of the column: the frames it stands for lie either side.
  const std::int64_t frame = (2 * std::int64_t{std::clamp(x, 0, w - 1)} + 1) * fileFrames_ / (2 * w);
  return static_cast<int>(nearestMark(marks_->marks(), frame));
}

// One counter per column, and at least one even at width 0, so that paintEvent can take the
// maximum without an empty check.
std::vector<std::uint32_t> ReviewStrip::density() const {
  std::vector<std::uint32_t> counts(static_cast<std::size_t>(std::max(width(), 1)));
  for (const RepairMark& m : marks_->marks()) ++counts[static_cast<std::size_t>(xOf(m.frame))];
  return counts;
}

// A row outside the list becomes -1, so the other methods can index the marks with current_ once
// they have ruled out a negative value.
void ReviewStrip::setCurrent(int row) {
  current_ = row >= 0 && row < rowCount() ? row : -1;
  describe();
  update();
}

// Choosing the current row again emits nothing. The strip is already updated when chosen goes out,
// so a receiver sees the new current().
void ReviewStrip::choose(int row) {
  if (row < 0 || row >= rowCount() || row == current_) return;
  setCurrent(row);
  emit chosen(row);
}

void ReviewStrip::describe() {
  if (current_ < 0) {
    setAccessibleDescription(QStringLiteral("%1 個").arg(rowCount()));
    return;
  }
  const RepairMark& m = marks_->marks()[static_cast<std::size_t>(current_)];
  setAccessibleDescription(QStringLiteral("%1 / %2 個目、%3、%4")
                               .arg(current_ + 1)
                               .arg(rowCount())
                               .arg(ReviewModel::timeText(m.frame, marks_->sampleRate()))
                               .arg(m.channel == 0 ? QStringLiteral("左") : QStringLiteral("右")));
}

void ReviewStrip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().base());
  const std::vector<std::uint32_t> counts = density();
  // The fullest column sets the scale, so bar heights are relative to this recording and this
  // width.
  const std::uint32_t most = *std::max_element(counts.begin(), counts.end());
  const int h = height() - 2;
  painter.setPen(QColor(40, 90, 170));
  if (most > 0) {
    const double scale = std::log1p(static_cast<double>(most));
    for (std::size_t x = 0; x < counts.size(); ++x) {
      if (counts[x] == 0) continue;
      // At least a third of the height: a single click must be seen.
      const double share = 0.33 + 0.67 * std::log1p(static_cast<double>(counts[x])) / scale;
      // With 1000 clicks in the fullest column, a single click gets 0.33 + 0.67 * 0.693 / 6.909,
      // about 0.40 of the height: 16 of 42 pixels.
      const int bar = std::max(1, static_cast<int>(share * h));
      painter.drawLine(static_cast<int>(x), height() - 1, static_cast<int>(x), height() - 1 - bar);
    }
  }
  if (current_ >= 0) {
    // Kept whole inside the strip, and edged in white so that it shows
    // over a strip full of bars.
    const int x = std::clamp(xOf(marks_->marks()[static_cast<std::size_t>(current_)].frame), 2, std::max(2, width() - 3));
    // Five white pixels, then three red ones over their middle, leave a white edge of one pixel on
    // both sides. At width 600 the centre stays within 2 to 597.
    painter.fillRect(QRect(x - 2, 0, 5, height()), Qt::white);
    painter.fillRect(QRect(x - 1, 0, 3, height()), QColor(210, 30, 30));
  }
  painter.setPen(palette().mid().color());
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  if (hasFocus()) {
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.rect = rect().adjusted(2, 2, -2, -2);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
  }
}

void ReviewStrip::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  setFocus(Qt::MouseFocusReason);
  choose(rowAt(event->position().toPoint().x()));
}

void ReviewStrip::keyPressEvent(QKeyEvent* event) {
  const int last = rowCount() - 1;
  if (last < 0) return QWidget::keyPressEvent(event);
  const std::int64_t step = fileFrames_ / 20;
  // With no current click, paging starts from the beginning of the recording, and either arrow
  // direction lands on the first click.
  const std::int64_t here = current_ < 0 ? 0 : marks_->marks()[static_cast<std::size_t>(current_)].frame;
  switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
      return choose(std::max(current_ - 1, 0));
    case Qt::Key_Right:
    case Qt::Key_Down:
      return choose(std::min(current_ + 1, last));
    case Qt::Key_Home:
      return choose(0);
    case Qt::Key_End:
      return choose(last);
    case Qt::Key_PageUp:
      return choose(static_cast<int>(nearestMark(marks_->marks(), here - step)));
    case Qt::Key_PageDown:
      return choose(static_cast<int>(nearestMark(marks_->marks(), here + step)));
    default:
      return QWidget::keyPressEvent(event);
  }
}

}  // namespace vantelo
