// Playback from the window: "再生(&P)" and "停止(&S)" on the menu bar, the
// stop button and the close, over a media back end that makes no sound.
#include <QAction>
#include <QPushButton>
#include <QSignalSpy>
#include <filesystem>

#include "platform/current_directory.h"
#include "support/fake_media_backend.h"
#include "ui/media_player.h"
#include "ui/qt_media_backend.h"
#include "wave/messages.h"
#include "window_fixture.h"

namespace vantelo {
namespace {

constexpr std::size_t kBlock = 65536;

QStringList tail(const QStringList& calls, qsizetype n) { return calls.mid(std::max<qsizetype>(0, calls.size() - n)); }

// Notes, at each stop, whether the settings file had been written yet.
class SettingsWatchingBackend : public test::FakeMediaBackend {
public:
  void stop() override {
    settingsExistedAtStop.push_back(std::filesystem::exists(currentDirectory() + "/VanteloC.ini"));
    FakeMediaBackend::stop();
  }
  std::vector<bool> settingsExistedAtStop;
};

class WindowPlaybackTest : public test::WindowFixture<> {
protected:
  void SetUp() override {
    test::WindowFixture<>::SetUp();
    useBackend(std::make_unique<test::FakeMediaBackend>());
    writeWave("take1.wav", 100);
    writeWave("take2.wav", 100);
    enter(dir.path());
  }

  void useBackend(std::unique_ptr<test::FakeMediaBackend> backend) {
    fake = backend.get();
    calls = fake->calls;
    form->mpMain->setBackend(std::move(backend));
  }

  // Hands out the player's reports that are due: they come through the event
  // queue, never inside the command that caused them.
  void deliverReports() { QCoreApplication::sendPostedEvents(form->mpMain); }

  [[nodiscard]] bool playShown() const { return form->N2->isVisible() && !form->S1->isVisible(); }
  [[nodiscard]] bool stopShown() const { return !form->N2->isVisible() && form->S1->isVisible(); }
  [[nodiscard]] QString open(const std::string& name) const {
    return QStringLiteral("open ") + QString::fromStdString(dir.file(name));
  }

  test::FakeMediaBackend* fake = nullptr;
  std::shared_ptr<QStringList> calls;
};

TEST(WindowPlayer, IsInvisibleAndPlaysThroughQtMultimediaUnlessATestPutsInItsOwn) {
  TForm1 window;
  ASSERT_NE(window.mpMain, nullptr);
  EXPECT_FALSE(window.mpMain->isWidgetType());
  EXPECT_NE(dynamic_cast<QtMediaBackend*>(window.mpMain->backend()), nullptr);
  EXPECT_FALSE(window.mpMain->isOpen());
}

TEST_F(WindowPlaybackTest, PlayWithNothingPickedDoesNothing) {
  form->N2->trigger();
  EXPECT_TRUE(playShown());
  EXPECT_TRUE(calls->isEmpty());
  EXPECT_TRUE(dialogs.errors.empty());
}

TEST_F(WindowPlaybackTest, PlayOpensTheInputAndPlaysItUntilStopped) {
  select("take1.wav");
  QSignalSpy reports(form->mpMain, &TMediaPlayer::notify);
  form->N2->trigger();
  EXPECT_TRUE(stopShown());
  EXPECT_EQ(*calls, (QStringList{open("take1.wav"), "play"}));
  EXPECT_TRUE(fake->playing);
  deliverReports();
  EXPECT_EQ(reports.count(), 0);
  EXPECT_TRUE(stopShown());

  form->S1->trigger();
  // At once, before any report.
  EXPECT_TRUE(playShown());
  EXPECT_EQ(*calls, (QStringList{open("take1.wav"), "play", "stop", "close"}));
  EXPECT_FALSE(fake->playing);
  EXPECT_FALSE(form->mpMain->isOpen());
  // The cut-short play and the stop both report; the menu is idle already.
  deliverReports();
  EXPECT_EQ(reports.count(), 2);
  EXPECT_TRUE(playShown());
  EXPECT_TRUE(dialogs.errors.empty());

  // Playing again opens afresh: nothing is left to release.
  form->N2->trigger();
  EXPECT_TRUE(stopShown());
  EXPECT_EQ(*calls, (QStringList{open("take1.wav"), "play", "stop", "close", open("take1.wav"), "play"}));
}

TEST_F(WindowPlaybackTest, APlaybackThatEndsReturnsTheMenuToPlayAndTheNextPlayReleasesTheDevice) {
  select("take1.wav");
  QSignalSpy reports(form->mpMain, &TMediaPlayer::notify);
  form->N2->trigger();
  fake->finishPlayback();
  // The report comes through the event queue.
  EXPECT_TRUE(stopShown());
  deliverReports();
  EXPECT_EQ(reports.count(), 1);
  EXPECT_TRUE(playShown());
  // The device stays open until the next play.
  EXPECT_TRUE(form->mpMain->isOpen());
  EXPECT_EQ(calls->size(), 2);

  select("take2.wav");
  form->N2->trigger();
  EXPECT_EQ(*calls, (QStringList{open("take1.wav"), "play", "close", open("take2.wav"), "play"}));
  // The close that released the ended playback asked for no report, so
  // nothing turns the menu back while the new one plays.
  deliverReports();
  EXPECT_EQ(reports.count(), 1);
  EXPECT_TRUE(stopShown());
  EXPECT_TRUE(dialogs.errors.empty());
}

TEST_F(WindowPlaybackTest, ClosingWhenIdleLeavesThePlayerAlone) {
  select("take1.wav");
  form->N2->trigger();
  fake->finishPlayback();
  deliverReports();
  ASSERT_TRUE(playShown());
  form->close();
  EXPECT_EQ(*calls, (QStringList{open("take1.wav"), "play"}));
  EXPECT_TRUE(dialogs.errors.empty());
}

TEST_F(WindowPlaybackTest, TheStopButtonStopsAPlaybackWithoutAJob) {
  select("take1.wav");
  form->N2->trigger();
  form->cdStop->click();
  EXPECT_TRUE(playShown());
  EXPECT_EQ(*calls, (QStringList{open("take1.wav"), "play", "stop", "close"}));
  deliverReports();
  EXPECT_TRUE(playShown());
  EXPECT_TRUE(dialogs.errors.empty());
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_TRUE(form->cdDel->isEnabled());
}

TEST_F(WindowPlaybackTest, TheStopButtonStopsAPlaybackAndARunningJobTogether) {
  const test::WaveBuilder wave = writeWave("long.wav", 3 * kBlock);
  writeWave("long_won.wav", 10);
  form->edFile->reread();
  select("take1.wav");
  form->N2->trigger();
  ASSERT_TRUE(stopShown());
  select("long.wav");

  // The overwrite question holds the removal while both run; the stop is
  // pressed there, and the answer lets the pass go on to its next block end.
  dialogs.answers = {Answer::Yes};
  dialogs.onMessage = [&](const std::string&, Buttons buttons) {
    if (buttons != Buttons::YesNo) return;
    EXPECT_TRUE(stopShown());
    form->cdStop->click();
    EXPECT_TRUE(playShown());
    EXPECT_EQ(tail(*calls, 2), (QStringList{"stop", "close"}));
  };
  form->cdDel->click();
  ASSERT_EVENTUALLY(form->delThread == nullptr);
  EXPECT_EQ(dialogs.messages, (std::vector<std::string>{text::kOverwrite, text::kFinished}));
  // The pass stopped before it wrote a block.
  EXPECT_EQ(test::readFileBytes(dir.file("long_won.wav")), test::withTrueSizes(wave.headerCopy()));
  deliverReports();
  EXPECT_TRUE(playShown());
  EXPECT_TRUE(dialogs.errors.empty());
}

TEST_F(WindowPlaybackTest, ClosingWhilePlayingStopsThePlayerBeforeTheSettingsAreSaved) {
  auto watching = std::make_unique<SettingsWatchingBackend>();
  SettingsWatchingBackend* backend = watching.get();
  useBackend(std::move(watching));
  select("take1.wav");
  form->N2->trigger();
  QSignalSpy closed(form.get(), &TForm1::closed);

  form->close();
  EXPECT_EQ(closed.count(), 1);
  EXPECT_EQ(*calls, (QStringList{open("take1.wav"), "play", "stop", "close"}));
  EXPECT_EQ(backend->settingsExistedAtStop, std::vector<bool>{false});
  EXPECT_TRUE(std::filesystem::exists(currentDirectory() + "/VanteloC.ini"));
  EXPECT_TRUE(dialogs.errors.empty());
}

TEST_F(WindowPlaybackTest, AFailedOpenShowsTheErrorAndTheMenuReturnsToPlay) {
  select("take1.wav");
  const struct {
    const char* description;
    const char* shown;
  } cases[] = {{"再生できない形式です", "再生できない形式です."}, {"", "原因不明のエラー."}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    dialogs.errors.clear();
    calls->clear();
    fake->failNextOpen(QString::fromUtf8(c.description));
    form->N2->trigger();
    EXPECT_EQ(dialogs.errors, std::vector<std::string>{c.shown});
    EXPECT_TRUE(playShown());
    EXPECT_EQ(*calls, QStringList{open("take1.wav")});
    EXPECT_FALSE(form->mpMain->isOpen());
  }

  // Nothing looks as if it played, so no stop finds a device missing.
  dialogs.errors.clear();
  form->cdStop->click();
  QSignalSpy closed(form.get(), &TForm1::closed);
  form->close();
  EXPECT_EQ(closed.count(), 1);
  EXPECT_TRUE(dialogs.errors.empty());
  EXPECT_EQ(*calls, QStringList{open("take1.wav")});
  EXPECT_TRUE(std::filesystem::exists(currentDirectory() + "/VanteloC.ini"));
}

TEST_F(WindowPlaybackTest, WithoutASoundDeviceThePlayCommandSaysSoAndNothingPlays) {
  select("take1.wav");
  fake->soundOutput = false;
  form->N2->trigger();
  EXPECT_EQ(dialogs.errors, std::vector<std::string>{"サウンドデバイスがありません."});
  EXPECT_TRUE(playShown());
  EXPECT_TRUE(calls->isEmpty());
  EXPECT_FALSE(form->mpMain->isOpen());
  deliverReports();
  EXPECT_TRUE(playShown());

  // Once the machine has one, the same command plays.
  fake->soundOutput = true;
  form->N2->trigger();
  EXPECT_TRUE(stopShown());
  EXPECT_EQ(*calls, (QStringList{open("take1.wav"), "play"}));
  EXPECT_EQ(dialogs.errors.size(), 1u);
}

TEST_F(WindowPlaybackTest, AfterAFailedOpenTheNextPlayWorks) {
  select("take1.wav");
  fake->failNextOpen(QStringLiteral("使用中です"));
  form->N2->trigger();
  ASSERT_EQ(dialogs.errors.size(), 1u);
  form->N2->trigger();
  EXPECT_TRUE(stopShown());
  EXPECT_EQ(*calls, (QStringList{open("take1.wav"), open("take1.wav"), "play"}));
  EXPECT_TRUE(fake->playing);
}

}  // namespace
}  // namespace vantelo
