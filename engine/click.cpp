/*
 * Maps a sensitivity to the limits of the click test.
 */
#include "engine/click.h"

namespace vantelo {

ClickThresholds thresholdsFor(Sensitivity sensitivity) {
  switch (sensitivity) {
    case Sensitivity::Low:
      return {3000, 4};
    case Sensitivity::High:
      return {500, 2};
    case Sensitivity::Mid:
      break;
  }
  // Mid, with M = 0: spikes must exceed 1000 · 3 = 3000.
  return {1000, 3};
}

}  // namespace vantelo
