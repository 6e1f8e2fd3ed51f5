// The quality benchmark's scorer on a tiny file with one known click: which
// repairs count as detected and fixed, what counts as changed outside the
// clicks, and the energies behind the SNR figures.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "bench/quality/results.h"
#include "bench/quality/scoring.h"

namespace vantelo::quality {
namespace {

constexpr int kFrames = 40;
// Frames 10 to 13 of the left channel, end() being 14. The energies expected below come from the
// samples, which kDamage changes, and not from the stated 0.25.
constexpr Event kClick{10, 4, kLeft, 1, Shape::Burst, 0.25};
// The tone stays within -3000 and 3500, so adding 8000 reaches 11500 at most. Nothing overflows 16
// bits, and the energies can be compared exactly.
constexpr int kDamage = 8000;

struct Edit {
  std::int64_t frame;
  int channel, delta;
};

struct Case {
  const char* name;
  double kept;  // share of the damage the repair leaves, per sample
  std::vector<Edit> edits;  // then these changes on top
  bool detected, fixed;
  int changedOutside;
};

// i / 2 is the frame, so both channels carry the same sine, the right one raised by 500.
std::vector<std::int16_t> cleanTone() {
  std::vector<std::int16_t> s(2 * kFrames);
  for (int i = 0; i < 2 * kFrames; ++i) s[i] = static_cast<std::int16_t>(std::lround(3000 * std::sin(0.3 * (i / 2)) + (i % 2) * 500));
  return s;
}

std::vector<std::int16_t> damagedTone() {
  std::vector<std::int16_t> s = cleanTone();
  for (int f = kClick.start; f < kClick.end(); ++f) s[2 * f] = static_cast<std::int16_t>(s[2 * f] + kDamage);
  return s;
}

TEST(QualityScoring, CountsEachRepairOfOneClick) {
  // The rows with 0.5 and 0.3 lie on either side of the limit for fixed. Detection asks less: one
  // sample of the click moved by 1 is enough. The rows with kOutsidePad test both sides of the
  // pad's far edge, and the last row shows that the pad covers the click's own channel only.
  const std::vector<Case> cases = {
      {"untouched", 1.0, {}, false, false, 0},
      {"perfect", 0.0, {}, true, true, 0},
      {"half the damage left (-6 dB): touched, not fixed", 0.5, {}, true, false, 0},
      {"0.3 of the damage left (-10.5 dB): fixed", 0.3, {}, true, true, 0},
      {"one sample nudged, damage kept", 1.0, {{11, 0, 1}}, true, false, 0},
      {"perfect, and a clean sample changed far away", 0.0, {{30, 0, 5}}, true, true, 1},
      {"perfect, and a change within the edge's pad", 0.0, {{kClick.end() + kOutsidePad - 1, 0, 5}}, true, true, 0},
      {"a change just past the pad", 0.0, {{kClick.end() + kOutsidePad, 0, 5}}, true, true, 1},
      {"a change before the click's pad", 0.0, {{kClick.start - kOutsidePad - 1, 0, 5}}, true, true, 1},
      {"the other channel changed at the click", 1.0, {{11, 1, 5}}, false, false, 1},
  };
  const std::vector<std::int16_t> clean = cleanTone(), damaged = damagedTone();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Built from the damaged file, so a share of 1.0 gives back exactly the damaged samples and
    // 0.0 the clean ones. A share of 0.3 leaves 2400 of the 8000 on each of the four samples.
    std::vector<std::int16_t> repaired = damaged;
    for (int f = kClick.start; f < kClick.end(); ++f)
      repaired[2 * f] = static_cast<std::int16_t>(clean[2 * f] + std::lround(c.kept * kDamage));
    // Comes after the share is applied, since that step would overwrite an edit inside the click.
    for (const Edit& e : c.edits) repaired[2 * e.frame + e.channel] = static_cast<std::int16_t>(repaired[2 * e.frame + e.channel] + e.delta);

    FileScore score;
    std::string error;
    ASSERT_TRUE(scoreRepair(clean, damaged, repaired, {kClick}, score, error)) << error;
    const BandScore& band = score.bands[1];
    EXPECT_EQ(band.events, 1);
    EXPECT_EQ(band.detected, c.detected ? 1 : 0);
    EXPECT_EQ(band.fixed, c.fixed ? 1 : 0);
    EXPECT_EQ(score.changedOutside, c.changedOutside);
    // The left channel's padded extent is the only part that is not outside.
    EXPECT_EQ(score.outsideSamples, 2 * kFrames - (kClick.width + 2 * kOutsidePad));
    // Four samples, each off by 8000: 256,000,000. It depends on the damaged file alone, so it is
    // the same for every repair.
    EXPECT_DOUBLE_EQ(band.damageEnergy, 4.0 * kDamage * kDamage);
    // An edit adds an error of its own, so the exact energies hold only without one. For 0.3 the
    // residual is 4 * 2400^2 = 23,040,000, or 0.09 of the damage, which is the -10.5 dB in the
    // case's name. With no error elsewhere, the whole file's error equals the click's.
    if (c.edits.empty()) {
      EXPECT_DOUBLE_EQ(band.residualEnergy, 4.0 * std::pow(std::lround(c.kept * kDamage), 2));
      EXPECT_DOUBLE_EQ(score.repairedError, band.residualEnergy);
    }
    for (const BandScore& other : {score.bands[0], score.bands[2], score.bands[3]}) EXPECT_EQ(other.events, 0);
  }
}

TEST(QualityScoring, RefusesFilesOfDifferentLengthsAndEventsPastTheEnd) {
  const std::vector<std::int16_t> clean = cleanTone(), damaged = damagedTone();
  // Two samples fewer is one whole frame, so only the length is at odds and the channels still
  // pair up.
  std::vector<std::int16_t> shorter(damaged.begin(), damaged.end() - 2);
  FileScore score;
  std::string error;
  EXPECT_FALSE(scoreRepair(clean, damaged, shorter, {kClick}, score, error));
  EXPECT_NE(error.find("length"), std::string::npos);
  Event late = kClick;
  // Frames 38 to 41 of a file that ends after frame 39.
  late.start = kFrames - 2;
  error.clear();
  EXPECT_FALSE(scoreRepair(clean, damaged, damaged, {late}, score, error));
  EXPECT_NE(error.find("past the end"), std::string::npos);
}

TEST(QualityScoring, FlagsARepairThatMakesTheWholeFileWorse) {
  const std::vector<std::int16_t> clean = cleanTone(), damaged = damagedTone();
  std::vector<std::int16_t> smeared = clean;  // the click fixed, the music wrecked
  // Turning the sign makes each error twice the sample. Over the 36 frames outside the click that
  // adds up to about 1.5e9, against 2.56e8 for the damage itself, so the file ends up worse
  // although its one click is fixed.
  for (std::size_t i = 0; i < smeared.size(); ++i)
    if (const auto frame = static_cast<std::int64_t>(i / 2); frame < kClick.start || frame >= kClick.end()) smeared[i] = static_cast<std::int16_t>(-smeared[i]);
  ResultRow row;
  std::string error;
  ASSERT_TRUE(scoreRepair(clean, damaged, smeared, {kClick}, row.score, error)) << error;
  EXPECT_EQ(row.score.bands[1].fixed, 1);
  EXPECT_TRUE(row.worse());
  // Fills the same score again: nothing of the first call's error may remain in it, or the perfect
  // repair would still read as worse.
  ASSERT_TRUE(scoreRepair(clean, damaged, clean, {kClick}, row.score, error)) << error;
  EXPECT_FALSE(row.worse());
  // No error is left to divide by, so the ratio is infinite.
  EXPECT_TRUE(std::isinf(row.repairedSnr()));
}

TEST(QualityResults, RowsReadBackAndPoolEventsAcrossFiles) {
  const std::vector<std::int16_t> clean = cleanTone(), damaged = damagedTone();
  ResultRow fixedRow, untouchedRow;
  std::string error;
  // Set, profile and tool agree and only the file differs, so the two rows are pooled into one
  // line of the table.
  fixedRow.set = untouchedRow.set = "held-out";
  fixedRow.profile = untouchedRow.profile = "clicks";
  fixedRow.tool = untouchedRow.tool = "a tool with spaces";
  fixedRow.file = "a";
  untouchedRow.file = "b";
  fixedRow.audioSeconds = untouchedRow.audioSeconds = 1;
  fixedRow.wallSeconds = untouchedRow.wallSeconds = 0.25;
  // The clean samples stand in for a perfect repair, and the damaged ones for a tool that did
  // nothing.
  ASSERT_TRUE(scoreRepair(clean, damaged, clean, {kClick}, fixedRow.score, error)) << error;
  ASSERT_TRUE(scoreRepair(clean, damaged, damaged, {kClick}, untouchedRow.score, error)) << error;

  std::vector<ResultRow> rows;
  for (const ResultRow* r : {&fixedRow, &untouchedRow}) {
    ResultRow back;
    ASSERT_TRUE(parseRow(formatRow(*r), back));
    EXPECT_EQ(back.tool, r->tool);
    EXPECT_EQ(back.score.bands[1].fixed, r->score.bands[1].fixed);
    // Compared exactly although it passes through text: the two values are the whole numbers 0 and
    // 256,000,000.
    EXPECT_EQ(back.score.repairedError, r->score.repairedError);
    rows.push_back(back);
  }
  ResultRow cut;
  // Six fields only: a line cut short, as by a stopped run, must be refused and not read as a row
  // with zeros.
  EXPECT_FALSE(parseRow("held-out\tclicks\ttool\tfile\t1\t2", cut));

  // Uses the rows as read back, so the figures also depend on what the text form keeps. The dash
  // is for the first band, in which neither file has an event to take a share of.
  const std::string table = markdownTables(rows);
  // One of the two clicks fixed, one of the two detected; 2 s of audio in 0.5 s.
  EXPECT_NE(table.find("| a tool with spaces | - | 50 / "), std::string::npos) << table;
  EXPECT_NE(table.find("| 50 | 0 (0.000 %) |"), std::string::npos) << table;
  EXPECT_NE(table.find("| 0 of 2 | 4 |"), std::string::npos) << table;
}

}  // namespace
}  // namespace vantelo::quality
