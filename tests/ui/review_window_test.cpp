// The review window: the marks of a pass as a strip and a list, the wave
// around the chosen click before and after the repair, and excerpts handed
// to a player.
#include <QAction>
#include <QDir>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>
#include <set>

#include "engine/difference.h"
#include "support/fake_media_backend.h"
#include "support/temp_dir.h"
#include "support/wave_fixture.h"
#include "ui/review_model.h"
#include "ui/review_strip.h"
#include "ui/review_window.h"
#include "ui/wave_view.h"
#include "wave/excerpt.h"
#include "window_fixture.h"

namespace vantelo {
namespace {

// Keeps every excerpt it is handed, read at once: the window removes the
// one before when it hands over the next.
class HeardPlayer final : public ExcerptPlayer {
public:
  // Appends to both lists in one call, so files[i] and bytes[i] belong to the same excerpt. The
  // contents outlive the file on disk, which may be gone by the time a test compares them.
  void playExcerpt(const QString& file) override {
    files << file;
    bytes.push_back(test::readFileBytes(file.toStdString()));
  }
  // Notes the folder and plays or stops nothing, so a test can check how often the window asked
  // for a stop and for which folder.
  void stopExcerpts(const QString& folder) override { stops << folder; }
  QStringList files;
  QStringList stops;
  std::vector<std::vector<std::uint8_t>> bytes;
};

// Takes a RepairMarks through a whole pass, from start to completion, as a finished job would
// leave it. A mark reads as frame, width in samples and channel: {9000, 120, 1, 0} begins at frame
// 9000, is 120 samples wide and lies on the right.
std::shared_ptr<RepairMarks> marksOf(std::uint32_t rate, std::initializer_list<RepairMark> list) {
  auto marks = std::make_shared<RepairMarks>();
  marks->passStarted(rate);
  for (const RepairMark& m : list) marks->add(m);
  marks->passEnded(PassOutcome::Completed);
  return marks;
}

// Samples are interleaved left and right, so a frame is two entries: first 3 and count 2 copy
// entries 6 to 9. Nothing is checked here; the range must lie inside x.
std::vector<std::int16_t> framesOf(const std::vector<std::int16_t>& x, std::int64_t first, std::int64_t count) {
  return {x.begin() + 2 * first, x.begin() + 2 * (first + count)};
}

// Column c of n takes the frames from c * frames / n up to, but not including, (c + 1) * frames /
// n, rounded down. Ten frames over three columns split at 0, 3, 6 and 10, so the last column gets
// the extra frame.
TEST(WaveColumns, EachColumnHoldsTheLowestAndHighestOfItsFrames) {
  // Left: 0..9 with a spike of 900 at frame 4 and a dip of -700 at frame 8.
  std::vector<std::int16_t> x;
  // The right channel is the negated frame number, so reading the wrong channel cannot give the
  // expected pairs. On the left, frames 3 to 5 hold 3, 900 and 5, which makes the column {3, 900}.
  for (int f = 0; f < 10; ++f) {
    x.push_back(static_cast<std::int16_t>(f == 4 ? 900 : f == 8 ? -700 : f));
    x.push_back(static_cast<std::int16_t>(-f));
  }
  constexpr struct {
    int channel;
    int columns;
    // Sized for the widest case. A three-column case leaves the last entry at its default, and the
    // comparison below cuts it off by taking c.columns entries.
    std::array<WaveColumn, 4> want;
  } cases[] = {
      // 10 frames over 3 columns: frames 0-2, 3-5, 6-9.
      {0, 3, {{{0, 2}, {3, 900}, {-700, 9}}}},
      {1, 3, {{{-2, 0}, {-5, -3}, {-9, -6}}}},
      // Over 4: 0-1, 2-4, 5-6, 7-9.
      {0, 4, {{{0, 1}, {2, 900}, {5, 6}, {-700, 9}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.columns);
    const std::vector<WaveColumn> got = waveColumns(x, c.channel, c.columns);
    EXPECT_EQ(got, std::vector<WaveColumn>(c.want.begin(), c.want.begin() + c.columns));
  }
  // No more frames than columns: drawn as points, not as bars.
  EXPECT_TRUE(waveColumns(x, 0, 10).empty());
  // Zero columns must come back empty as well, instead of dividing the frames by nothing.
  EXPECT_TRUE(waveColumns(x, 0, 0).empty());
}

// The time is the frame divided by the rate, to the microsecond. 48000 * 61 + 12 is 61 seconds and
// 12 frames; 12 / 48000 is 0.00025, hence 1:01.000250. With a rate of 0 there is nothing to divide
// by, so a dash stands for the time while the frame is still listed.
TEST(ReviewModel, ListsClicksAndRegionsWithTimeChannelAndWidth) {
  const struct {
    const char* name;
    std::uint32_t rate;
    RepairMark mark;
    const char* time;
    const char* channel;
    const char* width;
    const char* frame;
  } cases[] = {
      {"spike", 44100, {44100, 1, 1, 0}, "0:01.000000", "右", "1 サンプル", "44100"},
      {"region", 44100, {110250, 37, 0, 0}, "0:02.500000", "左", "37 サンプル", "110250"},
      {"over a minute", 48000, {48000 * 61 + 12, 200, 1, 0}, "1:01.000250", "右", "200 サンプル", "2928012"},
      {"a file that states no rate", 0, {7, 3, 0, 0}, "—", "左", "3 サンプル", "7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The mark under test comes second, after a filler at frame 0, so a model that ignored the row
    // asked for would show the wrong texts.
    ReviewModel model(marksOf(c.rate, {{0, 1, 0, 0}, c.mark}));
    ASSERT_EQ(model.rowCount(), 2);
    ASSERT_EQ(model.columnCount(), 4);
    const auto text = [&](int column) { return model.data(model.index(1, column)).toString().toStdString(); };
    EXPECT_EQ(text(ReviewModel::TimeColumn), c.time);
    EXPECT_EQ(text(ReviewModel::ChannelColumn), c.channel);
    EXPECT_EQ(text(ReviewModel::WidthColumn), c.width);
    EXPECT_EQ(text(ReviewModel::FrameColumn), c.frame);
  }
  // The headings must be there even when the pass found nothing.
  ReviewModel model(marksOf(44100, {}));
  EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString().toStdString(), "時刻");
  EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString().toStdString(), "幅");
}

// Notes which rows a view asks its model for.
class RowsAsked final : public QIdentityProxyModel {
public:
  // Sits between view and model, notes the row and passes the question on unchanged. A set counts
  // a row once however many columns and roles are asked for; it is mutable because data() is const
  // in the base class.
  QVariant data(const QModelIndex& index, int role) const override {
    rows.insert(index.row());
    return QIdentityProxyModel::data(index, role);
  }
  mutable std::set<int> rows;
};

TEST(ReviewModel, HalfAMillionClicksCostTheViewOnlyTheRowsOnShow) {
  auto marks = std::make_shared<RepairMarks>();
  marks->passStarted(44100);
  // Marks lie 40 frames apart with alternating channels. The last, i = 499999, is at frame
  // 19999960 and, being odd, on the right; the checks at the end rely on both.
  for (std::uint32_t i = 0; i < 500000; ++i) marks->add({i * 40, 1, static_cast<std::uint8_t>(i % 2), 0});
  ReviewModel model(marks);
  // The rows are read from the marks in place, not copied into the model.
  EXPECT_EQ(model.marks().data(), marks->marks().data());
  RowsAsked proxy;
  proxy.setSourceModel(&model);
  QTableView view;
  // The view gets its settings from TReviewWindow instead of by hand, so the limit on rows below
  // measures those settings.
  TReviewWindow::configureList(view);
  view.setModel(&proxy);
  view.resize(500, 300);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  view.selectRow(499999);
  view.scrollToBottom();
  // Rows are asked for when the view paints, which happens in the event loop, so the test waits
  // for the row to turn up instead of checking at once.
  QTRY_VERIFY(proxy.rows.count(499999) == 1);
  view.scrollToTop();
  QTRY_VERIFY(proxy.rows.count(0) == 1);
  // Two screens of rows, not half a million.
  EXPECT_LT(proxy.rows.size(), 100U);
  EXPECT_EQ(model.data(model.index(499999, ReviewModel::FrameColumn)).toString(), QStringLiteral("19999960"));
  EXPECT_EQ(model.data(model.index(499999, ReviewModel::ChannelColumn)).toString(), QStringLiteral("右"));
}

// An input with a spike at frame 3000 (left) and a 120-frame pop at frame
// 9000 (right), and the repaired copy a removal would have written.
class ReviewWindowTest : public ::testing::Test {
protected:
  // The background is repeatable noise from -100 to 100. The repaired copy is taken before the
  // damage goes in, so the two files differ just at the spike and in the pop, which climbs on the
  // right channel from -20000 to -20000 + 150 * 119 = -2150.
  void SetUp() override {
    input.resize(2 * kFrames);
    for (std::size_t i = 0; i < input.size(); ++i) input[i] = static_cast<std::int16_t>(static_cast<int>((i * 7919) % 201) - 100);
    repaired = input;
    input[2 * 3000] = 25000;
    for (int k = 0; k < 120; ++k) input[2 * (9000 + k) + 1] = static_cast<std::int16_t>(-20000 + 150 * k);
    test::writeFileBytes(dir.file("in.wav"), test::WaveBuilder().samples(input).build());
    test::writeFileBytes(dir.file("out.wav"), test::WaveBuilder().samples(repaired).build());
  }

  // The third mark, at 60000, points at an undamaged sample; it gives the tests a last row and a
  // place near the end of the file. A detection leaves the repaired path unset, which is how the
  // window is told there is no second wave.
  ReviewSource source(PassMode mode, RepairMode repair = RepairMode::Wide) {
    ReviewSource s{marksOf(44100, {{3000, 1, 0, 0}, {9000, 120, 1, 0}, {60000, 1, 1, 0}}), mode, repair,
                   dir.file("in.wav"), HeaderLayout::Searched, {}};
    if (mode == PassMode::Remove) s.repaired = dir.file("out.wav");
    return s;
  }

  // The returned pointer owns the window, so deletion on close has to be switched off, or closing
  // would free the window a first time and the pointer a second. It is shown and exposed before
  // use because the tests need its real widths and the keyboard focus.
  std::unique_ptr<TReviewWindow> open(ReviewSource s) {
    auto window = std::make_unique<TReviewWindow>(std::move(s), player, dialogs);
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->resize(720, 660);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    return window;
  }

  // About 1.6 seconds at 44100, short enough that a second either side of a mark runs over the
  // start for the region and over the end for the last click.
  static constexpr std::int64_t kFrames = 70000;
  test::TempDir dir;
  std::vector<std::int16_t> input;
  std::vector<std::int16_t> repaired;
  HeardPlayer player;
  test::ScriptedDialogs dialogs;
};

TEST_F(ReviewWindowTest, ChoosingARowDrawsTheWaveAroundItBeforeAndAfterTheRepair) {
  const auto window = open(source(PassMode::Remove));
  EXPECT_EQ(window->current(), 0);
  EXPECT_EQ(window->list->model()->rowCount(), 3);
  // The spike: a few hundred frames, drawn sample by sample.
  auto [first, count] = window->shownFrames(0);
  EXPECT_LE(first, 3000);
  EXPECT_GT(first + count, 3000);
  EXPECT_EQ(window->before->samples(), framesOf(input, first, count));
  EXPECT_EQ(window->after->samples(), framesOf(repaired, first, count));
  // No more frames than pixels means the wave is drawn as points, and columns() is then empty, the
  // same rule as in waveColumns().
  EXPECT_LE(window->before->frames(), window->before->width());
  EXPECT_TRUE(window->before->columns(0).empty());

  // The region, chosen in the list: wide enough to be drawn as min/max bars.
  window->list->setFocus();
  QTest::keyClick(window->list, Qt::Key_Down);
  QTRY_COMPARE(window->current(), 1);
  std::tie(first, count) = window->shownFrames(1);
  EXPECT_LE(first, 9000);
  EXPECT_GE(first + count, 9120);
  ASSERT_EQ(window->before->samples(), framesOf(input, first, count));
  ASSERT_EQ(window->after->samples(), framesOf(repaired, first, count));
  const std::vector<WaveColumn> was = window->before->columns(1);
  const std::vector<WaveColumn> now = window->after->columns(1);
  // One column to a pixel of width. This also makes sure the lists are not empty before lowest()
  // takes an element from them.
  ASSERT_EQ(was.size(), static_cast<std::size_t>(window->before->width()));
  ASSERT_EQ(now.size(), was.size());
  // The pop's columns reach down to -20000 before and stay within the
  // noise after; the left channel is the same in both.
  const auto lowest = [](const std::vector<WaveColumn>& c) {
    return std::min_element(c.begin(), c.end(), [](auto a, auto b) { return a.low < b.low; })->low;
  };
  EXPECT_EQ(lowest(was), -20000);
  EXPECT_GE(lowest(now), -100);
  // The left channel differs between the files at frame 3000 alone, so this also requires that the
  // stretch shown for the region does not reach back to the spike.
  EXPECT_EQ(window->before->columns(0), window->after->columns(0));
  // Both drawn to one scale: the loudest sample of either, with room above.
  EXPECT_EQ(window->before->peak(), 22000);
  // The repaired wave holds nothing louder than 100 here, yet must use the scale of the pop: 20000
  // and a tenth more. On a scale of its own the noise would fill the view and look like damage.
  EXPECT_EQ(window->after->peak(), 22000);
  EXPECT_EQ(window->strip->current(), 1);
}

// The repaired wave and the difference both need the second file, so their buttons are off, while
// the original can still be played.
TEST_F(ReviewWindowTest, ADetectionShowsTheOriginalOnlyAndSaysSo) {
  const auto window = open(source(PassMode::Detect));
  EXPECT_FALSE(window->before->samples().empty());
  EXPECT_TRUE(window->after->samples().empty());
  EXPECT_TRUE(window->summary->text().contains(QStringLiteral("元の波形だけ")));
  EXPECT_TRUE(window->cdPlayOriginal->isEnabled());
  EXPECT_FALSE(window->cdPlayRepaired->isEnabled());
  EXPECT_FALSE(window->cdPlayDifference->isEnabled());
}

TEST_F(ReviewWindowTest, ClickingTheStripChoosesTheNearestClick) {
  const auto window = open(source(PassMode::Remove));
  ReviewStrip& strip = *window->strip;
  const int w = strip.width();
  // The strip spreads the whole file over its width. The frame is 64 bits wide, so the product
  // cannot overflow before the division.
  const auto xOf = [&](std::int64_t frame) { return static_cast<int>(frame * w / kFrames); };
  const struct {
    const char* name;
    int x;
    int row;
  } cases[] = {{"on the last", xOf(60000), 2},     {"on the region", xOf(9060), 1},
               {"on the first", xOf(3000), 0},     {"left of everything", 0, 0},
               {"nearer the region", xOf(20000), 1}, {"nearer the last", xOf(50000), 2}};
  // Row 0 is already chosen when the window opens, so the cases begin with the last row; a click
  // without effect fails at once. Frame 20000 is about 11000 from the region and 17000 from the
  // spike, which makes the region the nearest.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QTest::mouseClick(&strip, Qt::LeftButton, {}, QPoint(c.x, strip.height() / 2));
    QTRY_COMPARE(window->current(), c.row);
    EXPECT_EQ(window->list->currentIndex().row(), c.row);
    // The click must also bring the focus, so that the arrow keys carry on from the chosen click.
    EXPECT_TRUE(strip.hasFocus());
  }
  // Its bars: one click in each of three columns.
  const std::vector<std::uint32_t> density = strip.density();
  // The 120-frame region counts as one click, not once for each frame it covers.
  EXPECT_EQ(std::count(density.begin(), density.end(), 1U), 3);
}

// The third Right stays on row 2: the keys stop at the ends and do not wrap round. Up steps back
// like Left.
TEST_F(ReviewWindowTest, ArrowKeysOnTheStripGoFromClickToClick) {
  const auto window = open(source(PassMode::Remove));
  window->strip->setFocus();
  const struct {
    Qt::Key key;
    int row;
  } steps[] = {{Qt::Key_Right, 1}, {Qt::Key_Right, 2}, {Qt::Key_Right, 2}, {Qt::Key_Left, 1},
               {Qt::Key_Home, 0},  {Qt::Key_End, 2},   {Qt::Key_Up, 1},    {Qt::Key_PageUp, 0}};
  for (const auto& s : steps) {
    QTest::keyClick(window->strip, s.key);
    EXPECT_EQ(window->current(), s.row) << s.key;
    EXPECT_EQ(window->list->currentIndex().row(), s.row);
  }
  // The keys ended on row 0, which the description counts from one for a screen reader.
  EXPECT_TRUE(window->strip->accessibleDescription().startsWith(QStringLiteral("1 / 3")));
}

// In a plain QTableView, Home and End move along the columns of the current row. Here they have to
// change the row, and the strip has to follow.
TEST_F(ReviewWindowTest, TheListIsReadAsAListBoxHomeAndEndGoToTheFirstAndLastClick) {
  const auto window = open(source(PassMode::Remove));
  window->list->setFocus();
  const struct {
    Qt::Key key;
    int row;
  } steps[] = {{Qt::Key_End, 2}, {Qt::Key_Up, 1}, {Qt::Key_Home, 0}, {Qt::Key_Down, 1}, {Qt::Key_End, 2}};
  for (const auto& s : steps) {
    QTest::keyClick(window->list, s.key);
    EXPECT_EQ(window->current(), s.row) << s.key;
    EXPECT_EQ(window->strip->current(), s.row);
  }
}

TEST_F(ReviewWindowTest, PlayHandsASecondEitherSideOfTheClickAsAWaveFile) {
  const auto window = open(source(PassMode::Remove));
  window->choose(1);
  // The middle of the region is 9000 + 120 / 2 = 9060. A second before it would be frame -35040,
  // so the excerpt starts at 0 and holds the 9060 frames before the middle and the 44100 after it.
  const auto [first, count] = window->playedFrames(1);
  // A second either side of the pop's middle (9060), cut at the file's start.
  EXPECT_EQ(first, 0);
  EXPECT_EQ(count, 9060 + 44100);
  std::vector<std::int16_t> difference;
  // Taken over the whole file first and cut afterwards with the same framesOf() as the other two,
  // so the three excerpts cover the same frames.
  for (std::size_t i = 0; i < input.size(); ++i) difference.push_back(differenceOf(input[i], repaired[i]));
  const struct {
    const char* name;
    QPushButton* button;
    const std::vector<std::int16_t>& from;
    const char* stem;
  } cases[] = {{"original", window->cdPlayOriginal, input, "original"},
               {"repaired", window->cdPlayRepaired, repaired, "repaired"},
               {"difference", window->cdPlayDifference, difference, "difference"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const qsizetype before = player.files.size();
    c.button->click();
    // Exactly one file for one press. The test has to stop here if none came, since back() below
    // needs an entry.
    ASSERT_EQ(player.files.size(), before + 1);
    const QString file = player.files.back();
    EXPECT_EQ(QFileInfo(file).absolutePath(), QFileInfo(window->excerptFolder()).absoluteFilePath());
    EXPECT_TRUE(QFileInfo(file).fileName().startsWith(QString::fromLatin1(c.stem)));
    // Compares the complete file, header included, with the bytes read at the moment of handing
    // over.
    EXPECT_EQ(player.bytes.back(), stereoWaveBytes(framesOf(c.from, first, count), 44100));
  }
  // Only the excerpt played last is still there.
  EXPECT_EQ(QDir(window->excerptFolder()).entryList(QDir::Files).size(), 1);

  // Near the end of the file the second after is cut at the end.
  window->choose(2);
  window->cdPlayOriginal->click();
  // From 60000 - 44100 = 15900 to the end at 70000, which makes 54100 frames instead of 88200.
  EXPECT_EQ(window->playedFrames(2), std::make_pair(std::int64_t{60000 - 44100}, kFrames - (60000 - 44100)));
  EXPECT_EQ(player.bytes.back(), stereoWaveBytes(framesOf(input, 60000 - 44100, kFrames - (60000 - 44100)), 44100));
}

TEST_F(ReviewWindowTest, ClosingStopsItsExcerptsAndRemovesTheirFolder) {
  auto window = open(source(PassMode::Remove));
  // Playing first puts a file into the folder, so the removal is tried on a folder that is not
  // empty.
  window->cdPlayDifference->click();
  const QString folder = window->excerptFolder();
  ASSERT_TRUE(QDir(folder).exists());
  // Destroys the window without closing it first; the folder's name was copied before, because the
  // window can no longer be asked for it.
  window.reset();
  EXPECT_EQ(player.stops.size(), 1);
  EXPECT_EQ(player.stops.front(), folder);
  EXPECT_FALSE(QDir(folder).exists());
}

TEST_F(ReviewWindowTest, EveryControlIsReachedByTabAndNamed) {
  const auto window = open(source(PassMode::Remove));
  const std::vector<QWidget*> order = {window->strip, window->list, window->cdPlayOriginal, window->cdPlayRepaired,
                                       window->cdPlayDifference, window->cdStop, window->cdClose};
  window->strip->setFocus();
  QTRY_VERIFY(window->strip->hasFocus());
  // Each round checks where the focus is and then presses Tab, so after the last button the focus
  // must have come back to the strip. A table view normally keeps Tab for moving between its
  // cells; the list has to let it go.
  for (std::size_t i = 0; i < order.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(QApplication::focusWidget(), order[i]);
    EXPECT_FALSE(order[i]->accessibleName().isEmpty());
    // An access key mark copied over from the button or label text would end up in the name a
    // screen reader speaks.
    EXPECT_FALSE(order[i]->accessibleName().contains(QLatin1Char('&')));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  EXPECT_EQ(QApplication::focusWidget(), window->strip);
  // The strip and the list are reached by their labels' access keys too.
  for (QWidget* target : {static_cast<QWidget*>(window->list), static_cast<QWidget*>(window->strip)}) {
    const auto labels = window->findChildren<QLabel*>();
    // A label passes its access key on to its buddy, so the label for a control is found by that
    // link and not by its text. The list is tried first because the focus is on the strip at this
    // point; the strip first would prove nothing.
    const auto found = std::find_if(labels.begin(), labels.end(), [&](QLabel* l) { return l->buddy() == target; });
    ASSERT_NE(found, labels.end());
    const QKeySequence key = QKeySequence::mnemonic((*found)->text());
    ASSERT_FALSE(key.isEmpty());
    QTest::keySequence(window.get(), key);
    QTRY_COMPARE(QApplication::focusWidget(), target);
  }
  for (QPushButton* b : {window->cdPlayOriginal, window->cdPlayRepaired, window->cdPlayDifference, window->cdStop,
                         window->cdClose}) {
    EXPECT_FALSE(QKeySequence::mnemonic(b->text()).isEmpty()) << b->text().toStdString();
  }
}

// The review from the main window, after a pass of its own.
class WindowReviewTest : public test::WindowFixture<> {
protected:
  // The base class has to run first, since the form it sets up is used here. The call log is
  // shared and is picked up before the back end moves into the player, so it stays readable
  // afterwards.
  void SetUp() override {
    test::WindowFixture<>::SetUp();
    auto backend = std::make_unique<test::FakeMediaBackend>();
    calls = backend->calls;
    form->mpMain->setBackend(std::move(backend));
  }
  // A detection and a removal have a thread pointer each; the job counts as over once both are
  // null.
  [[nodiscard]] bool jobRunning() const { return form->checkThread != nullptr || form->delThread != nullptr; }
  std::shared_ptr<QStringList> calls;
};

TEST_F(WindowReviewTest, TheMenuItemWaitsForAPassAndTheReviewMovesNoControl) {
  // Three blocks: a detection shares them with a worker.
  writeWave("take1.wav", 3 * 65536);
  enter(dir.path());
  EXPECT_TRUE(form->mOptions->actions().contains(form->mReview));
  EXPECT_FALSE(QKeySequence::mnemonic(form->mReview->text()).isEmpty());
  EXPECT_FALSE(form->mReview->isEnabled());
  // Triggering a disabled action does nothing, so no window may appear.
  form->mReview->trigger();
  EXPECT_EQ(form->reviewWindow(), nullptr);

  std::vector<QRect> places;
  // Gathered once, before any pass, with the geometry beside it under the same index. The later
  // checks compare against these places, so a control that shifted in any round is noticed.
  const auto controls = form->centralWidget()->findChildren<QWidget*>();
  for (const QWidget* w : controls) places.push_back(w->geometry());
  const QRect frame = form->geometry();
  const struct {
    const char* name;
    QPushButton* start;
    bool wide;
    bool repaired;
  } cases[] = {{"detection", form->cdCheck, false, false},
               {"removal", form->cdDel, false, true},
               {"wide detection", form->cdCheck, true, false},
               {"wide removal", form->cdDel, true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A removal reads the file list again, which selects nothing.
    select("take1.wav");
    // trigger() flips the switch, so it is used just when the present state differs from the one
    // wanted.
    if (form->mWideMode->isChecked() != c.wide) form->mWideMode->trigger();
    dialogs.answers = {Answer::Yes};
    c.start->click();
    // From the second round on the item was enabled by the pass before, so this also shows that
    // starting a new pass takes the old review away.
    EXPECT_FALSE(form->mReview->isEnabled());
    ASSERT_EVENTUALLY(!jobRunning());
    ASSERT_TRUE(form->mReview->isEnabled());
    form->mReview->trigger();
    TReviewWindow* review = form->reviewWindow();
    ASSERT_NE(review, nullptr);
    QTRY_VERIFY(review->isVisible());
    // A spike every 997 samples, as the count says.
    EXPECT_EQ(review->list->model()->rowCount(), form->edNum->text().toInt());
    EXPECT_EQ(review->cdPlayRepaired->isEnabled(), c.repaired);
    EXPECT_EQ(review->after->samples().empty(), !c.repaired);
    for (qsizetype i = 0; i < controls.size(); ++i) EXPECT_EQ(controls[i]->geometry(), places[static_cast<std::size_t>(i)]);
    EXPECT_EQ(form->geometry(), frame);

    // The excerpt plays through the window's player, and "停止(&S)" shows.
    review->cdPlayOriginal->click();
    ASSERT_FALSE(calls->isEmpty());
    // The log goes on growing over the rounds, so it is read from its end: the excerpt's open is
    // the last entry but one, and its play the last.
    EXPECT_TRUE(calls->at(calls->size() - 2).startsWith(QStringLiteral("open ") + review->excerptFolder()));
    EXPECT_EQ(calls->back(), QStringLiteral("play"));
    EXPECT_TRUE(form->S1->isVisible());
    // Copied before closing, because the window is gone by the time the folder is checked.
    const QString folder = review->excerptFolder();
    review->cdClose->click();
    // The window disappears through the event loop, not inside the click, so the test waits for
    // the form to let go of it before it looks at the player and the folder.
    QTRY_COMPARE(form->reviewWindow(), nullptr);
    EXPECT_EQ(calls->back(), QStringLiteral("close"));
    EXPECT_TRUE(form->N2->isVisible());
    EXPECT_FALSE(QDir(folder).exists());
  }
  // A pass refused before its first sample (nothing selected after the
  // removal) leaves nothing to review.
  ASSERT_TRUE(form->inputPath.empty());
  form->cdCheck->click();
  ASSERT_EVENTUALLY(!jobRunning());
  // The last removal had left the item enabled, so the refused pass must have switched it off.
  EXPECT_FALSE(form->mReview->isEnabled());
}

}  // namespace
}  // namespace vantelo
