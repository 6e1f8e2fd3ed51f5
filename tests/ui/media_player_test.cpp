#include "ui/media_player.h"

#include <QCoreApplication>
#include <QAudioDevice>
#include <QMediaDevices>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "support/fake_media_backend.h"
#include "support/temp_dir.h"
#include "support/wave_fixture.h"
#include "ui/qt_media_backend.h"

namespace vantelo {
namespace {

using Notify = TMediaPlayer::NotifyValue;

// A player on a fake back end, with its reports collected.
struct PlayerRig {
  PlayerRig() {
    auto owned = std::make_unique<test::FakeMediaBackend>();
    fake = owned.get();
    calls = fake->calls;
    player.setBackend(std::move(owned));
    player.setFileName(QStringLiteral("/music/a.wav"));
    QObject::connect(&player, &TMediaPlayer::notify, [this](Notify v) { reports.push_back(v); });
  }
  // Hands out the reports that are due: they come through the event queue,
  // never inside the call that caused them.
  std::vector<Notify> deliver() {
    QCoreApplication::sendPostedEvents(&player);
    std::vector<Notify> out;
    out.swap(reports);
    return out;
  }

  TMediaPlayer player{std::unique_ptr<MediaBackend>()};
  test::FakeMediaBackend* fake = nullptr;
  std::shared_ptr<QStringList> calls;
  std::vector<Notify> reports;
};

std::string errorText(const std::function<void()>& command) {
  try {
    command();
  } catch (const EMCIDeviceError& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(MediaPlayer, ReportsFollowTheOneShotSetting) {
  struct Case {
    const char* name;
    std::function<void(PlayerRig&)> steps;
    std::vector<Notify> expected;
  };
  const Case cases[] = {
      {"open asks for none", [](PlayerRig& r) { r.player.open(); }, {}},
      {"open asks when set",
       [](PlayerRig& r) {
         r.player.setNotify(true);
         r.player.open();
       },
       {Notify::Successful}},
      {"play to the end reports once",
       [](PlayerRig& r) {
         r.player.open();
         r.player.play();
         r.fake->finishPlayback();
         r.fake->finishPlayback();
       },
       {Notify::Successful}},
      {"play set to no reports nothing at its end",
       [](PlayerRig& r) {
         r.player.open();
         r.player.setNotify(false);
         r.player.play();
         r.fake->finishPlayback();
       },
       {}},
      {"stop cuts a play short",
       [](PlayerRig& r) {
         r.player.open();
         r.player.play();
         r.player.stop();
         r.player.close();
       },
       {Notify::Aborted}},
      // The menu's play sets the switch after playing; its stop then asks
      // too, and the close after it asks for none.
      {"stop asked for by the setting",
       [](PlayerRig& r) {
         r.player.open();
         r.player.play();
         r.player.setNotify(true);
         r.player.stop();
         r.player.close();
       },
       {Notify::Aborted, Notify::Successful}},
      {"close cuts a play short",
       [](PlayerRig& r) {
         r.player.open();
         r.player.play();
         r.player.close();
       },
       {Notify::Aborted}},
      {"a second play supersedes the first",
       [](PlayerRig& r) {
         r.player.open();
         r.player.play();
         r.player.play();
         r.fake->finishPlayback();
       },
       {Notify::Superseded, Notify::Successful}},
      {"setting is consumed by one command",
       [](PlayerRig& r) {
         r.player.setNotify(true);
         r.player.open();
         r.player.stop();
       },
       {Notify::Successful}},
      // After a report the window sets "no", so the open of the next play
      // closes the old device without a report.
      {"setting no before the next open",
       [](PlayerRig& r) {
         r.player.open();
         r.player.play();
         r.fake->finishPlayback();
         r.player.setNotify(false);
         r.player.open();
       },
       {Notify::Successful}},
      {"an error while playing ends it as failed",
       [](PlayerRig& r) {
         r.player.open();
         r.player.play();
         r.fake->failPlayback(QStringLiteral("出力が止まりました"));
       },
       {Notify::Failure}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlayerRig rig;
    c.steps(rig);
    EXPECT_TRUE(rig.reports.empty()) << "a report came inside the command";
    EXPECT_EQ(rig.deliver(), c.expected);
  }
}

TEST(MediaPlayer, AnErrorDuringPlayStaysWithThePlayer) {
  PlayerRig rig;
  rig.player.open();
  rig.player.play();
  rig.fake->failPlayback(QStringLiteral("出力が止まりました"));
  EXPECT_FALSE(rig.player.isPlaying());
  EXPECT_TRUE(rig.player.isOpen());
  EXPECT_EQ(rig.player.errorMessage(), QStringLiteral("出力が止まりました"));
}

TEST(MediaPlayer, CommandsWithoutADeviceRaiseTheirErrors) {
  PlayerRig rig;
  EXPECT_EQ(errorText([&] { rig.player.play(); }), "MCI デバイスがありません");
  EXPECT_EQ(errorText([&] { rig.player.stop(); }), "MCI デバイスがありません");
  EXPECT_EQ(errorText([&] { rig.player.close(); }), "(no error)");
  EXPECT_TRUE(rig.calls->isEmpty());
  EXPECT_TRUE(rig.deliver().empty());
}

TEST(MediaPlayer, AFailedOpenRaisesItsTextAndLeavesNoDevice) {
  struct Case {
    const char* name;
    QString backendText;
    std::string expected;
  };
  const Case cases[] = {
      {"described", QStringLiteral("このファイルは再生できません"), "このファイルは再生できません"},
      {"no description", QString(), "原因不明のエラー"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlayerRig rig;
    rig.player.open();
    rig.fake->failNextOpen(c.backendText);
    EXPECT_EQ(errorText([&] { rig.player.open(); }), c.expected);
    EXPECT_FALSE(rig.player.isOpen());
    // The earlier device was closed before the failed open.
    EXPECT_EQ(*rig.calls, QStringList({"open /music/a.wav", "close", "open /music/a.wav"}));
    // The stop paths then find no device.
    EXPECT_EQ(errorText([&] { rig.player.stop(); }), "MCI デバイスがありません");
  }
}

TEST(MediaPlayer, WithoutASoundOutputTheOpenSaysSoAndOpensNothing) {
  PlayerRig rig;
  rig.player.open();
  rig.fake->soundOutput = false;
  EXPECT_EQ(errorText([&] { rig.player.open(); }), "サウンドデバイスがありません");
  EXPECT_FALSE(rig.player.isOpen());
  // The earlier device was released; the file was never handed to the engine.
  EXPECT_EQ(*rig.calls, QStringList({"open /music/a.wav", "close"}));
  EXPECT_TRUE(rig.deliver().empty());
  EXPECT_EQ(errorText([&] { rig.player.play(); }), "MCI デバイスがありません");

  // A device plugged in later is used at the next open.
  rig.fake->soundOutput = true;
  EXPECT_EQ(errorText([&] { rig.player.open(); }), "(no error)");
  EXPECT_TRUE(rig.player.isOpen());
}

TEST(MediaPlayer, OpenClosesTheEarlierDeviceFirst) {
  PlayerRig rig;
  rig.player.open();
  rig.player.play();
  rig.fake->finishPlayback();
  rig.player.setFileName(QStringLiteral("/music/b.wav"));
  rig.player.open();
  EXPECT_EQ(*rig.calls, QStringList({"open /music/a.wav", "play", "close", "open /music/b.wav"}));
  EXPECT_EQ(rig.fake->openFile, QStringLiteral("/music/b.wav"));
}

TEST(MediaPlayer, ReportsWaitUntilAnOpenIsDone) {
  PlayerRig rig;
  rig.player.open();
  rig.player.play();
  rig.fake->finishPlayback();
  // The real engine runs the event loop while a file loads; the report of
  // the earlier play must not reach the window in the middle of its open.
  std::size_t seenDuringOpen = 99;
  rig.fake->duringOpen = [&] {
    QCoreApplication::sendPostedEvents(&rig.player);
    seenDuringOpen = rig.reports.size();
  };
  rig.player.open();
  EXPECT_EQ(seenDuringOpen, 0u);
  EXPECT_EQ(rig.deliver(), std::vector<Notify>({Notify::Successful}));
}

TEST(MediaPlayer, DestroyingThePlayerClosesItsDevice) {
  std::shared_ptr<QStringList> calls;
  {
    PlayerRig rig;
    calls = rig.calls;
    rig.player.open();
    rig.player.play();
  }
  EXPECT_EQ(*calls, QStringList({"open /music/a.wav", "play", "close"}));
}

// A short tone, written into dir as tone.wav; returns its path.
QString writeTone(const test::TempDir& dir) {
  std::vector<std::int16_t> samples;
  for (int i = 0; i < 44100 / 5; ++i) {
    auto s = static_cast<std::int16_t>(8000 * std::sin(2 * 3.14159265 * 440 * i / 44100.0));
    samples.push_back(s);
    samples.push_back(s);
  }
  test::writeFileBytes(dir.file("tone.wav"), test::WaveBuilder().samples(samples).build());
  return QString::fromStdString(dir.file("tone.wav"));
}

// The real engine as if the machine had a sound output. The test machines
// have none; the engine then plays into a null output that keeps time, so
// everything but the sound itself is the real thing.
std::unique_ptr<MediaBackend> engineWithOutput() {
  return std::make_unique<QtMediaBackend>([] { return true; });
}

TEST(MediaPlayerQt, PlaysAGeneratedFileToItsEnd) {
  test::TempDir dir;
  TMediaPlayer player(engineWithOutput());
  QSignalSpy spy(&player, &TMediaPlayer::notify);
  player.setFileName(writeTone(dir));
  ASSERT_EQ(errorText([&] { player.open(); }), "(no error)");
  player.play();
  player.setNotify(true);
  EXPECT_TRUE(QTest::qWaitFor([&] { return spy.count() >= 1; }, 30000));
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy.at(0).at(0).value<Notify>(), Notify::Successful);
  EXPECT_TRUE(player.isOpen());
  EXPECT_FALSE(player.isPlaying());
  player.close();
}

TEST(MediaPlayerQt, FilesThatCannotBePlayedFailToOpen) {
  test::TempDir dir;
  test::writeFileBytes(dir.file("text.wav"), {'n', 'o', 't', ' ', 'a', 'u', 'd', 'i', 'o', '\n'});
  struct Case {
    std::string file;
    std::string expected;
  };
  const Case cases[] = {
      {dir.file("missing.wav"), "指定されたファイルが見つかりません"},
      {dir.path(), "ファイルを読み取れません"},
      {dir.file("text.wav"), "このファイルは再生できません"},
  };
  TMediaPlayer player(engineWithOutput());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    player.setFileName(QString::fromStdString(c.file));
    EXPECT_EQ(errorText([&] { player.open(); }), c.expected);
    EXPECT_FALSE(player.isOpen());
  }
}

TEST(MediaPlayerQt, AfterAFileThatCannotBePlayedTheNextFilePlays) {
  test::TempDir dir;
  // Random bytes under a wave name.
  std::vector<std::uint8_t> noise(20000);
  std::uint32_t x = 12345;
  for (auto& b : noise) b = static_cast<std::uint8_t>((x = x * 1103515245 + 12345) >> 24);
  test::writeFileBytes(dir.file("x.wav"), noise);
  const QString tone = writeTone(dir);

  TMediaPlayer player(engineWithOutput());
  QSignalSpy spy(&player, &TMediaPlayer::notify);
  player.setFileName(QString::fromStdString(dir.file("x.wav")));
  EXPECT_EQ(errorText([&] { player.open(); }), "このファイルは再生できません");
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    player.setFileName(tone);
    ASSERT_EQ(errorText([&] { player.open(); }), "(no error)");
    player.play();
    EXPECT_TRUE(QTest::qWaitFor([&] { return spy.count() > round; }, 30000));
    EXPECT_EQ(spy.count(), round + 1);
  }
  player.close();
}

TEST(MediaPlayerQt, WithoutASoundOutputNothingOpens) {
  test::TempDir dir;
  TMediaPlayer player(std::make_unique<QtMediaBackend>([] { return false; }));
  player.setFileName(writeTone(dir));
  EXPECT_EQ(errorText([&] { player.open(); }), "サウンドデバイスがありません");
  EXPECT_FALSE(player.isOpen());
}

TEST(MediaPlayerQt, TheSystemsListOfOutputsDecides) {
  // The machines the tests run on usually have no sound output; where one
  // has, the tone simply opens.
  test::TempDir dir;
  TMediaPlayer player;
  player.setFileName(writeTone(dir));
  const bool listed = !QMediaDevices::audioOutputs().isEmpty();
  EXPECT_EQ(errorText([&] { player.open(); }), listed ? "(no error)" : "サウンドデバイスがありません");
  EXPECT_EQ(player.isOpen(), listed);
  player.close();
}

}  // namespace
}  // namespace vantelo
