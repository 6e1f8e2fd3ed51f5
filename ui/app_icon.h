#pragma once

#include <QIcon>

// The program's icon, 32 by 32 and 16 by 16: the main window's, the version
// window's and the desktop entry's.
[[nodiscard]] QIcon vanteloIcon();
