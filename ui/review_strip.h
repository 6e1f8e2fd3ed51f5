#pragma once

#include <QWidget>
#include <cstdint>
#include <memory>
#include <vector>

#include "jobs/repair_marks.h"

namespace vantelo {

// Where the clicks are across the whole recording: per pixel column a bar
// as high as the column holds clicks (on a log scale, so that one click
// shows beside a thousand), and a line at the current one. A click on the
// strip chooses the nearest click; with the focus, Left and Right go to the
// previous and next click, Home and End to the first and last, Page Up and
// Page Down a twentieth of the recording back and on.
class ReviewStrip final : public QWidget {
  Q_OBJECT
public:
  ReviewStrip(std::shared_ptr<const RepairMarks> marks, std::int64_t fileFrames, QWidget* parent = nullptr);

  [[nodiscard]] int current() const { return current_; }
  // Shows row as the current click; -1 for none. Emits nothing.
  void setCurrent(int row);
  // The click nearest to pixel column x.
  [[nodiscard]] int rowAt(int x) const;
  // Clicks per pixel column at the strip's width (for the drawing and tests).
  [[nodiscard]] std::vector<std::uint32_t> density() const;

  QSize sizeHint() const override { return {600, 44}; }
  QSize minimumSizeHint() const override { return {120, 32}; }

signals:
  // The user chose another click.
  void chosen(int row);

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  void choose(int row);
  [[nodiscard]] int rowCount() const { return static_cast<int>(marks_->marks().size()); }
  [[nodiscard]] int xOf(std::int64_t frame) const;
  void describe();

  std::shared_ptr<const RepairMarks> marks_;
  std::int64_t fileFrames_;
  int current_ = -1;
};

}  // namespace vantelo
