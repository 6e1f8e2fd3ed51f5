// The options menu: files with other chunks before the data chunk, refused
// with the header reader's reason by default and processed on request; the
// choice kept in the settings file.
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>

#include "engine/pass.h"
#include "platform/current_directory.h"
#include "platform/file.h"
#include "wave/messages.h"
#include "window_fixture.h"

namespace vantelo {
namespace {

using WindowOptionsTest = test::WindowFixture<>;

// A wave file as ffmpeg writes it: a LIST chunk between fmt and data.
void writeWaveWithList(const std::string& path) {
  // Level 10 throughout with lone samples of 20000 at 501, 901, 1301 and 1701; the next step,
  // 2101, is past the end. These four jumps give the pass something to count, which the test below
  // needs to be above zero.
  std::vector<std::int16_t> x(2000, 10);
  for (std::size_t i = 501; i < x.size(); i += 400) x[i] = 20000;
  test::WaveBuilder wave;
  // An even length, so RIFF asks for no pad byte between this chunk and data.
  wave.samples(x).chunkBeforeData("LIST", std::vector<std::uint8_t>(26, 'x'));
  test::writeFileBytes(path, wave.build());
}

TEST_F(WindowOptionsTest, TheOptionsMenuStandsBetweenStopAndHelpWithItsItemOff) {
  const QList<QAction*> bar = form->menuBar()->actions();
  const qsizetype at = bar.indexOf(form->mOptions->menuAction());
  // indexOf gives -1 for an action that is not on the bar, and 0 would leave no left neighbour, so
  // this has to hold before bar[at - 1] is read.
  ASSERT_GT(at, 0);
  EXPECT_EQ(bar[at - 1], form->S1);
  EXPECT_EQ(bar[at + 1], form->m_HELP->menuAction());
  expectOptionsMenuItems();
  EXPECT_TRUE(form->mAnyLayout->isCheckable());
  EXPECT_FALSE(form->mAnyLayout->isChecked());
  // Its access key is no control's: Alt+O stays "Output File(&O)"'s.
  for (QAbstractButton* b : form->centralWidget()->findChildren<QAbstractButton*>()) {
    // mnemonic() turns the letter after & into an Alt shortcut: "Output File(&O)" gives Alt+O, so
    // the menu title has to give another one.
    EXPECT_NE(QKeySequence::mnemonic(b->text()), QKeySequence::mnemonic(form->mOptions->title()))
        << b->text().toStdString();
  }
}

TEST_F(WindowOptionsTest, ARefusedFileIsToldWithTheReasonAndTheOptionProcessesIt) {
  writeWaveWithList(dir.file("ffmpeg.wav"));
  enter(dir.path());
  select("ffmpeg.wav");

  form->cdCheck->click();
  ASSERT_EVENTUALLY(form->checkThread == nullptr);
  ASSERT_EQ(dialogs.messages.size(), 1u);
  // The message is a fixed sentence, a line feed and then the reason. The first part is compared
  // exactly; the reason only has to name the chunk, so its wording may change.
  const std::string first = std::string(text::kUnsupportedWave) + "\n";
  const std::string& told = dialogs.messages.front();
  ASSERT_EQ(told.substr(0, first.size()), first) << told;
  EXPECT_NE(told.find("LIST"), std::string::npos) << told;

  form->mAnyLayout->trigger();
  EXPECT_TRUE(form->mAnyLayout->isChecked());
  // The file is not selected again: the option applies to the next job on the input already
  // picked.
  form->cdCheck->click();
  ASSERT_EVENTUALLY(form->checkThread == nullptr);
  EXPECT_EQ(dialogs.messages.back(), text::kFinished);
  // The count the chunk walk gives when run directly.
  test::PassRecorder direct;
  PassRequest request;
  request.inputPath = dir.file("ffmpeg.wav");
  request.layout = HeaderLayout::AnyChunks;
  // The expected number comes from a pass run without the window, not from a constant. It has to
  // be above zero, or a field showing 0 for a job that found nothing would match too.
  const PassResult expected = runPass(request, {}, direct, direct);
  ASSERT_EQ(expected.outcome, PassOutcome::Completed);
  ASSERT_GT(expected.count, 0);
  EXPECT_EQ(form->edNum->text(), QString::number(expected.count));

  form->cdDel->click();
  ASSERT_EVENTUALLY(form->delThread == nullptr);
  EXPECT_EQ(dialogs.messages.back(), text::kFinished);
  EXPECT_TRUE(fileExists(dir.file("ffmpeg_won.wav")));
  EXPECT_TRUE(dialogs.errors.empty());
}

TEST_F(WindowOptionsTest, TheOptionIsKeptInTheSettingsFileAtOnce) {
  const std::string settings = currentDirectory() + "/VanteloC.ini";
  test::writeText(settings, "[Path]\nDrive=/\nFolder=None\n");
  form->mAnyLayout->trigger();
  // Read while the window is still open, so the write comes from the menu command and not from
  // closing. The [Path] lines have to survive unchanged, with the new section after them.
  EXPECT_EQ(test::readText(settings), "[Path]\nDrive=/\nFolder=None\n[Options]\nAnyLayout=1\n");
  {
    // A window built now takes its check mark from the file. The block ends it before the option
    // is switched back.
    TForm1 next(nullptr, dialogs);
    EXPECT_TRUE(next.mAnyLayout->isChecked());
  }
  form->mAnyLayout->trigger();
  EXPECT_EQ(test::readText(settings), "[Path]\nDrive=/\nFolder=None\n[Options]\nAnyLayout=0\n");
  TForm1 later(nullptr, dialogs);
  EXPECT_FALSE(later.mAnyLayout->isChecked());
  EXPECT_TRUE(dialogs.errors.empty());
}

TEST_F(WindowOptionsTest, AnOptionThatCannotBeKeptIsToldOfAndStillHoldsForThisRun) {
  // A file standing where the folder should be makes the write fail even for root, whom a
  // read-only folder would not stop.
  test::writeText(dir.file("plain"), "x");
  // Nothing can be created below an ordinary file.
  form->homeDir = dir.file("plain");
  form->mAnyLayout->trigger();
  EXPECT_EQ(dialogs.errors, std::vector<std::string>{dir.file("plain") + "/VanteloC.ini に書き込めません."});
  EXPECT_TRUE(form->mAnyLayout->isChecked());

  writeWaveWithList(dir.file("ffmpeg.wav"));
  enter(dir.path());
  select("ffmpeg.wav");
  form->cdCheck->click();
  ASSERT_EVENTUALLY(form->checkThread == nullptr);
  // One message only: the file with the LIST chunk went through without a refusal, although the
  // option was never written.
  EXPECT_EQ(dialogs.messages, std::vector<std::string>{text::kFinished});
}

}  // namespace
}  // namespace vantelo
