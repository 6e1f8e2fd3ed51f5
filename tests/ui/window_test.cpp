/*
 * Checks the main window from outside: where its controls stand, what they are called, how the
 * keyboard moves through them, how input and output paths follow the lists, and how a pass reports
 * its progress. Tests on WindowTest use the fixture's `form`, while those that need a different
 * frame, screen or palette build a form of their own. Either way the form gets a `dialogs` object
 * that gives prepared answers and records what the window wanted to show. The tests drive the
 * window by clicks, keys and direct calls, then read its fields. Many run in steps, each starting
 * from the state the last one left, so their order matters.
 */
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QMoveEvent>
#include <cmath>
#include <filesystem>
#include <sys/stat.h>

#include "engine/percent_text.h"
#include "platform/current_directory.h"
#include "ui/drive_list.h"
#include "ui/screen_fit.h"
#include "window_fixture.h"

namespace vantelo {
namespace {

using WindowTest = test::WindowFixture<>;

TEST_F(WindowTest, StartsWithEveryControlInItsPlaceAndStartValue) {
  TForm1& f = *form;
  const struct {
    QWidget* widget;
    QRect geometry;
    // Null leaves the text unchecked, while an empty string demands an empty text. lbDEL and
    // lbCHECK are listed with the same rectangle, {8, 320, 36, 12}, because they take turns there:
    // at the start the detection label shows and the removal label is hidden.
    const char* text;
  } controls[] = {
      {f.Label1, {8, 8, 89, 25}, "Input File"},
      {f.lbDEL, {8, 320, 36, 12}, "修正数"},
      {f.Label3, {8, 292, 36, 12}, "実行率"},
      {f.Label4, {192, 320, 24, 12}, "感度"},
      {f.lbCHECK, {8, 320, 36, 12}, "検出数"},
      {f.Bevel1, {8, 8, 89, 25}, nullptr},
      {f.edFolder, {16, 64, 161, 137}, nullptr},
      {f.edFile, {184, 40, 241, 161}, nullptr},
      {f.cdOutFile, {8, 216, 89, 25}, "Output File(&O)"},
      {f.ckAUTO, {112, 224, 217, 17}, "自動で出力ファイル名を設定"},
      {f.edOutFile, {16, 248, 425, 20}, ""},
      {f.cdDel, {440, 40, 81, 33}, "ノイズ除去(&D)"},
      {f.cdCheck, {440, 80, 81, 33}, "ノイズ検出(&C)"},
      {f.cdStop, {440, 120, 81, 33}, "中止(&S)"},
      {f.cdEnd, {440, 160, 81, 33}, "終了(&X)"},
      {f.edNum, {48, 316, 65, 20}, "0"},
      {f.edRate, {448, 288, 49, 20}, ""},
      {f.pbRate, {48, 290, 393, 17}, nullptr},
      {f.rdLow, {232, 318, 73, 17}, "LOW"},
      {f.rdMid, {296, 318, 73, 17}, "MID"},
      {f.rdHigh, {360, 318, 73, 17}, "HIGH"},
      {f.cbDrive1, {16, 40, 161, 18}, nullptr},
  };
  for (const auto& c : controls) {
    // The null test is needed because appending a null pointer to a std::string is undefined.
    SCOPED_TRACE(c.widget->metaObject()->className() + std::string(" ") + (c.text ? c.text : ""));
    // Measured in the client area: the radio buttons lie in a group that
    // draws nothing and spans them exactly.
    EXPECT_EQ(QRect(c.widget->mapTo(f.centralWidget(), QPoint(0, 0)), c.widget->size()), c.geometry);
    // mapTo() needs an ancestor of the widget. The group may stand between a radio button and the
    // central widget, but nothing deeper is accepted.
    const QWidget* parent = c.widget->parentWidget();
    EXPECT_TRUE(parent == f.centralWidget() || (parent == f.rdGroup && parent->parentWidget() == f.centralWidget()));
    EXPECT_TRUE(c.widget->isEnabled());
    // isVisible() is true only when the parents are shown as well, so this relies on the window
    // being on screen already.
    EXPECT_EQ(c.widget->isVisible(), c.widget != f.lbDEL);
    if (c.text == nullptr) continue;
    // QAbstractButton covers the push buttons, the check box and the radio buttons. A caption on a
    // widget that is neither label, button nor line edit would pass unchecked, so a new kind of
    // control in the table needs a branch here.
    if (auto* l = qobject_cast<QLabel*>(c.widget)) {
      EXPECT_EQ(l->text().toStdString(), c.text);
    } else if (auto* b = qobject_cast<QAbstractButton*>(c.widget)) {
      EXPECT_EQ(b->text().toStdString(), c.text);
    } else if (auto* e = qobject_cast<QLineEdit*>(c.widget)) {
      EXPECT_EQ(e->text().toStdString(), c.text);
    }
  }

  EXPECT_TRUE(f.ckAUTO->isChecked());
  EXPECT_TRUE(f.rdMid->isChecked());
  EXPECT_FALSE(f.rdLow->isChecked() || f.rdHigh->isChecked());
  EXPECT_EQ(f.sensitivity(), Sensitivity::Mid);
  EXPECT_EQ(f.pbRate->minimum(), 0);
  EXPECT_EQ(f.pbRate->maximum(), 100);
  EXPECT_EQ(f.pbRate->value(), 0);
  EXPECT_EQ(f.Label1->alignment(), Qt::AlignCenter);
  EXPECT_EQ(f.Label1->palette().color(QPalette::Window), QColor(192, 192, 192));
  EXPECT_EQ(f.edRate->palette().color(QPalette::Base), QColor(0, 255, 255));

  EXPECT_TRUE(f.inputPath.empty());
  EXPECT_TRUE(f.outputPath.empty());
  // The start-up directory, recorded when the window was created.
  EXPECT_EQ(f.homeDir, currentDirectory());
  EXPECT_EQ(f.checkThread, nullptr);
  EXPECT_EQ(f.delThread, nullptr);

  // The lists start on the current directory, nothing picked.
  EXPECT_EQ(f.cbDrive1->drive(), '/');
  EXPECT_EQ(f.edFolder->directory(), currentDirectory());
  EXPECT_EQ(f.edFile->directory(), currentDirectory());
  EXPECT_TRUE(f.edFile->selectedItems().isEmpty());
  EXPECT_EQ(f.edFile->mask(), "*.wav");
}

TEST_F(WindowTest, IsTheVanteloWindowAtItsPlaceInTheJapaneseFont) {
  EXPECT_EQ(form->windowTitle(), "Vantelo");
  // The size is the outer one, frame included, so the client area shrinks by whatever the window
  // manager adds.
  EXPECT_EQ(form->frameGeometry(), QRect(191, 108, 543, 391));
  const QFont font = form->cdCheck->font();
  EXPECT_EQ(font.pixelSize(), 12);
  EXPECT_FALSE(font.bold());
  // QFont::family() returns the family that was asked for, which need not be the one found on the
  // machine. That is why the glyphs are looked up separately through the metrics.
  EXPECT_TRUE(font.family() == "ＭＳ Ｐゴシック" || font.family() == "Noto Sans CJK JP") << font.family().toStdString();
  // Every Japanese caption has its glyphs in the font.
  EXPECT_TRUE(QFontMetrics(font).inFontUcs4(U'検'));
  EXPECT_TRUE(QFontMetrics(font).inFontUcs4(U'率'));
}

// A window manager that frames the window only after it has been shown, as
// real ones do: the frame is reported with a later move.
class LateFrameForm : public TForm1 {
public:
  using TForm1::TForm1;
  // Zero margins until a test sets them, which stands for a window manager that has not reported
  // its frame yet.
  QMargins frame;

protected:
  QMargins reportedFrame() const override { return frame; }
};

// With no frame known the client area takes the full 543 x 391. Once margins of 1, 20, 1 and 5 are
// reported, the client size becomes 543 - 1 - 1 = 541 by 391 - 20 - 5 = 366, and the position
// stays where it was.
TEST(WindowFrame, TheOuterSizeTakesInTheFrameOnceTheWindowManagerHasReportedIt) {
  test::ScriptedDialogs dialogs;
  LateFrameForm form(nullptr, dialogs);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  EXPECT_EQ(form.size(), QSize(543, 391));

  form.frame = QMargins(1, 20, 1, 5);
  // Old and new position are equal, so the event moves nothing and merely prompts the form to read
  // its frame again. sendEvent() delivers it before returning and does not take ownership, so one
  // event on the stack can be sent twice.
  QMoveEvent framed(form.pos(), form.pos());
  QCoreApplication::sendEvent(&form, &framed);
  EXPECT_EQ(form.size(), QSize(541, 366));
  EXPECT_EQ(form.pos(), QPoint(191, 108));

  // From then on the size is the user's, whatever the frame does.
  form.resize(600, 450);
  // Fitting the outer size to these margins again would give 535 x 357, so an unwanted second
  // adjustment could not go unnoticed.
  form.frame = QMargins(4, 30, 4, 4);
  QCoreApplication::sendEvent(&form, &framed);
  EXPECT_EQ(form.size(), QSize(600, 450));
}

// A screen too small for the window where it is meant to go: 1280 x 1024
// at a scale factor of 2, a panel at the top.
class SmallScreenForm : public TForm1 {
public:
  using TForm1::TForm1;

protected:
  // In scaled units the screen is 640 x 512, and the panel takes the top 24, which leaves a height
  // of 488.
  QRect availableScreenArea() const override { return {0, 24, 640, 488}; }
};

// At x = 191 the window would end at 191 + 543 = 734, beyond 640, so it moves left to 97. Its
// bottom edge, 108 + 391 = 499, is still above 24 + 488 = 512, so y does not change.
TEST(WindowPlace, TheWindowKeepsItsPlaceWhenItFitsAndIsMovedOntoASmallScreen) {
  test::ScriptedDialogs dialogs;
  SmallScreenForm form(nullptr, dialogs);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  EXPECT_EQ(form.frameGeometry().size(), QSize(543, 391));
  EXPECT_TRUE(QRect(0, 24, 640, 488).contains(form.frameGeometry())) << form.frameGeometry().x();
  // Moved no further than needed: flush with the right edge, top kept.
  EXPECT_EQ(form.frameGeometry().topLeft(), QPoint(640 - 543, 108));
}

// Each axis is settled by itself. With the panel at the top the usable area ends at 30 + 460 = 490
// and the window at 499, so it rises by 9 to y = 99. A window larger than the screen is put at the
// top left corner, which keeps its title and menu in reach. An empty available area means that no
// screen is known, and the position is left alone.
TEST(WindowPlace, FitOnScreenMovesTheLeastThatBringsTheWindowInside) {
  const struct {
    const char* name;
    QRect outer;
    QRect available;
    QPoint expected;
  } cases[] = {
      {"fits", {191, 108, 543, 391}, {0, 0, 1280, 1024}, {191, 108}},
      {"right side off", {191, 108, 543, 391}, {0, 0, 640, 512}, {97, 108}},
      {"bottom off, panel at the top", {191, 108, 543, 391}, {0, 30, 800, 460}, {191, 99}},
      {"another screen to the right", {191, 108, 543, 391}, {1280, 0, 1280, 1024}, {1280, 108}},
      {"larger than the screen", {191, 108, 543, 391}, {0, 0, 500, 300}, {0, 0}},
      {"no screen known", {191, 108, 543, 391}, {}, {191, 108}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(fitOnScreen(c.outer, c.available), c.expected);
  }
}

// WCAG's contrast ratio of two colours, 1 to 21.
double contrast(const QColor& a, const QColor& b) {
  // Each channel is made linear before weighting. The weights add up to 1, so black gives 0 and
  // white gives 1, and the two together reach (1 + 0.05) / (0 + 0.05) = 21.
  const auto luminance = [](const QColor& c) {
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
  };
  // The lighter colour goes on top whichever argument it came from, so the order of the two does
  // not matter and equal colours give 1.
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(WindowColours, TheSilverLabelAndTheAquaBoxReadInADarkTheme) {
  test::ScriptedDialogs dialogs;
  const QPalette before = QApplication::palette();
  QPalette dark = before;
  // The disabled group keeps its former colours and is not examined below.
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    dark.setColor(group, QPalette::Window, QColor(40, 40, 40));
    dark.setColor(group, QPalette::WindowText, QColor(235, 235, 235));
    dark.setColor(group, QPalette::Base, QColor(25, 25, 25));
    dark.setColor(group, QPalette::Text, QColor(235, 235, 235));
  }
  // Made in the dark theme, and switched to it while open.
  for (bool switchedLater : {false, true}) {
    SCOPED_TRACE(switchedLater ? "switched while open" : "made in it");
    if (!switchedLater) QApplication::setPalette(dark);
    TForm1 form(nullptr, dialogs);
    if (switchedLater) QApplication::setPalette(dark);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
      const QPalette label = form.Label1->palette();
      EXPECT_EQ(label.color(group, QPalette::Window), QColor(192, 192, 192));
      EXPECT_GE(contrast(label.color(group, QPalette::WindowText), label.color(group, QPalette::Window)), 4.5);
      const QPalette rate = form.edRate->palette();
      EXPECT_EQ(rate.color(group, QPalette::Base), QColor(0, 255, 255));
      EXPECT_GE(contrast(rate.color(group, QPalette::Text), rate.color(group, QPalette::Base)), 4.5);
    }
    // The palette belongs to the whole application. Without this the second round would make its
    // form in the dark theme too, and later tests would inherit it.
    QApplication::setPalette(before);
  }
}

TEST_F(WindowTest, ControlsWithoutACaptionAreNamedAsTheirLabelsSayForScreenReaders) {
  TForm1& f = *form;
  const struct {
    QWidget* widget;
    const char* name;
  } controls[] = {
      {f.edFile, "Input File"}, {f.edFolder, "フォルダー"}, {f.edOutFile, "Output File"},
      {f.edNum, "検出数"},      {f.edRate, "実行率"},     {f.pbRate, "実行率"},
  };
  for (const auto& c : controls) {
    SCOPED_TRACE(c.name);
    // The name is read through the accessibility interface, as a screen reader would get it, and
    // not from a property of the widget.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(c.widget);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name).toStdString(), c.name);
  }
  // The drive list by what it is for, not by the drive it holds; buttons
  // without their access-key hints; the bevel as the frame of what it frames.
  const struct {
    QWidget* widget;
    const char* name;
  } named[] = {
      {f.cdOutFile, "Output File"}, {f.cdDel, "ノイズ除去"}, {f.cdCheck, "ノイズ検出"},
      {f.cdStop, "中止"},       {f.cdEnd, "終了"},            {f.Bevel1, "Input File"}, {f.rdMid, "MID"},
  };
  for (const auto& c : named) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(c.widget)->text(QAccessible::Name).toStdString(), c.name);
  }
  // A combo box is named by its value on this platform; screen readers take
  // its caption from the label it is the buddy of.
  const auto labels = QAccessible::queryAccessibleInterface(f.cbDrive1)->relations(QAccessible::Label);
  // Stops the test before front() is called on an empty list. Each entry pairs the related object
  // with the kind of relation, so `first` is the label itself.
  ASSERT_EQ(labels.size(), 1);
  EXPECT_EQ(labels.front().first->text(QAccessible::Name).toStdString(), "ドライブ");
  // The three sensitivity buttons are one group, named as the label beside them.
  for (QWidget* r : {static_cast<QWidget*>(f.rdLow), static_cast<QWidget*>(f.rdMid), static_cast<QWidget*>(f.rdHigh)}) {
    // The group draws nothing, so its role and name in the accessibility tree are what tell a user
    // that the three buttons belong together.
    QAccessibleInterface* group = QAccessible::queryAccessibleInterface(r)->parent();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->role(), QAccessible::Grouping);
    EXPECT_EQ(group->text(QAccessible::Name).toStdString(), "感度");
  }
  // The count is named as the label beside it reads.
  f.setMode(PassMode::Remove);
  // setMode() swaps the two labels and has to rename the count box along with them. Both
  // directions are tried, since the box already starts out under the detection name.
  EXPECT_EQ(QAccessible::queryAccessibleInterface(f.edNum)->text(QAccessible::Name).toStdString(), "修正数");
  f.setMode(PassMode::Detect);
  EXPECT_EQ(QAccessible::queryAccessibleInterface(f.edNum)->text(QAccessible::Name).toStdString(), "検出数");
}

TEST_F(WindowTest, TheMenuBarReadsFilePlayOptionsHelp) {
  const QList<QAction*> bar = form->menuBar()->actions();
  // Hidden actions count too: S1 is one of the five although it is not visible. The loop below
  // indexes the list, so a wrong size must end the test here.
  ASSERT_EQ(bar.size(), 5);
  const struct {
    QAction* action;
    const char* caption;
    bool visible;
  } items[] = {{form->mFile->menuAction(), "ファイル(&F)", true},
               {form->N2, "再生(&P)", true},
               {form->S1, "停止(&S)", false},
               {form->mOptions->menuAction(), "オプション(&T)", true},
               {form->m_HELP->menuAction(), "ヘルプ(&H)", true}};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(items[i].caption);
    EXPECT_EQ(bar[i], items[i].action);
    EXPECT_EQ(bar[i]->text().toStdString(), items[i].caption);
    EXPECT_EQ(bar[i]->isVisible(), items[i].visible);
  }
  EXPECT_EQ(form->mFile->actions(), QList<QAction*>{form->m_End});
  EXPECT_EQ(form->m_End->text(), "終了(&X)");
  EXPECT_EQ(form->m_HELP->actions(), (QList<QAction*>{form->Help1, form->N1}));
  EXPECT_EQ(form->Help1->text(), "ヘルプ(&H)");
  EXPECT_EQ(form->N1->text(), "バージョン(&V)");
  expectOptionsMenuItems();
  EXPECT_EQ(form->mWideMode->text(), "ワイドモード（幅の広いクリックも修復）(&W)");
  EXPECT_TRUE(form->mWideMode->isCheckable());
  // Off at start, with no settings file: the spike test, as ever.
  EXPECT_FALSE(form->mWideMode->isChecked());
  EXPECT_EQ(form->repairMode(), RepairMode::Spike);
  // Triggering a checkable action toggles it as a click would, and repairMode() follows the check
  // mark.
  form->mWideMode->trigger();
  EXPECT_EQ(form->repairMode(), RepairMode::Wide);
  // The menu bar stays one row: the controls below it keep their places.
  EXPECT_LE(form->menuBar()->height(), form->menuBar()->sizeHint().height());
  // A menu bar wrapped onto a second row would push the central widget down, and the outer height
  // of the window would no longer leave room for the lowest controls.
  EXPECT_EQ(form->centralWidget()->mapTo(form.get(), QPoint(0, 0)).y(), form->menuBar()->height());
}

TEST_F(WindowTest, TheTabKeyVisitsTheControlsInOrderAndOnlyTheChosenRadioButton) {
  // Keyboard focus needs an active window. Without one focusWidget() may be null, and the key
  // presses below would have no target.
  QApplication::setActiveWindow(form.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  TForm1& f = *form;
  // A button other than the initial MID is chosen, so the walk shows that the tab stop follows the
  // choice and is not fixed to one button.
  f.rdHigh->setChecked(true);
  f.edFolder->setFocus();
  // The list ends with the control the walk starts from, so its 13 steps make a full round. Each
  // key goes to whatever has the focus, so one wrong stop also upsets the steps after it.
  const QWidget* expected[] = {f.edFile, f.cdOutFile, f.ckAUTO, f.edOutFile, f.cdDel, f.cdCheck, f.cdStop, f.cdEnd,
                               f.edNum,  f.edRate,    f.rdHigh, f.cbDrive1, f.edFolder};
  for (const QWidget* next : expected) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), next) << next->metaObject()->className();
  }
  // The arrow keys move within the group, and the new choice is the tab stop.
  f.rdHigh->setFocus();
  QTest::keyClick(f.rdHigh, Qt::Key_Left);
  EXPECT_EQ(QApplication::focusWidget(), f.rdMid);
  EXPECT_TRUE(f.rdMid->isChecked());
  f.edRate->setFocus();
  QTest::keyClick(f.edRate, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), f.rdMid);
}

TEST_F(WindowTest, EnteringAFolderEmptiesBothPathsAndKeepsTheOutputBox) {
  ::mkdir(dir.file("other").c_str(), 0755);
  writeWave("take1.wav", 100);
  writeWave("other/x.wav", 100);
  enter(dir.path());
  select("take1.wav");
  // Makes sure that a path was set in the first place; otherwise finding it empty later would
  // prove nothing.
  ASSERT_EQ(form->inputPath, dir.file("take1.wav"));

  enter(dir.file("other"));
  EXPECT_EQ(form->edFile->directory(), dir.file("other"));
  EXPECT_EQ(form->edFile->count(), 1);
  EXPECT_TRUE(form->edFile->selectedItems().isEmpty());
  EXPECT_EQ(form->inputPath, "");
  EXPECT_EQ(form->outputPath, "");
  // The box still shows the old name while outputPath is empty, so the text in the box cannot be
  // taken for the current output.
  EXPECT_EQ(form->edOutFile->text().toStdString(), dir.file("take1_won.wav"));
}

TEST_F(WindowTest, ASelectionNamesTheInputAndTheOutputWhileAutomaticNamingIsOn) {
  ::mkdir(dir.file("a.b").c_str(), 0755);
  // The names probe where the ending is cut. Only the last dot of the file name counts, so
  // live.2.wav becomes live.2_won.wav, and the dot in the folder a.b is left alone. The new ending
  // is in lower case even for TAKE.WAV.
  const struct {
    const char* name;
    const char* output;
  } cases[] = {{"take1.wav", "take1_won.wav"}, {"TAKE.WAV", "TAKE_won.wav"}, {"live.2.wav", "live.2_won.wav"}};
  for (const auto& c : cases) writeWave(std::string("a.b/") + c.name, 10);
  enter(dir.file("a.b"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    select(c.name);
    EXPECT_EQ(form->inputPath, dir.file(std::string("a.b/") + c.name));
    EXPECT_EQ(form->outputPath, dir.file(std::string("a.b/") + c.output));
    EXPECT_EQ(form->edOutFile->text().toStdString(), form->outputPath);
    // The window filled the box by itself here, which must not be mistaken for typing, as that
    // would end automatic naming.
    EXPECT_TRUE(form->ckAUTO->isChecked());
  }
}

TEST_F(WindowTest, WithoutAutomaticNamingASelectionStillSetsTheInputOnly) {
  writeWave("take1.wav", 10);
  writeWave("take2.wav", 10);
  enter(dir.path());
  select("take1.wav");
  form->ckAUTO->setChecked(false);
  // Ticking the box changes nothing by itself.
  EXPECT_EQ(form->inputPath, dir.file("take1.wav"));

  select("take2.wav");
  EXPECT_EQ(form->inputPath, dir.file("take2.wav"));
  EXPECT_EQ(form->outputPath, dir.file("take1_won.wav"));
  EXPECT_EQ(form->edOutFile->text().toStdString(), dir.file("take1_won.wav"));

  // An empty selection clears the input but leaves the output while automatic naming is off. It
  // also makes the later pick of take2.wav a fresh selection, which is what brings the automatic
  // name back; ticking the box alone does not.
  form->edFile->clearSelection();
  EXPECT_EQ(form->inputPath, "");
  EXPECT_EQ(form->outputPath, dir.file("take1_won.wav"));

  form->ckAUTO->setChecked(true);
  EXPECT_EQ(form->outputPath, dir.file("take1_won.wav"));
  select("take2.wav");
  EXPECT_EQ(form->outputPath, dir.file("take2_won.wav"));
}

TEST_F(WindowTest, ANameTypedIntoTheOutputBoxIsTheOutputAndEndsAutomaticNaming) {
  writeWave("take1.wav", 10);
  writeWave("take2.wav", 10);
  enter(dir.path());
  select("take1.wav");
  // Typed keys are inserted into the text already there, so the automatic name has to go first.
  form->edOutFile->clear();
  QTest::keyClicks(form->edOutFile, QString::fromStdString(dir.file("mine.wav")));
  EXPECT_EQ(form->outputPath, dir.file("mine.wav"));
  EXPECT_FALSE(form->ckAUTO->isChecked());

  select("take2.wav");
  EXPECT_EQ(form->inputPath, dir.file("take2.wav"));
  EXPECT_EQ(form->outputPath, dir.file("mine.wav"));
  EXPECT_EQ(form->edOutFile->text().toStdString(), dir.file("mine.wav"));
}

TEST_F(WindowTest, AConfirmedSaveDialogSetsTheOutputAndEndsAutomaticNaming) {
  writeWave("take1.wav", 10);
  enter(dir.path());
  select("take1.wav");
  // The answer must be in place before the click, because the dialog is asked and answered before
  // click() returns.
  dialogs.saveAnswer = QString::fromStdString(dir.file("chosen.wav"));
  form->cdOutFile->click();

  ASSERT_EQ(dialogs.saveDialogsSeen.size(), 1u);
  // Refers into the record of dialogs and is read only before the second click adds another entry,
  // which may move the stored ones.
  const SaveDialog& seen = dialogs.saveDialogsSeen[0];
  EXPECT_TRUE(seen.overwritePrompt);
  EXPECT_EQ(seen.filter, "Wave File(.wav)|*.wav");
  EXPECT_EQ(seen.defaultExt, "wav");
  EXPECT_EQ(seen.fileName, "");
  // It opens where the lists are, not in the start-up directory.
  EXPECT_EQ(seen.initialDir.toStdString(), dir.path());
  // If the two directories were the same, the check above could not tell which one the dialog had
  // been given.
  ASSERT_NE(dir.path(), currentDirectory());
  EXPECT_EQ(form->outputPath, dir.file("chosen.wav"));
  EXPECT_EQ(form->edOutFile->text().toStdString(), dir.file("chosen.wav"));
  EXPECT_FALSE(form->ckAUTO->isChecked());
  EXPECT_EQ(form->inputPath, dir.file("take1.wav"));

  // The dialog opens with the name chosen last time; a cancel changes nothing.
  form->ckAUTO->setChecked(true);
  // No answer stands for a cancel. The box was ticked again just before, so the checks below can
  // show that a cancel does not untick it as a confirmed choice does.
  dialogs.saveAnswer.reset();
  form->cdOutFile->click();
  ASSERT_EQ(dialogs.saveDialogsSeen.size(), 2u);
  EXPECT_EQ(dialogs.saveDialogsSeen[1].fileName.toStdString(), dir.file("chosen.wav"));
  EXPECT_EQ(form->outputPath, dir.file("chosen.wav"));
  EXPECT_EQ(form->inputPath, dir.file("take1.wav"));
  EXPECT_EQ(form->edOutFile->text().toStdString(), dir.file("chosen.wav"));
  EXPECT_TRUE(form->ckAUTO->isChecked());
}

TEST_F(WindowTest, AFolderThatCannotBeEnteredShowsTheErrorBoxAndTheListsStay) {
  ::mkdir(dir.file("gone").c_str(), 0755);
  writeWave("take1.wav", 10);
  enter(dir.path());
  // Removed after the list was read, so its row is still there to be opened and the attempt fails
  // with ENOENT.
  std::filesystem::remove(dir.file("gone"));

  for (bool byKey : {false, true}) {
    SCOPED_TRACE(byKey ? "Enter" : "double-click");
    dialogs.errors.clear();
    QListWidget& list = *form->edFolder;
    // Looked up afresh in each round. The second round finds the row only because the failed
    // attempt of the first left the list as it was.
    QListWidgetItem* gone = nullptr;
    for (int i = 0; i < list.count(); ++i) {
      if (FolderListBox::folderOf(*list.item(i)) == dir.file("gone")) gone = list.item(i);
    }
    ASSERT_NE(gone, nullptr);
    if (byKey) {
      list.setCurrentItem(gone);
      QTest::keyClick(&list, Qt::Key_Return);
    } else {
      // Mouse events of a list arrive at its viewport, and visualItemRect() is given in viewport
      // coordinates. Key events go to the list itself.
      test::doubleClick(list.viewport(), list.visualItemRect(gone).center());
    }
    EXPECT_EQ(dialogs.errors,
              std::vector<std::string>{"I/O エラー (" + std::to_string(ENOENT) + ")\n" + dir.file("gone")});
    EXPECT_EQ(form->edFolder->directory(), dir.path());
    EXPECT_EQ(form->edFile->directory(), dir.path());
    EXPECT_EQ(form->edFile->count(), 1);
  }
  // The window goes on: the file list still works.
  select("take1.wav");
  EXPECT_EQ(form->inputPath, dir.file("take1.wav"));
}

// Counts the paints a widget receives.
class PaintCounter : public QObject {
public:
  explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
  int paints = 0;

protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    // False passes the event on, so the widget still paints and the count does not disturb what it
    // measures.
    return false;
  }
};

// Takes the separator from the locale, so the expected text fits wherever the tests run: 33 and 3
// give 33.3% where a point is used.
std::string percent(const char* whole, const char* tenth) {
  return std::string(whole) + localeDecimalSeparator() + tenth + "%";
}

TEST_F(WindowTest, ProgressReportsShowAtOnceAsPercentageAndCount) {
  TForm1& f = *form;
  PaintCounter rate(f.edRate), num(f.edNum), button(f.cdDel);
  // Every report is drawn before it returns, without the event loop.
  const auto drawsAtOnce = [](PaintCounter& counter, auto report) {
    // Any increase will do, since a report may paint the widget more than once. A report that
    // merely scheduled its paint would leave the count unchanged, because no events are processed
    // in between.
    const int before = counter.paints;
    report();
    return counter.paints > before;
  };

  EXPECT_TRUE(drawsAtOnce(button, [&] { f.setMode(PassMode::Remove); }));
  EXPECT_TRUE(f.lbDEL->isVisible());
  EXPECT_FALSE(f.lbCHECK->isVisible());

  f.setRange(3);
  EXPECT_EQ(f.pbRate->maximum(), 3);
  EXPECT_EQ(f.pbRate->value(), 0);
  EXPECT_EQ(f.edRate->text(), "");  // untouched until the first position
  EXPECT_TRUE(drawsAtOnce(rate, [&] { f.setPosition(1); }));
  EXPECT_EQ(f.edRate->text().toStdString(), percent("33", "3"));
  f.setPosition(2);
  // Two of three is 66.67 percent, which is rounded to 66.7 and not cut to 66.6.
  EXPECT_EQ(f.edRate->text().toStdString(), percent("66", "7"));
  f.setPosition(3);
  EXPECT_EQ(f.edRate->text().toStdString(), percent("100", "0"));
  EXPECT_EQ(f.pbRate->value(), 3);
  EXPECT_TRUE(drawsAtOnce(num, [&] { f.setCount(12345); }));
  EXPECT_EQ(f.edNum->text(), "12345");

  // The next pass starts with the last percentage on show and an empty bar.
  EXPECT_TRUE(drawsAtOnce(button, [&] { f.setMode(PassMode::Detect); }));
  EXPECT_TRUE(f.lbCHECK->isVisible());
  EXPECT_FALSE(f.lbDEL->isVisible());
  f.setRange(400);
  EXPECT_EQ(f.edRate->text().toStdString(), percent("100", "0"));
  EXPECT_EQ(f.pbRate->value(), 0);
  f.setCount(0);
  EXPECT_EQ(f.edNum->text(), "0");
  f.setPosition(49);
  // 49 of 400 is exactly 12.25, which binary floating point holds without error. Formatting that
  // rounds ties to even would show 12.2, so the half has to be rounded up explicitly.
  EXPECT_EQ(f.edRate->text().toStdString(), percent("12", "3"));  // 12.25 rounds up

  // A file without samples: the range stays, the position and the text go to 0.
  f.setRange(0);
  // A progress bar whose minimum and maximum are both 0 turns into a busy indicator, so the old
  // range of 400 is kept and just the position goes back to 0.
  EXPECT_EQ(f.pbRate->maximum(), 400);
  EXPECT_EQ(f.pbRate->value(), 0);
  EXPECT_EQ(f.edRate->text().toStdString(), percent("0", "0"));
}

TEST_F(WindowTest, StopWithNoJobChangesNothing) {
  // Both thread pointers are null in a fresh window, so the click finds nothing to stop. The
  // buttons stay usable and no message is shown.
  form->cdStop->click();
  for (QWidget* w : {static_cast<QWidget*>(form->cdDel), static_cast<QWidget*>(form->cdCheck),
                     static_cast<QWidget*>(form->cdStop), static_cast<QWidget*>(form->cdEnd),
                     static_cast<QWidget*>(form->cdOutFile)}) {
    EXPECT_TRUE(w->isEnabled());
  }
  EXPECT_TRUE(form->isVisible());
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(WindowTest, TheVersionCommandShowsTheVersionWindowModally) {
  // A child of the form, but on the stack: it is destroyed first and then leaves its parent's
  // list, so the form does not delete it again.
  QDialog about(form.get());
  form->setAboutBox(&about);
  form->N1->trigger();
  // Exactly one modal was asked for, and it is the very box handed over above. It is recorded
  // through the scripted dialogs, so the test does not wait for a user.
  EXPECT_EQ(dialogs.modalsShown, std::vector<QDialog*>{&about});
}

TEST_F(WindowTest, EveryWayOfClosingClosesOnceWhenIdle) {
  const struct {
    const char* how;
    void (*close)(TForm1&);
  } ways[] = {
      {"button", [](TForm1& f) { f.cdEnd->click(); }},
      {"menu", [](TForm1& f) { f.m_End->trigger(); }},
      {"close box", [](TForm1& f) { f.close(); }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.how);
    // A new window for each way, since a closed one could not show the next. Closing also saves
    // the settings, so a later round may start from what the one before wrote.
    TForm1 window(nullptr, dialogs);
    window.show();
    QSignalSpy closed(&window, &TForm1::closed);
    way.close(window);
    // Exactly one signal: a way that went through the closing steps twice would be caught here, as
    // would one that merely hid the window.
    EXPECT_EQ(closed.count(), 1);
    EXPECT_FALSE(window.isVisible());
  }
}

}  // namespace
}  // namespace vantelo
