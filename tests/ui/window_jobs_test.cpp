/*
 * Runs detection and removal passes from the main window on job threads and checks what the window
 * shows, writes and leaves enabled. A test usually writes wave files, enters their folder, selects
 * one, clicks a start button and then handles events until both thread pointers are null.
 * RecordingForm notes the calls a job makes on the window and passes them on to TForm1, while
 * directTrace makes the same pass without a window as the reference. The scripted dialogs'
 * onMessage hook lets a test look or act while a job is held at a message box.
 */
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QThread>
#include <QCheckBox>
#include <QLabel>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <sys/stat.h>

#include "engine/percent_text.h"
#include "jobs/worker_thread.h"
#include "platform/current_directory.h"
#include "ui/drive_list.h"
#include "wave/messages.h"
#include "window_fixture.h"

namespace vantelo {
namespace {

// The block length in samples that the tests count on: file lengths are given as multiples of it,
// so that a pass has several block ends at which it can report or stop.
constexpr std::size_t kBlock = 65536;
// Built the same way as the line jobMessageBox notes, so it can be compared with trace entries
// directly.
const std::string kFinishedMessage = std::string("message ") + text::kFinished;

// The window as the jobs see it: records every report, message and end it
// carries out, in order, and on which thread.
class RecordingForm : public TForm1 {
public:
  using TForm1::TForm1;
  // The report is noted before the base class acts on it, so the trace keeps the order of arrival.
  // The words match the kinds that showsAsMade treats as reports.
  void setMode(PassMode mode) override {
    note(mode == PassMode::Detect ? "mode detect" : "mode remove");
    TForm1::setMode(mode);
  }
  void setRange(std::int32_t total) override {
    note("range " + std::to_string(total));
    TForm1::setRange(total);
  }
  void setPosition(std::int32_t position) override {
    note("position " + std::to_string(position));
    TForm1::setPosition(position);
  }
  void setCount(std::int32_t count) override {
    note("count " + std::to_string(count));
    TForm1::setCount(count);
  }
  Answer jobMessageBox(const std::string& text, Buttons buttons) override {
    // A plain message is noted before it is shown. A question is noted only afterwards, because
    // its line includes the answer; if showing it throws, the trace has no line for it. Both are
    // noted even when the base class answers without showing a box, which the closing tests rely
    // on.
    if (buttons == Buttons::Ok) note("message " + text);
    const Answer answer = TForm1::jobMessageBox(text, buttons);
    if (buttons == Buttons::YesNo) note("question " + text + (answer == Answer::Yes ? " yes" : " no"));
    return answer;
  }
  void endJob(WorkerThread& job, std::exception_ptr error) override {
    // Noted before the base class handles the end, so "end" comes before whatever that handling
    // does to the window.
    note("end");
    TForm1::endJob(job, error);
  }

  std::vector<std::string> trace;
  bool allOnWindowThread = true;

private:
  void note(std::string line) {
    // Once false, the flag stays false, so a single call on another thread is still visible after
    // the pass.
    allOnWindowThread = allOnWindowThread && QThread::currentThread() == thread();
    trace.push_back(std::move(line));
  }
};

class WindowJobTest : public test::WindowFixture<RecordingForm> {
protected:
  // The trace of the same pass made directly, without window or thread.
  std::vector<std::string> directTrace(PassMode mode, const std::string& input, Sensitivity s = Sensitivity::Mid) {
    // One recorder serves as both of the pass's partners, so reports and messages land in a single
    // ordered list. A removal also leaves direct_won.wav in the test folder, to be compared with
    // the file the window's job wrote.
    test::PassRecorder direct;
    (void)runPass({mode, input, dir.file("direct_won.wav"), s}, {}, direct, direct);
    return direct.events;
  }

  // The six items of the busy state, in their order.
  std::vector<bool> busyItemsEnabled() const {
    // The order must match the idle and running vectors below, where the third place is cdStop.
    return {form->cdDel->isEnabled(), form->cdCheck->isEnabled(), form->cdStop->isEnabled(),
            form->cdEnd->isEnabled(), form->cdOutFile->isEnabled(), form->m_End->isEnabled()};
  }
  // A detection is held in checkThread and a removal in delThread, so both must be null before the
  // window counts as idle.
  bool jobRunning() const { return form->checkThread != nullptr || form->delThread != nullptr; }

  const std::vector<bool> idle{true, true, true, true, true, true};
  // Only cdStop stays enabled while a job runs. It is enabled in the idle state too, so the other
  // five items tell the two states apart.
  const std::vector<bool> running{false, false, true, false, false, false};
};

TEST_F(WindowJobTest, ADetectionHoldsTheBusyStateUntilItsEndMessageIsAnswered) {
  writeWave("take1.wav", 2 * kBlock);
  enter(dir.path());
  select("take1.wav");
  std::vector<bool> atEndMessage;
  // The hook runs while the end message is up and not yet answered, so it catches the state at the
  // last moment before the window may become idle.
  dialogs.onMessage = [&](const std::string&, Buttons) { atEndMessage = busyItemsEnabled(); };

  form->cdCheck->click();
  EXPECT_NE(form->checkThread, nullptr);
  EXPECT_EQ(form->delThread, nullptr);
  EXPECT_EQ(busyItemsEnabled(), running);
  // Only the six items are busy: the picker, the naming and the menu commands stay usable.
  for (QWidget* w : {static_cast<QWidget*>(form->edFolder), static_cast<QWidget*>(form->edFile),
                     static_cast<QWidget*>(form->cbDrive1), static_cast<QWidget*>(form->ckAUTO),
                     static_cast<QWidget*>(form->edOutFile), static_cast<QWidget*>(form->rdLow)}) {
    EXPECT_TRUE(w->isEnabled());
  }
  EXPECT_TRUE(form->N2->isEnabled() && form->N1->isEnabled() && form->Help1->isEnabled());

  ASSERT_EVENTUALLY(!jobRunning());
  EXPECT_EQ(dialogs.messages, std::vector<std::string>{text::kFinished});
  EXPECT_EQ(dialogs.messageOwners, std::vector<QWidget*>{form.get()});
  EXPECT_EQ(atEndMessage, running);
  EXPECT_EQ(busyItemsEnabled(), idle);
}

TEST_F(WindowJobTest, ReportsArriveInOrderAndTheEndMessageFollowsTheFinalPosition) {
  // 2 * 65536 + 777 = 131849 samples: two full blocks and a short third one, so the final position
  // is not a multiple of the block length.
  const std::size_t samples = 2 * kBlock + 777;
  writeWave("take1.wav", samples);
  enter(dir.path());
  select("take1.wav");
  const struct {
    PassMode mode;
    QPushButton* start;
    QLabel* label;
  } cases[] = {{PassMode::Detect, form->cdCheck, form->lbCHECK}, {PassMode::Remove, form->cdDel, form->lbDEL}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode == PassMode::Detect ? "detection" : "removal");
    std::vector<std::string> expected = directTrace(c.mode, dir.file("take1.wav"));
    // The direct pass has no window to end, so the line that endJob adds to the form's trace is
    // appended by hand.
    expected.push_back("end");
    // Makes sure that the pass reports at least three counts; with fewer, the comparison of order
    // would prove little.
    ASSERT_GT(std::count_if(expected.begin(), expected.end(), [](auto& e) { return e.rfind("count", 0) == 0; }), 2);
    form->trace.clear();
    // What the screen shows while the end message is up.
    QString rate, count;
    int bar = -1, barMaximum = -1;
    bool labelShown = false;
    dialogs.onMessage = [&](const std::string&, Buttons) {
      rate = form->edRate->text();
      count = form->edNum->text();
      bar = form->pbRate->value();
      barMaximum = form->pbRate->maximum();
      labelShown = c.label->isVisible();
    };

    c.start->click();
    ASSERT_EVENTUALLY(!jobRunning());
    // The window may skip reports, so the traces are not compared for equality. Those shown must
    // keep the job's order, and the last of each kind must be there before each message and before
    // the end.
    EXPECT_TRUE(test::showsAsMade(expected, form->trace));
    EXPECT_TRUE(form->allOnWindowThread);
    EXPECT_EQ(rate.toStdString(), "100" + localeDecimalSeparator() + "0%");
    EXPECT_EQ(bar, static_cast<int>(samples));
    EXPECT_EQ(barMaximum, static_cast<int>(samples));
    // Searched from the back to get the final count. The box shows the bare number, so the word is
    // put in front before comparing.
    const std::string lastCount = *std::find_if(expected.rbegin(), expected.rend(),
                                                [](auto& e) { return e.rfind("count", 0) == 0; });
    EXPECT_EQ("count " + count.toStdString(), lastCount);
    EXPECT_TRUE(labelShown);
    if (c.mode == PassMode::Remove) {
      EXPECT_EQ(test::readFileBytes(dir.file("take1_won.wav")), test::readFileBytes(dir.file("direct_won.wav")));
      select("take1.wav");  // the removal's re-read left nothing selected
    }
  }
}

// Each sensitivity is checked against a direct pass with the same setting. The set of counts must
// then hold more than one value, since equal counts would not show that the choice reached the
// job.
TEST_F(WindowJobTest, TheChosenSensitivityGoesToTheJob) {
  // Spikes that the high sensitivity counts and the low one does not.
  writeWave("soft.wav", 20000, 2000);
  enter(dir.path());
  select("soft.wav");
  const struct {
    QRadioButton* radio;
    Sensitivity sensitivity;
  } cases[] = {{form->rdLow, Sensitivity::Low}, {form->rdMid, Sensitivity::Mid}, {form->rdHigh, Sensitivity::High}};
  std::set<std::string> counts;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.radio->text().toStdString());
    c.radio->click();
    EXPECT_EQ(form->sensitivity(), c.sensitivity);
    test::PassRecorder direct;
    (void)runPass({PassMode::Detect, dir.file("soft.wav"), "", c.sensitivity}, {}, direct, direct);
    form->cdCheck->click();
    ASSERT_EVENTUALLY(!jobRunning());
    EXPECT_EQ(form->edNum->text().toInt(), direct.lastCount);
    counts.insert(form->edNum->text().toStdString());
  }
  EXPECT_GT(counts.size(), 1u);
}

TEST_F(WindowJobTest, TheWideModeGoesToTheJobAndTheWindowSaysWhichModeACountCameFrom) {
  // Pops a few dozen samples wide, which only the wide mode repairs.
  std::vector<std::int16_t> x(3 * kBlock);
  // The noise runs from -30 to 30, far below the pops added next.
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = static_cast<std::int16_t>(static_cast<int>((i * 7919) % 61) - 30);
  // at starts odd and grows by an even step, and k is even, so a pop touches odd-numbered samples
  // only. It has 20 of them, falling from 12000 at k = 0 to 2500 at k = 38. The bound of 100 keeps
  // the last pop inside the buffer.
  for (std::size_t at = 4001; at + 100 < x.size(); at += 9000) {
    for (std::size_t k = 0; k < 40; k += 2) x[at + k] = static_cast<std::int16_t>(12000 - 250 * static_cast<int>(k));
  }
  test::writeFileBytes(dir.file("pops.wav"), test::WaveBuilder().samples(x).build());
  enter(dir.path());
  const struct {
    const char* name;
    bool wide;
    QPushButton* start;
  } cases[] = {{"wide detection", true, form->cdCheck}, {"spike detection", false, form->cdCheck},
               {"wide removal", true, form->cdDel}, {"spike removal", false, form->cdDel}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    select("pops.wav");
    // An output left by the previous removal would bring up the overwrite question, which the
    // script answers No when it has no answers left. Removing a file that does not exist is no
    // error here.
    std::filesystem::remove(dir.file("pops_won.wav"));
    std::filesystem::remove(dir.file("direct_won.wav"));
    // trigger() flips the option, so it is used only when the present state differs from the one
    // wanted.
    if (form->mWideMode->isChecked() != c.wide) form->mWideMode->trigger();
    const PassMode mode = c.start == form->cdCheck ? PassMode::Detect : PassMode::Remove;
    test::PassRecorder direct;
    PassRequest request{mode, dir.file("pops.wav"), dir.file("direct_won.wav"), Sensitivity::Mid};
    request.repair = c.wide ? RepairMode::Wide : RepairMode::Spike;
    (void)runPass(request, {}, direct, direct);
    bool shownAtEnd = false;
    dialogs.onMessage = [&](const std::string&, Buttons) { shownAtEnd = form->lbWIDE->isVisible(); };

    c.start->click();
    // Turning the mode over while the job runs concerns the next job only.
    form->mWideMode->trigger();
    ASSERT_EVENTUALLY(!jobRunning());
    EXPECT_EQ(form->edNum->text().toInt(), direct.lastCount);
    EXPECT_EQ(shownAtEnd, c.wide);
    // The option now stands opposite to c.wide, so the label can be right only if it follows the
    // mode the job was started with.
    EXPECT_EQ(form->lbWIDE->isVisible(), c.wide);
    EXPECT_EQ(form->lbWIDE->text().toStdString(), "（ワイド）");
    if (mode == PassMode::Remove) {
      EXPECT_EQ(test::readFileBytes(dir.file("pops_won.wav")), test::readFileBytes(dir.file("direct_won.wav")));
    }
    form->mWideMode->trigger();
  }
}

TEST_F(WindowJobTest, StopEndsAPassOfSeveralBlocksAtItsNextBlockEnd) {
  const test::WaveBuilder wave = writeWave("take1.wav", 4 * kBlock);
  // An output of ten samples is put there so that the removal has to ask before overwriting.
  writeWave("take1_won.wav", 10);
  enter(dir.path());
  select("take1.wav");
  // The overwrite question holds the job at a known point before its first
  // block; the stop is pressed there, and the pass goes on when answered.
  dialogs.answers = {Answer::Yes};
  // The job waits for its answer while this runs on the window's thread, so the stop is certain to
  // be requested before the first block ends, whatever the speed of the machine.
  dialogs.onMessage = [&](const std::string& text, Buttons buttons) {
    if (buttons == Buttons::YesNo) {
      EXPECT_EQ(text, text::kOverwrite);
      form->cdStop->click();
      EXPECT_NE(form->delThread, nullptr);  // the stop alone ends nothing
      EXPECT_EQ(busyItemsEnabled(), running);
    }
  };

  form->cdDel->click();
  ASSERT_EVENTUALLY(!jobRunning());
  EXPECT_EQ(dialogs.messages, (std::vector<std::string>{text::kOverwrite, text::kFinished}));
  EXPECT_EQ(form->trace.back(), "end");
  // The last entry is "end", so the one before it must be the finished message: a stopped pass
  // still reports that it finished.
  EXPECT_EQ(form->trace[form->trace.size() - 2], kFinishedMessage);
  // No final position: the last one shown lies within the first block.
  EXPECT_LT(form->pbRate->value(), static_cast<int>(kBlock));
  EXPECT_EQ(form->pbRate->maximum(), static_cast<int>(4 * kBlock));
  // The block in hand at the stop was not written.
  EXPECT_EQ(test::readFileBytes(dir.file("take1_won.wav")), test::withTrueSizes(wave.headerCopy()));
  EXPECT_EQ(busyItemsEnabled(), idle);

  // The next job runs to its end: the request was its predecessor's.
  select("take1.wav");
  form->cdCheck->click();
  ASSERT_EVENTUALLY(!jobRunning());
  EXPECT_EQ(form->pbRate->value(), static_cast<int>(4 * kBlock));
}

TEST_F(WindowJobTest, ARemovalReReadsTheFileListLeavingNothingSelected) {
  const struct {
    const char* name;
    bool valid;
  } cases[] = {{"take1.wav", true}, {"broken.wav", false}};
  writeWave("take1.wav", kBlock + 5);
  // Six bytes that start like a wave file but stop long before a header is complete, so the input
  // is refused.
  test::writeFileBytes(dir.file("broken.wav"), {'R', 'I', 'F', 'F', 0, 0});
  enter(dir.path());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    select(c.name);
    const QString shownOutput = form->edOutFile->text();
    // Created after select(), so the click's own change is not counted and the single signal is
    // the one from the re-read.
    QSignalSpy fileChanges(form->edFile, &FileListBox::changed);

    form->cdDel->click();
    ASSERT_EVENTUALLY(!jobRunning());
    EXPECT_EQ(fileChanges.count(), 1);
    EXPECT_TRUE(form->edFile->selectedItems().isEmpty());
    EXPECT_EQ(form->inputPath, "");
    EXPECT_EQ(form->outputPath, "");
    // The re-read clears both paths, but the text in the output box must stay as it was.
    EXPECT_EQ(form->edOutFile->text(), shownOutput);
  }
  // The new file shows; the refused input wrote nothing.
  std::vector<std::string> names;
  for (int i = 0; i < form->edFile->count(); ++i) names.push_back(form->edFile->item(i)->text().toStdString());
  // The list is re-read after both cases, so take1_won.wav from the first one appears, and there
  // is no broken_won.wav.
  EXPECT_EQ(names, (std::vector<std::string>{"broken.wav", "take1.wav", "take1_won.wav"}));
  // With what the header reader found on a second line.
  EXPECT_EQ(dialogs.messages.back(), std::string(text::kUnsupportedWave) + "\nfile of 6 bytes, too short for a wave header");
}

TEST_F(WindowJobTest, AnErrorThatEndsAPassShowsInTheErrorBoxAndTheWindowIsIdleAgain) {
  writeWave("take1.wav", kBlock + 5);
  writeWave("take1_won.wav", 10);
  enter(dir.path());
  select("take1.wav");
  // The question cannot be shown: the error reaches the job's thread and ends its pass.
  dialogs.onMessage = [](const std::string&, Buttons) { throw std::runtime_error("表示できません"); };
  QSignalSpy fileChanges(form->edFile, &FileListBox::changed);

  form->cdDel->click();
  ASSERT_EVENTUALLY(!jobRunning());
  // The error box shows the exception's text with a full stop added.
  EXPECT_EQ(dialogs.errors, std::vector<std::string>{"表示できません."});
  EXPECT_EQ(busyItemsEnabled(), idle);
  // A removal that ends in an error re-reads the file list once, just like one that finishes.
  EXPECT_EQ(fileChanges.count(), 1);
  EXPECT_EQ(form->trace.back(), "end");
  // The output was never opened for writing.
  EXPECT_EQ(test::readFileBytes(dir.file("take1_won.wav")).size(), 44u + 20u);
}

TEST_F(WindowJobTest, AfterAPassTheFocusIsBackWhereItWasUnlessTheUserMovedIt) {
  writeWave("take1.wav", 2 * kBlock);
  enter(dir.path());
  // Qt reports a focus widget only while one of the application's windows is active, so the checks
  // below need this window active first.
  QApplication::setActiveWindow(form.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
  const struct {
    const char* name;
    QWidget* focused;
    QPushButton* start;
    QWidget* movedTo;  // where the user puts the focus during the pass; none: left alone
  } cases[] = {
      {"detection from its button", form->cdCheck, form->cdCheck, nullptr},
      {"removal from its button", form->cdDel, form->cdDel, nullptr},
      {"detection by key from the file list", form->edFile, form->cdCheck, nullptr},
      {"detection with the output box focused", form->edOutFile, form->cdCheck, nullptr},
      {"the user moves on during the pass", form->cdCheck, form->cdCheck, form->rdMid},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    select("take1.wav");
    // Set after select(), whose mouse click in the list takes the focus itself. The programmatic
    // click() that starts the pass does not move it, so c.focused still has the focus at the
    // start.
    c.focused->setFocus();
    dialogs.onMessage = [&](const std::string&, Buttons) {
      // The busy state has pushed the focus off the disabled buttons.
      EXPECT_TRUE(QApplication::focusWidget() == nullptr || QApplication::focusWidget()->isEnabled());
      // The move happens during the end message, while the job still counts as running, so
      // restoring the old focus afterwards would undo the user's choice.
      if (c.movedTo != nullptr) c.movedTo->setFocus();
    };
    c.start->click();
    ASSERT_EVENTUALLY(!jobRunning());
    EXPECT_EQ(QApplication::focusWidget(), c.movedTo != nullptr ? c.movedTo : c.focused)
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
  }
}

TEST_F(WindowJobTest, ANameTypedWithoutAFolderIsWrittenInTheFolderShown) {
  ::mkdir(dir.file("music").c_str(), 0755);
  writeWave("music/take1.wav", kBlock + 5);
  enter(dir.file("music"));
  // The two folders must differ, or a name resolved against the process's current directory would
  // end up in the right place by chance.
  ASSERT_NE(currentDirectory(), dir.file("music"));
  select("take1.wav");
  form->edOutFile->clear();
  QTest::keyClicks(form->edOutFile, QStringLiteral("mine.wav"));

  form->cdDel->click();
  ASSERT_EVENTUALLY(!jobRunning());
  (void)directTrace(PassMode::Remove, dir.file("music/take1.wav"));
  // The reference pass runs after the window's job and writes to the parent folder, so it cannot
  // disturb the file being checked.
  EXPECT_EQ(test::readFileBytes(dir.file("music/mine.wav")), test::readFileBytes(dir.file("direct_won.wav")));
  EXPECT_FALSE(std::filesystem::exists(currentDirectory() + "/mine.wav"));
  // The box says where it went.
  EXPECT_EQ(form->edOutFile->text().toStdString(), dir.file("music/mine.wav"));
  EXPECT_EQ(dialogs.messages, std::vector<std::string>{text::kFinished});
}

TEST_F(WindowJobTest, AJobThreadThatCannotStartShowsTheErrorBoxAndLeavesTheWindowIdle) {
  writeWave("take1.wav", 100);
  enter(dir.path());
  select("take1.wav");
  // The starter clears this flag as it throws, so only the first of the two starts is refused.
  threads.refuseNext = true;
  form->cdCheck->click();
  ASSERT_EQ(dialogs.errors.size(), 1u);
  // The wording comes from the system error, so only its presence is checked.
  EXPECT_FALSE(dialogs.errors[0].empty());
  EXPECT_EQ(form->checkThread, nullptr);
  EXPECT_EQ(busyItemsEnabled(), idle);

  // The next start works.
  form->cdCheck->click();
  ASSERT_EVENTUALLY(!jobRunning());
  EXPECT_EQ(dialogs.messages, std::vector<std::string>{text::kFinished});
}

TEST_F(WindowJobTest, ClosingDuringAJobHidesTheWindowAndClosesWhenTheJobHasEnded) {
  const test::WaveBuilder wave = writeWave("take1.wav", 3 * kBlock);
  writeWave("take1_won.wav", 10);
  // Kept to show later that the answer No left the old output untouched, byte for byte.
  const auto existingOutput = test::readFileBytes(dir.file("take1_won.wav"));
  enter(dir.path());
  select("take1.wav");
  QSignalSpy closed(form.get(), &TForm1::closed);

  // Closed before the job's first message: its overwrite question is
  // answered No without being shown, and nothing of it shows.
  form->cdDel->click();
  // No events are handled between the click and this call, so the job's question cannot reach the
  // window before it is closed.
  form->close();
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(closed.count(), 0);
  EXPECT_NE(form->delThread, nullptr);
  // The signal comes only after the job has ended; until then the window is hidden but still holds
  // its thread.
  ASSERT_EVENTUALLY(closed.count() == 1);
  EXPECT_FALSE(jobRunning());
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_EQ(test::readFileBytes(dir.file("take1_won.wav")), existingOutput);
  // The trace shows that the question did reach the window and was answered No, while the empty
  // message list above shows that no box was put up for it.
  EXPECT_NE(std::find(form->trace.begin(), form->trace.end(), "question " + std::string(text::kOverwrite) + " no"),
            form->trace.end());
}

TEST_F(WindowJobTest, ClosingDuringAPassStopsItAndShowsNoMessageAfterTheClose) {
  const test::WaveBuilder wave = writeWave("take1.wav", 3 * kBlock);
  writeWave("take1_won.wav", 10);
  enter(dir.path());
  select("take1.wav");
  QSignalSpy closed(form.get(), &TForm1::closed);
  // The question holds the job; the window is closed meanwhile, and the
  // answer lets the pass go on to its next block end.
  dialogs.answers = {Answer::Yes};
  dialogs.onMessage = [&](const std::string&, Buttons buttons) {
    // Closed from inside the message box call. The scripted Yes is still returned afterwards, so
    // the output is opened and the pass goes on until the stop takes effect.
    if (buttons == Buttons::YesNo) form->close();
  };

  form->cdDel->click();
  ASSERT_EVENTUALLY(closed.count() == 1);
  EXPECT_FALSE(form->isVisible());
  EXPECT_FALSE(jobRunning());
  // The pass ended with "終了しました。", which was not shown any more.
  EXPECT_EQ(dialogs.messages, std::vector<std::string>{text::kOverwrite});
  // The job did send its finished message, since the trace has it; only the box was left out.
  EXPECT_EQ(form->trace[form->trace.size() - 2], kFinishedMessage);
  // Unlike after the answer No, the old output is gone: what remains is a header whose sizes fit a
  // file without samples.
  EXPECT_EQ(test::readFileBytes(dir.file("take1_won.wav")), test::withTrueSizes(wave.headerCopy()));
  EXPECT_EQ(closed.count(), 1);
}

}  // namespace
}  // namespace vantelo
