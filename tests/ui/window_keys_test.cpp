// The window from the keyboard: every access key of every caption, with the
// menu bar's keys coming before the controls' ones.
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>

#include <functional>
#include <map>

#include "support/fake_media_backend.h"
#include "ui/media_player.h"
#include "wave/messages.h"
#include "window_fixture.h"

namespace vantelo {
namespace {

constexpr std::size_t kBlock = 65536;

// Watches everything a key can set off in a window: each command of the
// menus, each button, and the two menus opening.
class Outcomes {
public:
  explicit Outcomes(TForm1& f) {
    watch("open ファイル(&F)", f.mFile, &QMenu::aboutToShow);
    watch("open ヘルプ(&H)", f.m_HELP, &QMenu::aboutToShow);
    for (QAction* a : {f.m_End, f.N2, f.S1, f.Help1, f.N1}) {
      watch("menu " + a->text().toStdString(), a, &QAction::triggered);
    }
    for (QPushButton* b : {f.cdOutFile, f.cdDel, f.cdCheck, f.cdStop, f.cdEnd}) {
      watch("button " + b->text().toStdString(), b, &QPushButton::clicked);
    }
  }
  // What has happened so far, by name.
  [[nodiscard]] std::map<std::string, int> seen() const {
    std::map<std::string, int> out;
    for (const auto& [name, spy] : spies_) {
      if (spy->count() > 0) out[name] = static_cast<int>(spy->count());
    }
    return out;
  }

private:
  template <class Sender, class Signal>
  void watch(const std::string& name, Sender* sender, Signal signal) {
    spies_.emplace(name, std::make_unique<QSignalSpy>(sender, signal));
  }
  std::map<std::string, std::unique_ptr<QSignalSpy>> spies_;
};

void activate(QWidget& window) {
  window.show();
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
}

void pressAlt(Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key, Qt::AltModifier); }

TEST(WindowKeys, EveryAccessKeyOfEveryCaptionWorksAndTheMenuBarComesFirst) {
  test::ScriptedDialogs dialogs;
  using Seen = std::map<std::string, int>;
  struct Case {
    const char* name;
    bool playing;               // "停止(&S)" on the menu bar in place of "再生(&P)"
    std::vector<Qt::Key> keys;  // the first with Alt, the rest as typed into the open menu
    Seen expected;              // what the keys set off, and nothing else
  };
  const Case cases[] = {
      {"Alt+F opens ファイル", false, {Qt::Key_F}, {{"open ファイル(&F)", 1}}},
      {"Alt+F, X closes", false, {Qt::Key_F, Qt::Key_X}, {{"open ファイル(&F)", 1}, {"menu 終了(&X)", 1}}},
      {"Alt+P plays", false, {Qt::Key_P}, {{"menu 再生(&P)", 1}}},
      {"Alt+S presses 中止 while 再生 shows", false, {Qt::Key_S}, {{"button 中止(&S)", 1}}},
      {"Alt+S stops the playback while 停止 shows", true, {Qt::Key_S}, {{"menu 停止(&S)", 1}}},
      {"Alt+P does nothing while 停止 shows", true, {Qt::Key_P}, {}},
      {"Alt+H opens ヘルプ", false, {Qt::Key_H}, {{"open ヘルプ(&H)", 1}}},
      {"Alt+H, H shows the help", false, {Qt::Key_H, Qt::Key_H}, {{"open ヘルプ(&H)", 1}, {"menu ヘルプ(&H)", 1}}},
      {"Alt+H, V shows the version", false, {Qt::Key_H, Qt::Key_V}, {{"open ヘルプ(&H)", 1}, {"menu バージョン(&V)", 1}}},
      {"Alt+O", false, {Qt::Key_O}, {{"button Output File(&O)", 1}}},
      {"Alt+D", false, {Qt::Key_D}, {{"button ノイズ除去(&D)", 1}}},
      {"Alt+C", false, {Qt::Key_C}, {{"button ノイズ検出(&C)", 1}}},
      {"Alt+X", false, {Qt::Key_X}, {{"button 終了(&X)", 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TForm1 window(nullptr, dialogs);
    window.mpMain->setBackend(std::make_unique<test::FakeMediaBackend>());
    activate(window);
    window.edFile->setFocus();
    if (c.playing) {
      window.S1->setVisible(true);
      window.N2->setVisible(false);
    }
    Outcomes outcomes(window);
    const auto openMenu = [&]() -> QMenu* {
      if (window.mFile->isVisible()) return window.mFile;
      return window.m_HELP->isVisible() ? window.m_HELP : nullptr;
    };

    pressAlt(c.keys.front());
    for (std::size_t i = 1; i < c.keys.size(); ++i) {
      ASSERT_NE(openMenu(), nullptr);
      QTest::keyClick(openMenu(), c.keys[i]);
    }
    // A button is shown pressed for a moment before it clicks.
    ASSERT_TRUE(test::waitUntil([&] { return outcomes.seen().size() >= c.expected.size(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(outcomes.seen(), c.expected);
    if (QMenu* menu = openMenu()) menu->close();
    // A job started by its key ends before its window goes.
    ASSERT_TRUE(test::waitUntil([&] { return window.checkThread == nullptr && window.delThread == nullptr; }));
  }
}

class WindowKeysDuringAPass : public test::WindowFixture<> {};

TEST_F(WindowKeysDuringAPass, AltSStopsThePassAndTheDisabledButtonsKeysDoNothing) {
  const test::WaveBuilder wave = writeWave("take1.wav", 3 * kBlock);
  writeWave("take1_won.wav", 10);
  enter(dir.path());
  select("take1.wav");
  activate(*form);
  Outcomes outcomes(*form);
  // The overwrite question holds the removal before its first block; the
  // keys are pressed there, and the answer lets the pass go on to its next
  // block end.
  dialogs.answers = {Answer::Yes};
  dialogs.onMessage = [&](const std::string&, Buttons buttons) {
    if (buttons != Buttons::YesNo) return;
    for (Qt::Key key : {Qt::Key_D, Qt::Key_C, Qt::Key_O, Qt::Key_X}) pressAlt(key);
    pressAlt(Qt::Key_S);
    ASSERT_TRUE(test::waitUntil([&] { return outcomes.seen().count("button 中止(&S)") == 1; }));
  };
  form->cdDel->click();
  ASSERT_EVENTUALLY(form->delThread == nullptr);
  EXPECT_EQ(outcomes.seen(), (std::map<std::string, int>{{"button ノイズ除去(&D)", 1}, {"button 中止(&S)", 1}}));
  EXPECT_EQ(dialogs.messages, (std::vector<std::string>{text::kOverwrite, text::kFinished}));
  EXPECT_EQ(test::readFileBytes(dir.file("take1_won.wav")), test::withTrueSizes(wave.headerCopy()));
}

}  // namespace
}  // namespace vantelo
