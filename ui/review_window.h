#pragma once

#include <QDialog>
#include <memory>
#include <string>

#include "engine/pass.h"
#include "jobs/repair_marks.h"
#include "ui/dialogs.h"
#include "ui/excerpt_files.h"
#include "wave/excerpt.h"

class QLabel;
class QPushButton;
class QTableView;

namespace vantelo {

class ReviewModel;
class ReviewStrip;
class WaveView;

// What a finished pass leaves to review.
struct ReviewSource {
  std::shared_ptr<const RepairMarks> marks;
  PassMode mode = PassMode::Detect;
  RepairMode repair = RepairMode::Spike;
  std::string original;  // the input, read under layout
  HeaderLayout layout = HeaderLayout::Searched;
  // The repaired file the removal wrote; empty when there is none (a
  // detection, a removal that did not run to its end).
  std::string repaired;
};

enum class ExcerptKind { Original, Repaired, Difference };

// "修復の確認": where a pass found its clicks, the list of them, the wave
// around the chosen one before and after the repair, and a second either
// side of it to listen to (original, repaired, or what was taken away)
// through the main window's player. Reads the files only for the stretch
// on show or to be played.
class TReviewWindow final : public QDialog {
  Q_OBJECT
public:
  // Errors of playing show through dialogs.
  TReviewWindow(ReviewSource source, ExcerptPlayer& player, Dialogs& dialogs, QWidget* parent = nullptr);
  // Stops a playback of its excerpts, then removes them.
  ~TReviewWindow() override;

  // Chooses a row as a click in the list would; -1 for none.
  void choose(int row);
  [[nodiscard]] int current() const { return current_; }
  // The frames shown around a click, and the frames played around it.
  [[nodiscard]] std::pair<std::int64_t, std::int64_t> shownFrames(int row) const;
  [[nodiscard]] std::pair<std::int64_t, std::int64_t> playedFrames(int row) const;
  // Plays the excerpt of kind around the current click.
  void play(ExcerptKind kind);
  [[nodiscard]] QString excerptFolder() const { return files_.folder(); }

  QLabel* summary;
  ReviewStrip* strip;
  QTableView* list;
  WaveView* before;
  WaveView* after;
  QPushButton* cdPlayOriginal;
  QPushButton* cdPlayRepaired;
  QPushButton* cdPlayDifference;
  QPushButton* cdStop;
  QPushButton* cdClose;

  // The rows a long list asks its model for are the rows on show.
  static void configureList(QTableView& view);

private:
  void buildControls();
  [[nodiscard]] QString summaryText() const;
  void showAround(int row);
  void updateButtons();
  [[nodiscard]] Excerpt readOrThrow(const std::string& path, HeaderLayout layout, std::int64_t first,
                                    std::int64_t count) const;

  ReviewSource source_;
  ExcerptPlayer& player_;
  Dialogs& dialogs_;
  ExcerptFiles files_;
  ReviewModel* model_;
  std::int64_t fileFrames_ = 0;
  std::uint32_t sampleRate_ = 0;
  QString openError_;
  int current_ = -1;
  QString lastPlayed_;
};

}  // namespace vantelo
