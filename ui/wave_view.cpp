/*
 * Paints a stereo stretch in two lanes, or a text when there are no samples. The setters only
 * store what to show and ask for a repaint; paintEvent then splits the height and has drawLane put
 * down the shading, zero line, letter and wave, in that order, so that the wave stays on top. The
 * choice between bars and points is made anew at each paint from the current width, so a resize
 * can change it.
 */
#include "ui/wave_view.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace vantelo {
// A value of peak_ lands one pixel inside the lane, and louder ones are held at its edge. With top
// 0, height 60 and peak 1000, the value 1000 gives 1, 0 gives 30 and -1000 gives 59.
int WaveView::yOf(const QRect& lane, int value) const {
  const double mid = lane.top() + lane.height() / 2.0;
  const double y = mid - value * (lane.height() / 2.0 - 1) / peak_;
  return static_cast<int>(std::clamp<double>(y, lane.top(), lane.bottom()));
}

void WaveView::setPeak(int peak) {
  // At least 1, even for a silent stretch, because yOf divides by it.
  peak_ = std::clamp(peak, 1, 32768);
  update();
}

WaveView::WaveView(QWidget* parent) : QWidget(parent) {
  setFocusPolicy(Qt::NoFocus);
  // Qt then skips erasing the background, so paintEvent must fill the whole rectangle itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void WaveView::setWave(std::vector<std::int16_t> samples, std::int64_t markFirst, std::int64_t markEnd,
                       int markChannel) {
  samples_ = std::move(samples);
  markFirst_ = markFirst;
  markEnd_ = markEnd;
  markChannel_ = markChannel;
  emptyText_.clear();
  update();
}

void WaveView::setEmpty(const QString& text) {
  samples_.clear();
  emptyText_ = text;
  update();
}

std::vector<WaveColumn> WaveView::columns(int channel) const { return waveColumns(samples_, channel, width()); }

void WaveView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().base());
  painter.setPen(palette().mid().color());
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  if (samples_.empty()) {
    painter.setPen(palette().text().color());
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, emptyText_);
    return;
  }
  // An odd height gives its spare pixel row to the lower lane.
  const int half = height() / 2;
  drawLane(painter, QRect(0, 0, width(), half), 0);
  drawLane(painter, QRect(0, half, width(), height() - half), 1);
}

void WaveView::drawLane(QPainter& painter, const QRect& lane, int channel) const {
  const std::int64_t n = frames();
  if (channel == markChannel_ && markEnd_ > markFirst_) {
    // The left edge rounds down and the right edge up, with two pixels as the least width, so a
    // short click stays visible: at width 600, frames 30000 to 30003 of 60000 give 300 and 301,
    // widened to 2.
    const int left = static_cast<int>(markFirst_ * width() / n);
    const int right = static_cast<int>((markEnd_ * width() + n - 1) / n);
    painter.fillRect(QRect(left, lane.top(), std::max(right - left, 2), lane.height()), QColor(255, 215, 200));
  }
  painter.setPen(palette().midlight().color());
  painter.drawLine(lane.left(), yOf(lane, 0), lane.right(), yOf(lane, 0));
  painter.setPen(palette().text().color());
  painter.drawText(lane.adjusted(4, 2, 0, 0), Qt::AlignLeft | Qt::AlignTop,
                   channel == 0 ? QStringLiteral("左") : QStringLiteral("右"));
  painter.setPen(QColor(20, 70, 160));
  // Must agree with the test in waveColumns, which returns nothing for this many frames or fewer;
  // otherwise the lane would stay without a wave.
  if (n > width()) {
    drawColumns(painter, lane, channel);
  } else {
    drawPoints(painter, lane, channel);
  }
}

void WaveView::drawColumns(QPainter& painter, const QRect& lane, int channel) const {
  const std::vector<WaveColumn> bars = columns(channel);
  for (std::size_t x = 0; x < bars.size(); ++x) {
    painter.drawLine(static_cast<int>(x), yOf(lane, bars[x].high), static_cast<int>(x), yOf(lane, bars[x].low));
  }
}

void WaveView::drawPoints(QPainter& painter, const QRect& lane, int channel) const {
  const std::int64_t n = frames();
  const double step = static_cast<double>(width()) / static_cast<double>(n);
  QPainterPath path;
  for (std::int64_t f = 0; f < n; ++f) {
    // The half step centres a sample in its share of the width: 100 frames over 600 pixels start
    // at x = 3.
    const QPointF at((static_cast<double>(f) + 0.5) * step, yOf(lane, samples_[static_cast<std::size_t>(2 * f + channel)]));
    if (f == 0) {
      path.moveTo(at);
    } else {
      path.lineTo(at);
    }
  }
  painter.setRenderHint(QPainter::Antialiasing);
  // The dots of the lane above must not fill this lane's line.
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(path);
  // Far enough apart, the samples themselves show as dots.
  if (step < 4) return;
  painter.setBrush(painter.pen().color());
  for (std::int64_t f = 0; f < n; ++f) {
    const QPointF at((static_cast<double>(f) + 0.5) * step, yOf(lane, samples_[static_cast<std::size_t>(2 * f + channel)]));
    painter.drawEllipse(at, 1.5, 1.5);
  }
}

}  // namespace vantelo
