#include "ui/app_icon.h"

// The resources live in a static library; nothing would pull them into the
// program unless they are registered by name.
static void registerResources() { Q_INIT_RESOURCE(resources); }

QIcon vanteloIcon() {
  static const bool registered = (registerResources(), true);
  (void)registered;
  QIcon icon;
  icon.addFile(QStringLiteral(":/icons/vantelo-32.png"), QSize(32, 32));
  icon.addFile(QStringLiteral(":/icons/vantelo-16.png"), QSize(16, 16));
  return icon;
}
