#include "engine/wide_settings.h"

namespace vantelo {

const WideSettings& wideSettingsFor(Sensitivity sensitivity) {
  // Low takes only what is plainly a click; high also the faint ones.
  static constexpr WideSettings kLow{6.0f, 8, 320, 40.0, 4.0, 20.0, 2.5, 3};
  static constexpr WideSettings kMid{5.0f, 8, 320, 24.0, 3.0, 12.0, 2.0, 3};
  static constexpr WideSettings kHigh{4.0f, 8, 320, 16.0, 2.5, 8.0, 1.6, 3};
  switch (sensitivity) {
    case Sensitivity::Low:
      return kLow;
    case Sensitivity::High:
      return kHigh;
    case Sensitivity::Mid:
      break;
  }
  return kMid;
}

}  // namespace vantelo
