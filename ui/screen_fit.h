#pragma once

#include <QPoint>
#include <QRect>

namespace vantelo {

// Where a window whose outer rectangle is outer goes on a screen whose free
// area is available: its own place when it lies wholly inside; otherwise
// moved the least that brings it inside, and to the area's top-left corner
// along a side the window is longer than the area. An empty area (no screen
// known) keeps the place.
[[nodiscard]] QPoint fitOnScreen(const QRect& outer, const QRect& available);

}  // namespace vantelo
