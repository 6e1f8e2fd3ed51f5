#include "ui/screen_fit.h"

#include <algorithm>

namespace vantelo {
namespace {

// The start of a span of length size moved into [low, low + room).
int fitSpan(int start, int size, int low, int room) {
  if (size >= room) return low;
  return std::clamp(start, low, low + room - size);
}

}  // namespace

QPoint fitOnScreen(const QRect& outer, const QRect& available) {
  if (available.isEmpty() || available.contains(outer)) return outer.topLeft();
  return {fitSpan(outer.left(), outer.width(), available.left(), available.width()),
          fitSpan(outer.top(), outer.height(), available.top(), available.height())};
}

}  // namespace vantelo
