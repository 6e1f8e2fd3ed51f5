#include "ui/app_icon.h"

#include <QImage>

#include <gtest/gtest.h>

namespace {

TEST(AppIcon, HasBothSizesFromTheResources) {
  QIcon icon = vanteloIcon();
  ASSERT_FALSE(icon.isNull());
  QList<QSize> sizes = icon.availableSizes();
  EXPECT_TRUE(sizes.contains(QSize(32, 32)));
  EXPECT_TRUE(sizes.contains(QSize(16, 16)));
  // The picture is drawn, not an empty square: its centre is opaque and
  // its corner clear.
  QImage image = icon.pixmap(32, 32).toImage();
  EXPECT_EQ(qAlpha(image.pixel(16, 16)), 255);
  EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
}

}  // namespace
