/*
 * Chooses the window's font from the families the system reports at each call.
 */
#include "ui/window_font.h"

#include <QFontDatabase>
#include <QStringList>

namespace vantelo {
namespace {

constexpr int kFontPixels = 12;

}  // namespace

QFont windowFont() {
  const QString preferred = QStringLiteral("ＭＳ Ｐゴシック");
  const QString fallback = QStringLiteral("Noto Sans CJK JP");
  QFont font(QFontDatabase::families().contains(preferred) ? preferred : fallback);
  // A size in pixels, unlike one in points, does not grow with the screen's DPI.
  font.setPixelSize(kFontPixels);
  font.setWeight(QFont::Normal);
  font.setStyle(QFont::StyleNormal);
  return font;
}

}  // namespace vantelo
