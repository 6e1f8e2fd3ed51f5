/*
 * Carries benchmark scores between result rows and text. formatRow and parseRow write and read one
 * tab-separated line per row, while summaryTable and markdownTables group the rows by profile and
 * set, add them up per tool and print the totals. Band percentages and band SNRs come from summed
 * counts and energies, but the whole-file SNR is a mean of the files' decibel values.
 */
#include "bench/quality/results.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <sstream>

namespace vantelo::quality {
namespace {

std::string number(const char* format, double v) {
  char text[64];
  std::snprintf(text, sizeof text, format, v);
  return text;
}

// A dash stands for a band without events, which also avoids dividing by zero.
std::string percent(std::int64_t part, std::int64_t whole) {
  return whole == 0 ? "-" : number("%.0f", 100.0 * part / whole);
}

std::string snrText(double db) { return std::isinf(db) ? "inf" : number("%.1f", db); }

// The map sorts tools by name, so the separate list keeps the order in which they are printed. The
// pointers refer to the caller's rows, which must outlive the group.
struct Group {
  std::vector<std::string> tools;  // first appearance
  std::map<std::string, std::vector<const ResultRow*>> rows;
};

// The two SNR totals add decibels per file and are divided by files when printed: 20 and 30 dB
// give 25. At least one row must therefore have been added.
struct Sums {
  FileScore score;
  double audio = 0, wall = 0, snrTotal = 0, damagedSnrTotal = 0;
  int files = 0, worse = 0;
  std::string worseNames;
};

Sums sum(const std::vector<const ResultRow*>& rows) {
  Sums s;
  for (const ResultRow* r : rows) {
    s.score += r->score;
    s.audio += r->audioSeconds;
    s.wall += r->wallSeconds;
    s.snrTotal += r->repairedSnr();
    s.damagedSnrTotal += r->damagedSnr();
    ++s.files;
    if (r->worse()) {
      ++s.worse;
      s.worseNames += (s.worseNames.empty() ? "" : ", ") + r->file + " (" + snrText(r->damagedSnr()) + " → " +
                      snrText(r->repairedSnr()) + ")";
    }
  }
  return s;
}

// The baseline row for the input before repair: no click is fixed, and the SNR sets the clean
// energy against the damage instead of a residual.
std::string damagedLine(const Sums& s) {
  std::string line = "| damaged input |";
  for (const BandScore& b : s.score.bands)
    line += b.events == 0 ? " - |" : " 0 / " + snrText(decibels(b.cleanEnergy, b.damageEnergy)) + " |";
  return line + " - | 0 | " + snrText(s.damagedSnrTotal / s.files) + " | - | - |\n";
}

// Speed is audio time over wall time, so 600 s handled in 20 s prints 30. With a reference, its
// wall time over this tool's is added: 60 s against 20 s gives 3×, above 1 when this tool is
// faster.
std::string toolLine(const std::string& tool, const Sums& s, const Sums* reference) {
  std::string line = "| " + tool + " |", detected;
  for (const BandScore& b : s.score.bands) {
    line += b.events == 0 ? " - |" : " " + percent(b.fixed, b.events) + " / " + snrText(decibels(b.cleanEnergy, b.residualEnergy)) + " |";
    // Bands without events are left out here, so this cell can hold fewer than four figures.
    if (b.events > 0) detected += (detected.empty() ? "" : " / ") + percent(b.detected, b.events);
  }
  // The divisor is at least 1, so a file with no samples outside clicks does not divide by zero.
  line += " " + detected + " | " + std::to_string(s.score.changedOutside) + " (" +
          number("%.3f", 100.0 * s.score.changedOutside / std::max<std::int64_t>(1, s.score.outsideSamples)) + " %) | ";
  line += snrText(s.snrTotal / s.files) + " | " + std::to_string(s.worse) + " of " + std::to_string(s.files) + " | ";
  line += (s.wall > 0 ? number("%.0f", s.audio / s.wall) : std::string("-"));
  // On a shared machine the ratio to a peer timed in the same run says more
  // than the absolute figure.
  if (reference && reference->wall > 0 && s.wall > 0)
    line += " (" + number("%.2g", reference->wall / s.wall) + "× m=s)";
  return line + " |\n";
}

std::string eventCounts(const Sums& s) {
  std::string text;
  for (int b = 0; b < kBands; ++b)
    text += (b ? ", " : "") + std::string(kBandNames[b]) + ": " + std::to_string(s.score.bands[b].events);
  return text;
}

using Groups = std::map<std::pair<std::string, std::string>, Group>;  // by (profile, set)

// Map order sorts the groups by profile, then set; within a tool, rows keep their input order.
Groups groupRows(const std::vector<ResultRow>& rows) {
  Groups groups;
  for (const ResultRow& r : rows) {
    Group& g = groups[{r.profile, r.set}];
    // Must come before the next line, whose lookup creates the tool's entry and would make every
    // tool look already listed.
    if (!g.rows.count(r.tool)) g.tools.push_back(r.tool);
    g.rows[r.tool].push_back(&r);
  }
  return groups;
}

// The columns must stay in the order of summaryTable's header: fixed, SNR and detected for all
// bands, then the whole-file figures.
std::string summaryLine(const std::string& head, const Sums& s) {
  std::string line = head;
  for (const BandScore& b : s.score.bands) line += "\t" + percent(b.fixed, b.events);
  for (const BandScore& b : s.score.bands)
    line += "\t" + (b.events ? snrText(decibels(b.cleanEnergy, b.residualEnergy)) : std::string("-"));
  for (const BandScore& b : s.score.bands) line += "\t" + percent(b.detected, b.events);
  line += "\t" + std::to_string(s.score.changedOutside) + "\t" +
          number("%.4f", 100.0 * s.score.changedOutside / std::max<std::int64_t>(1, s.score.outsideSamples));
  line += "\t" + snrText(s.snrTotal / s.files) + "\t" + snrText(s.damagedSnrTotal / s.files) + "\t" +
          std::to_string(s.worse) + "\t" + (s.wall > 0 ? number("%.1f", s.audio / s.wall) : std::string("-"));
  return line + "\n";
}

}  // namespace

std::string summaryTable(const std::vector<ResultRow>& rows) {
  std::string text = "# profile\tset\ttool\tfile";
  for (const char* measure : {"fixed%", "snr_db", "detected%"})
    for (const auto& band : kBandNames) text += "\t" + std::string(measure) + "_" + std::string(band);
  text += "\tchanged_outside\tchanged_outside%\twhole_snr_db\tdamaged_snr_db\tfiles_worse\tx_realtime\n";
  for (const auto& [key, g] : groupRows(rows))
    for (const std::string& tool : g.tools) {
      const std::string head = key.first + "\t" + key.second + "\t" + tool + "\t";
      // A file's line goes through the same sum as the total, with a single row in it.
      for (const ResultRow* r : g.rows.at(tool)) text += summaryLine(head + r->file, sum({r}));
      text += summaryLine(head + "all", sum(g.rows.at(tool)));
    }
  return text;
}

namespace {
}  // namespace

// Names the columns in the order formatRow writes them, set before profile, so a change to one
// needs the same change in the other and in parseRow.
std::string resultHeader() {
  std::string h = "# set\tprofile\ttool\tfile\taudio_s\twall_s\tchanged_outside\toutside_samples\tsamples\tclean_energy\tdamaged_error\trepaired_error";
  for (const auto& band : kBandNames)
    for (const char* field : {"events", "detected", "fixed", "clean", "damage", "residual"})
      h += "\t" + std::string(field) + "_" + std::string(band);
  return h;
}

std::string formatRow(const ResultRow& r) {
  std::ostringstream out;
  // Seventeen significant digits are enough for a double to be read back exactly.
  out.precision(17);
  const FileScore& s = r.score;
  out << r.set << '\t' << r.profile << '\t' << r.tool << '\t' << r.file << '\t' << r.audioSeconds << '\t'
      << r.wallSeconds << '\t' << s.changedOutside << '\t' << s.outsideSamples << '\t' << s.samples << '\t'
      << s.cleanEnergy << '\t' << s.damagedError << '\t' << s.repairedError;
  for (const BandScore& b : s.bands)
    out << '\t' << b.events << '\t' << b.detected << '\t' << b.fixed << '\t' << b.cleanEnergy << '\t'
        << b.damageEnergy << '\t' << b.residualEnergy;
  return out.str();
}

// The four names are split at tabs and may contain spaces; the numbers after them are split at any
// whitespace. On failure r may be partly filled.
bool parseRow(const std::string& line, ResultRow& r) {
  std::istringstream in(line);
  auto field = [&in](std::string& text) { return static_cast<bool>(std::getline(in, text, '\t')); };
  if (!field(r.set) || !field(r.profile) || !field(r.tool) || !field(r.file)) return false;
  FileScore& s = r.score;
  in >> r.audioSeconds >> r.wallSeconds >> s.changedOutside >> s.outsideSamples >> s.samples >> s.cleanEnergy >>
      s.damagedError >> s.repairedError;
  for (BandScore& b : s.bands)
    in >> b.events >> b.detected >> b.fixed >> b.cleanEnergy >> b.damageEnergy >> b.residualEnergy;
  // A single check is enough, because once one extraction fails the later ones fail too. The
  // header line is refused this way, as audio_s is not a number.
  return static_cast<bool>(in);
}

std::string markdownTables(const std::vector<ResultRow>& rows) {
  std::string text;
  for (const auto& [key, g] : groupRows(rows)) {
    // The first tool's rows supply the file count, duration, event counts and damaged-input line
    // for the whole table, so these describe the other tools only if they ran on the same files.
    const Sums first = sum(g.rows.at(g.tools.front()));
    text += "\n### Profile " + key.first + ", " + key.second + " set (" + std::to_string(first.files) + " files, " +
            number("%.0f", first.audio) + " s; events per band " + eventCounts(first) + ")\n\n";
    text += "| fixed % / SNR over the clicks (dB), per width band | 1 | 2–8 | 9–40 | 41–200 | detected % per band | "
            "samples changed outside clicks | whole-file SNR (dB) | files made worse | speed (× realtime) |\n";
    text += "|---|---|---|---|---|---|---|---|---|---|\n" + damagedLine(first);
    std::string worse;
    const auto speedPeer = g.rows.find(kSpeedPeer);
    // Without rows from kSpeedPeer in this group there is no reference, and the speed cells show
    // no ratio.
    const std::optional<Sums> reference =
        speedPeer == g.rows.end() ? std::nullopt : std::optional<Sums>(sum(speedPeer->second));
    for (const std::string& tool : g.tools) {
      const Sums s = sum(g.rows.at(tool));
      text += toolLine(tool, s, reference ? &*reference : nullptr);
      // Collected during the loop and appended after it, so that the list does not break up the
      // table's rows.
      if (s.worse) worse += "- " + tool + " made worse: " + s.worseNames + "\n";
    }
    if (!worse.empty()) text += "\n" + worse;
  }
  return text;
}

}  // namespace vantelo::quality
