#pragma once

#include <QFont>

namespace vantelo {

// The font of every control: "ＭＳ Ｐゴシック" where the system has it, else a
// Japanese UI font, 12 pixels high, regular, so that every caption renders.
[[nodiscard]] QFont windowFont();

}  // namespace vantelo
