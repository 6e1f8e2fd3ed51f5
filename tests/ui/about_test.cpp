#include "ui/about.h"

#include <QFile>
#include <QFontMetrics>
#include <QRegularExpression>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

TEST(AboutBox, CaptionsAndLayout) {
  TAboutBox box;
  EXPECT_EQ(box.windowTitle(), QStringLiteral("バージョン情報"));
  EXPECT_EQ(box.size(), QSize(298, 213));
  // Equal minimum and maximum sizes mean that the user cannot resize the window.
  EXPECT_EQ(box.minimumSize(), box.maximumSize());
  EXPECT_FALSE(box.windowFlags() & Qt::WindowMinimizeButtonHint);
  EXPECT_FALSE(box.windowFlags() & Qt::WindowMaximizeButtonHint);

  struct Case {
    QWidget* widget;
    QRect geometry;
    QString text;
  };
  const Case cases[] = {
      {box.Panel1, {8, 8, 281, 161}, {}},
      {box.ProgramIcon, {8, 8, 33, 33}, {}},
      {box.ProductName, {56, 8, 75, 16}, QStringLiteral("Vantelo")},
      {box.Version, {64, 32, 57, 12}, QStringLiteral("Version 1.2")},
      {box.Copyright, {8, 80, 169, 12}, {}},
      {box.Comments, {8, 104, 97, 24}, {}},
      {box.OKButton, {111, 180, 75, 25}, QStringLiteral("OK")},
  };
  for (const Case& c : cases) {
    ASSERT_NE(c.widget, nullptr);
    SCOPED_TRACE(c.widget->objectName().toStdString());
    // Labels keep their place and grow only if the font needs more room.
    EXPECT_EQ(c.widget->pos(), c.geometry.topLeft());
    // The icon is a QLabel too, but it shows a picture and does not depend on the font, so its
    // size must match exactly, like that of the panel and the button.
    if (qobject_cast<QLabel*>(c.widget) != nullptr && c.widget != box.ProgramIcon) {
      EXPECT_GE(c.widget->width(), c.geometry.width());
      EXPECT_GE(c.widget->height(), c.geometry.height());
    } else {
      EXPECT_EQ(c.widget->size(), c.geometry.size());
    }
    if (c.text.isEmpty()) continue;
    if (auto* l = qobject_cast<QLabel*>(c.widget)) {
      EXPECT_EQ(l->text(), c.text);
    } else if (auto* b = qobject_cast<QPushButton*>(c.widget)) {
      EXPECT_EQ(b->text(), c.text);
    }
  }
  EXPECT_EQ(box.ProgramIcon->parentWidget(), box.Panel1);
  EXPECT_EQ(box.Comments->parentWidget(), box.Panel1);
  EXPECT_FALSE(box.ProgramIcon->pixmap().isNull());
  EXPECT_EQ(box.font().pixelSize(), 12);
  EXPECT_EQ(box.ProductName->font().pixelSize(), 16);
  EXPECT_TRUE(box.OKButton->isDefault());
}

// The years the window states are the licence's, so that a new year in
// LICENSE cannot leave the window behind.
TEST(AboutBox, CopyrightYearsAreTheLicences) {
  QFile licence(QStringLiteral(VANTELO_SOURCE_DIR "/LICENSE"));
  ASSERT_TRUE(licence.open(QIODevice::ReadOnly));
  const QRegularExpressionMatch years =
      QRegularExpression(QStringLiteral("Copyright \\(c\\) ([0-9]{4})(?:-([0-9]{4}))? ")).match(QString::fromUtf8(licence.readAll()));
  ASSERT_TRUE(years.hasMatch());
  QString expected = years.captured(1);
  // The second year is optional in the pattern. A range is written with a hyphen in the licence
  // and with an en dash in the window; a single year stands alone.
  if (years.hasCaptured(2)) expected += QChar(0x2013) + years.captured(2);
  TAboutBox box;
  EXPECT_EQ(box.Copyright->text(), QStringLiteral("© %1 Vantelo 開発チーム").arg(expected));
}

// The texts must be readable in the room the layout gives them.
TEST(AboutBox, TextsFitTheirLabels) {
  TAboutBox box;
  struct Case {
    QLabel* label;
    int lines;
  };
  const Case cases[] = {{box.ProductName, 1}, {box.Version, 1}, {box.Copyright, 1}, {box.Comments, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label->objectName().toStdString());
    EXPECT_FALSE(c.label->text().isEmpty());
    QFontMetrics metrics(c.label->font());
    // The height of 1000 is ample, so just the label's width makes the text wrap, and the result
    // shows the height it really needs. A word too long to wrap shows up as a width beyond the
    // label's.
    QRect needed = metrics.boundingRect(QRect(0, 0, c.label->width(), 1000),
                                        Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, c.label->text());
    EXPECT_LE(needed.width(), c.label->width());
    EXPECT_LE(needed.height(), c.label->height());
    // Nothing runs out of the panel or into the next label.
    EXPECT_TRUE(box.Panel1->rect().contains(c.label->geometry()));
    // Half a line is added so that the division rounds to the nearest count. With a spacing of 12,
    // a height of 22 gives (22 + 6) / 12 = 2 lines, where plain division would give 1.
    int lines = (needed.height() + metrics.lineSpacing() / 2) / metrics.lineSpacing();
    EXPECT_EQ(lines, c.lines);
  }
  EXPECT_TRUE(box.Comments->wordWrap());
}

TEST(AboutBox, OpensCentredFirstThenWhereItWasLeft) {
  TAboutBox box;
  box.show();
  QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  // Up to 2 pixels off in total, as halving odd sizes can move a centre by a pixel in each
  // direction.
  EXPECT_LE((box.frameGeometry().center() - area.center()).manhattanLength(), 2);
  // accept() hides the window but the object lives on, so the second show tests that a position
  // set in between is kept and not centred again.
  box.accept();
  box.move(area.topLeft() + QPoint(40, 30));
  box.show();
  EXPECT_EQ(box.pos(), area.topLeft() + QPoint(40, 30));
  box.hide();
}

TEST(AboutBox, ClosesWithOkEnterOrTheCloseBoxButNotEscape) {
  struct Case {
    const char* name;
    std::function<void(TAboutBox&)> act;
    bool closes;
    int result;
  };
  const Case cases[] = {
      {"OK button", [](TAboutBox& b) { QTest::mouseClick(b.OKButton, Qt::LeftButton); }, true, QDialog::Accepted},
      {"Enter", [](TAboutBox& b) { QTest::keyClick(&b, Qt::Key_Return); }, true, QDialog::Accepted},
      {"close box", [](TAboutBox& b) { b.close(); }, true, QDialog::Rejected},
      {"Escape", [](TAboutBox& b) { QTest::keyClick(&b, Qt::Key_Escape); }, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TAboutBox box;
    // Shown without a modal loop; the keys and the close reach it the same.
    box.show();
    // Input is sent once the window is really on the screen, so that it does not get lost.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    // -1 is neither Accepted nor Rejected, so a matching result can only have been set by the
    // action. Without it, Rejected, which is 0, would match a dialog whose result was never set.
    box.setResult(-1);
    c.act(box);
    EXPECT_EQ(box.isVisible(), !c.closes);
    // Escape must leave the window open, so there is no result to compare and its -1 in the table
    // is not read.
    if (c.closes) {
      EXPECT_EQ(box.result(), c.result);
    }
    box.hide();
  }
}

}  // namespace
