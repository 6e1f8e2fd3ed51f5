/*
 * Shows a pass's clicks one at a time, with the waveform before and after the repair, and plays
 * short excerpts around the chosen one. Choices from the strip and the list meet in choose(),
 * which brings the other control, the waves and the buttons into line with current_. Playing reads
 * the samples afresh, writes them to a file in the folder of files_ and hands that to the player.
 * Errors while drawing appear inside the wave views, while errors while playing are thrown and go
 * through reportErrors.
 */
#include "ui/review_window.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include "engine/difference.h"
#include "ui/error_box.h"
#include "ui/review_list.h"
#include "ui/review_model.h"
#include "ui/review_strip.h"
#include "ui/wave_view.h"

namespace vantelo {
namespace {

// Frames shown around a click: enough to see the music either side.
constexpr std::int64_t kShownAtLeast = 240;
// The width takes over from the minimum above 30 frames: a mark of 10 is shown in 240 frames, one
// of 50 in 400.
constexpr std::int64_t kShownPerWidth = 8;
// A rate of 0 in the file still plays at a rate the player knows.
constexpr std::uint32_t kFallbackRate = 44100;

// Meant for a status other than Read; callers check that first, since the default branch would
// word a success as a failed read.
QString excerptError(ExcerptStatus status) {
  switch (status) {
    case ExcerptStatus::NotOpened:
      return QStringLiteral("ファイルを開けません");
    case ExcerptStatus::Refused:
      return QStringLiteral("ファイルの形式が変わっています");
    default:
      return QStringLiteral("ファイルを読み込めません");
  }
}

// The loudest sample, with a little room above it; quiet stretches are not
// blown up beyond 1/64 of full scale, where only noise would show.
int peakOf(const std::vector<std::int16_t>& samples) {
  // The sample is widened to int before abs, so -32768 becomes 32768 without overflow.
  int peak = 512;
  for (const std::int16_t v : samples) peak = std::max(peak, std::abs(int{v}));
  // A loudest sample of 20000 gives 22000; one of 30000 would give 33000 and is capped at full
  // scale.
  return std::min(32768, peak + peak / 10);
}

// The buddy receives the focus when the user presses the caption's Alt letter, since a label
// cannot take it usefully itself.
QLabel* caption(const QString& text, QWidget* buddy, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setBuddy(buddy);
  return label;
}

}  // namespace

// The window deletes itself on close, so it has to be created with new. The order in the body
// matters: the file's length, rate and open error must be known before buildControls, which gives
// the length to the strip and the error to the summary, and the model must exist before the list
// is attached to it.
TReviewWindow::TReviewWindow(ReviewSource source, ExcerptPlayer& player, Dialogs& dialogs, QWidget* parent)
    : QDialog(parent), source_(std::move(source)), player_(player), dialogs_(dialogs) {
  setWindowTitle(QStringLiteral("修復の確認"));
  setAttribute(Qt::WA_DeleteOnClose);
  Excerpt head;
  // Asks for 0 frames, as just the length and rate of the original are wanted here. A failure does
  // not stop the window: the clicks can still be browsed, and openError_ keeps the play buttons
  // disabled.
  const ExcerptStatus status = readExcerpt(source_.original, source_.layout, 0, 0, head);
  if (status == ExcerptStatus::Read) {
    fileFrames_ = head.fileFrames;
    sampleRate_ = head.sampleRate;
  } else {
    openError_ = excerptError(status);
  }
  model_ = new ReviewModel(source_.marks, this);
  buildControls();
  if (model_->rowCount() > 0) choose(0);
  // Needed for an empty list, where choose() is not called and the buttons would otherwise stay
  // enabled.
  updateButtons();
}

TReviewWindow::~TReviewWindow() {
  // The player lets go of the file before the folder goes.
  reportErrors(dialogs_, [this] { player_.stopExcerpts(files_.folder()); });
}

void TReviewWindow::configureList(QTableView& view) {
  view.setSelectionBehavior(QAbstractItemView::SelectRows);
  view.setSelectionMode(QAbstractItemView::SingleSelection);
  view.setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Tab leaves the list for the next control, as in a list box.
  view.setTabKeyNavigation(false);
  view.setWordWrap(false);
  view.setCornerButtonEnabled(false);
  // Fixed row heights and column widths: nothing measures every row.
  view.verticalHeader()->hide();
  view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  view.verticalHeader()->setDefaultSectionSize(view.fontMetrics().height() + 4);
  view.horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  view.horizontalHeader()->setStretchLastSection(true);
  const int widths[] = {120, 80, 100};
  // The last column gets no width of its own, as it stretches over the remaining space.
  for (int c = 0; c < 3; ++c) view.setColumnWidth(c, widths[c]);
}

void TReviewWindow::buildControls() {
  summary = new QLabel(summaryText(), this);
  summary->setWordWrap(true);
  summary->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
  summary->setFocusPolicy(Qt::NoFocus);
  strip = new ReviewStrip(source_.marks, fileFrames_, this);
  list = new ReviewList(this);
  // The model goes in before configureList, because widths can be set just for columns that exist,
  // and before the selection model is connected below, because setModel replaces that object.
  list->setModel(model_);
  configureList(*list);
  list->setAccessibleName(QStringLiteral("クリックの一覧"));
  before = new WaveView(this);
  before->setAccessibleName(QStringLiteral("修復前の波形"));
  after = new WaveView(this);
  after->setAccessibleName(QStringLiteral("修復後の波形"));
  cdPlayOriginal = new QPushButton(QStringLiteral("元の音を再生(&O)"), this);
  cdPlayRepaired = new QPushButton(QStringLiteral("修復後を再生(&R)"), this);
  cdPlayDifference = new QPushButton(QStringLiteral("除去した差分を再生(&D)"), this);
  cdStop = new QPushButton(QStringLiteral("停止(&S)"), this);
  cdClose = new QPushButton(QStringLiteral("閉じる(&C)"), this);
  for (QPushButton* b : {cdPlayOriginal, cdPlayRepaired, cdPlayDifference, cdStop, cdClose}) {
    // Buttons in a dialog are auto-default in Qt, so Enter pressed in the list or strip would
    // start a playback.
    b->setAutoDefault(false);
    // Takes the trailing access key off the spoken name: "停止(&S)" is read as "停止".
    b->setAccessibleName(QString(b->text()).remove(QRegularExpression(QStringLiteral("\\(&.\\)$"))));
  }

  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {cdPlayOriginal, cdPlayRepaired, cdPlayDifference, cdStop}) buttons->addWidget(b);
  buttons->addStretch();
  buttons->addWidget(cdClose);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(summary);
  layout->addWidget(caption(QStringLiteral("クリックの位置(&P):"), strip, this));
  layout->addWidget(strip);
  layout->addWidget(caption(QStringLiteral("一覧(&L):"), list, this));
  layout->addWidget(list, 2);
  layout->addWidget(new QLabel(QStringLiteral("修復前:"), this));
  layout->addWidget(before, 1);
  layout->addWidget(new QLabel(QStringLiteral("修復後:"), this));
  layout->addWidget(after, 1);
  layout->addLayout(buttons);
  resize(720, 660);

  setTabOrder(strip, list);
  setTabOrder(list, cdPlayOriginal);
  setTabOrder(cdPlayOriginal, cdPlayRepaired);
  setTabOrder(cdPlayRepaired, cdPlayDifference);
  setTabOrder(cdPlayDifference, cdStop);
  setTabOrder(cdStop, cdClose);

  connect(strip, &ReviewStrip::chosen, this, &TReviewWindow::choose);
  // choose() also moves the list's current row, so this fires from inside it as well; the nested
  // call finds the row already current and returns.
  connect(list->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& index) { choose(index.row()); });
  const auto onClick = [this](QPushButton* b, ExcerptKind kind) {
    // kind is copied into the inner lambda, because the parameter is gone by the time the button
    // is clicked. play() can throw, and an exception must not pass through Qt's signal delivery,
    // hence reportErrors.
    connect(b, &QPushButton::clicked, this, [this, kind] { reportErrors(dialogs_, [&] { play(kind); }); });
  };
  onClick(cdPlayOriginal, ExcerptKind::Original);
  onClick(cdPlayRepaired, ExcerptKind::Repaired);
  onClick(cdPlayDifference, ExcerptKind::Difference);
  connect(cdStop, &QPushButton::clicked, this, [this] { reportErrors(dialogs_, [&] { player_.stopExcerpts(files_.folder()); }); });
  connect(cdClose, &QPushButton::clicked, this, &QDialog::close);
}

QString TReviewWindow::summaryText() const {
  const bool wide = source_.repair == RepairMode::Wide;
  const bool removal = source_.mode == PassMode::Remove;
  const RepairMarks& marks = *source_.marks;
  QString text = QStringLiteral("%1（%2）: ")
                     .arg(removal ? QStringLiteral("ノイズ除去") : QStringLiteral("ノイズ検出"),
                          wide ? QStringLiteral("ワイド") : QStringLiteral("スパイク"));
  text += QStringLiteral("%1 %2を%3しました。")
              .arg(marks.reported())
              .arg(wide ? QStringLiteral("か所") : QStringLiteral("個のクリック"),
                   removal ? QStringLiteral("修復") : QStringLiteral("検出"));
  if (marks.outcome() == PassOutcome::Stopped) text += QStringLiteral("中止したため、途中までの結果です。");
  // The pass can count more clicks than it stores. With 600000 reported and 500000 stored, the
  // text gives the full count and then says that the first 500000 are listed.
  if (marks.reported() > marks.marks().size()) {
    text += QStringLiteral("一覧には最初の %1 個だけを表示します。").arg(marks.marks().size());
  }
  if (!removal) {
    text += QStringLiteral("\n検出だけなので修復後の音はありません。元の波形だけを表示します。");
  } else if (source_.repaired.empty()) {
    text += QStringLiteral("\n修復後のファイルがないため、元の波形だけを表示します。");
  }
  // Both values go in through one arg call, so a "%1" or "%2" inside the path is left as it is and
  // not taken for a placeholder.
  if (!openError_.isEmpty()) text += QStringLiteral("\n%1: %2").arg(openError_, QString::fromStdString(source_.original));
  return text;
}

// Centres the range on the middle of the mark. For frame 1000 and width 10 that is 1005 - 120, so
// 240 frames from 885. Near the start the first frame can be negative: frame 50 gives -65. It is
// not cut here, so callers must not take it for a position in the file.
std::pair<std::int64_t, std::int64_t> TReviewWindow::shownFrames(int row) const {
  const RepairMark& m = source_.marks->marks()[static_cast<std::size_t>(row)];
  const std::int64_t count = std::max(kShownAtLeast, kShownPerWidth * m.width);
  const std::int64_t first = std::int64_t{m.frame} + m.width / 2 - count / 2;
  return {first, count};
}

std::pair<std::int64_t, std::int64_t> TReviewWindow::playedFrames(int row) const {
  const RepairMark& m = source_.marks->marks()[static_cast<std::size_t>(row)];
  const std::int64_t second = sampleRate_ != 0 ? sampleRate_ : kFallbackRate;
  // A second either side, cut at the file's ends.
  const std::int64_t middle = std::int64_t{m.frame} + m.width / 2;
  // At 44100 a mark at frame 100000 of width 10 has its middle at 100005 and plays 88200 frames
  // from 55905. One at frame 30000 starts at 0 and plays 74105 frames, or fewer if the file ends
  // earlier.
  const std::int64_t first = std::max<std::int64_t>(0, middle - second);
  return {first, std::min(middle + second, fileFrames_) - first};
}

void TReviewWindow::choose(int row) {
  // An invalid index from the list arrives as row -1 and, like a row out of range, means that no
  // click is chosen.
  if (row < 0 || row >= model_->rowCount()) row = -1;
  if (row == current_) return;
  // Must be set before the list is touched: setCurrentIndex signals at once and comes back here,
  // and the comparison above is what ends that round.
  current_ = row;
  strip->setCurrent(row);
  // Skipped when the choice came from the list itself, which already stands on the row.
  if (row >= 0 && list->currentIndex().row() != row) {
    const QModelIndex index = model_->index(row, 0);
    list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    list->scrollTo(index);
  }
  showAround(row);
  updateButtons();
}

// For playing, where a failed read has to abandon the whole command; showAround reads directly
// instead, so that one unreadable file leaves the other wave visible. The message is the reason, a
// line break and the path, in UTF-8.
Excerpt TReviewWindow::readOrThrow(const std::string& path, HeaderLayout layout, std::int64_t first,
                                   std::int64_t count) const {
  Excerpt excerpt;
  const ExcerptStatus status = readExcerpt(path, layout, first, count, excerpt);
  if (status != ExcerptStatus::Read) {
    throw std::runtime_error((excerptError(status) + QStringLiteral("\n") + QString::fromStdString(path)).toStdString());
  }
  return excerpt;
}

void TReviewWindow::showAround(int row) {
  if (row < 0) {
    before->setEmpty(QString());
    after->setEmpty(QString());
    return;
  }
  const RepairMark& m = source_.marks->marks()[static_cast<std::size_t>(row)];
  const auto [first, count] = shownFrames(row);
  const auto show = [&](WaveView& view, const std::string& path, HeaderLayout layout) {
    Excerpt excerpt;
    const ExcerptStatus status = readExcerpt(path, layout, first, count, excerpt);
    if (status != ExcerptStatus::Read) return view.setEmpty(excerptError(status));
    // Counts from the frame the excerpt says it starts at, not from the requested one, which may
    // lie before the file. With an excerpt from 885, a mark at frame 1000 of width 10 covers 115
    // to 125 in the view.
    const std::int64_t markFirst = std::int64_t{m.frame} - excerpt.firstFrame;
    view.setWave(std::move(excerpt.samples), markFirst, markFirst + m.width, m.channel);
  };
  show(*before, source_.original, source_.layout);
  if (source_.repaired.empty()) {
    after->setEmpty(source_.mode == PassMode::Detect ? QStringLiteral("検出だけなので、修復後の波形はありません")
                                                     : QStringLiteral("修復後のファイルはありません"));
  } else {
    // The removal writes a plain header of its own: fmt, then data.
    show(*after, source_.repaired, HeaderLayout::Searched);
  }
  // One scale for both views, taken after both are filled, so that their heights can be compared.
  // If the loudest sample is 20000 before and 4000 after, both are drawn to 22000, and the repair
  // shows as a smaller wave.
  const int peak = std::max(peakOf(before->samples()), peakOf(after->samples()));
  before->setPeak(peak);
  after->setPeak(peak);
}

void TReviewWindow::updateButtons() {
  // An unreadable original rules out the repaired sound too, since playedFrames cuts its range
  // with the length read from the original. Stop and close are left enabled throughout.
  const bool chosen = current_ >= 0 && openError_.isEmpty();
  cdPlayOriginal->setEnabled(chosen);
  cdPlayRepaired->setEnabled(chosen && !source_.repaired.empty());
  cdPlayDifference->setEnabled(chosen && !source_.repaired.empty());
}

void TReviewWindow::play(ExcerptKind kind) {
  if (current_ < 0) return;
  const auto [first, count] = playedFrames(current_);
  // The original is read with the layout given in the source, the repaired file with Searched. For
  // the difference this reads the original, and the repaired samples are subtracted below.
  Excerpt excerpt = readOrThrow(kind == ExcerptKind::Repaired ? source_.repaired : source_.original,
                                kind == ExcerptKind::Repaired ? HeaderLayout::Searched : source_.layout, first, count);
  if (kind == ExcerptKind::Difference) {
    const Excerpt repaired = readOrThrow(source_.repaired, HeaderLayout::Searched, first, count);
    // The two files may yield different numbers of samples; the difference covers just the part
    // they share, so neither index runs past its end.
    const std::size_t n = std::min(excerpt.samples.size(), repaired.samples.size());
    excerpt.samples.resize(n);
    for (std::size_t i = 0; i < n; ++i) excerpt.samples[i] = differenceOf(excerpt.samples[i], repaired.samples[i]);
  }
  static const char* const stems[] = {"original", "repaired", "difference"};
  // The stem is picked by the numeric value of kind, so the table must keep the order of
  // ExcerptKind's values.
  const QString file = files_.write(QString::fromLatin1(stems[static_cast<int>(kind)]), excerpt.samples,
                                    excerpt.sampleRate != 0 ? excerpt.sampleRate : kFallbackRate);
  try {
    player_.playExcerpt(file);
  } catch (...) {
    // The new file was not taken up, so it is removed here and the error passed on. lastPlayed_
    // still names the earlier file, which a later successful play removes.
    files_.remove(file);
    throw;
  }
  // The player has let go of the one before.
  files_.remove(lastPlayed_);
  // Remembered so that the next successful play can remove it; until then the player may still be
  // reading it.
  lastPlayed_ = file;
}

}  // namespace vantelo
