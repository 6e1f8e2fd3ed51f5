#pragma once

#include <QWidget>
#include <cstdint>
#include <vector>

#include "ui/wave_columns.h"

namespace vantelo {

// A stereo stretch drawn as an audio editor draws it: left above right,
// min/max bars per pixel column when the stretch has more frames than the
// view has columns, else each sample a point joined by lines. The frames of
// the click under review are shaded in its channel.
class WaveView final : public QWidget {
  Q_OBJECT
public:
  explicit WaveView(QWidget* parent = nullptr);

  // The samples (interleaved), and the frames [markFirst, markEnd) of
  // channel markChannel that the click covers, counted from the stretch's start.
  void setWave(std::vector<std::int16_t> samples, std::int64_t markFirst, std::int64_t markEnd, int markChannel);
  // The sample value drawn at the top of a lane: the loudest of what is
  // compared, so that a quiet passage and its click both show, and the two
  // views of one click are drawn to one scale.
  void setPeak(int peak);
  [[nodiscard]] int peak() const { return peak_; }
  // Nothing to draw; text says why.
  void setEmpty(const QString& text);

  [[nodiscard]] const std::vector<std::int16_t>& samples() const { return samples_; }
  // What the view draws for a channel at its width: per-column bars, or
  // empty when it draws points.
  [[nodiscard]] std::vector<WaveColumn> columns(int channel) const;
  [[nodiscard]] std::int64_t frames() const { return static_cast<std::int64_t>(samples_.size() / 2); }

  QSize sizeHint() const override { return {600, 120}; }
  QSize minimumSizeHint() const override { return {120, 60}; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  void drawLane(QPainter& painter, const QRect& lane, int channel) const;
  void drawColumns(QPainter& painter, const QRect& lane, int channel) const;
  void drawPoints(QPainter& painter, const QRect& lane, int channel) const;
  [[nodiscard]] int yOf(const QRect& lane, int value) const;

  std::vector<std::int16_t> samples_;
  std::int64_t markFirst_ = 0;
  std::int64_t markEnd_ = 0;
  int markChannel_ = 0;
  int peak_ = 32768;
  QString emptyText_;
};

}  // namespace vantelo
