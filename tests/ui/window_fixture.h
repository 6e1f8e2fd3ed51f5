#pragma once

#include <QListWidget>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <system_error>
#include <utility>

#include "scripted_dialogs.h"
#include "support/temp_dir.h"
#include "support/wave_fixture.h"
#include "ui/Vantelo.h"
#include "ui/file_list.h"
#include "ui/folder_list.h"
#include "ui_test_support.h"

namespace vantelo::test {

// Starts job threads as the system does, but refuses the next one once
// told to, as a system with no thread left to give.
class RefusableThreads {
public:
  bool refuseNext = false;
  [[nodiscard]] ThreadStarter starter() {
    return [this](std::function<void()> body) {
      if (std::exchange(refuseNext, false)) {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      }
      return startSystemThread(std::move(body));
    };
  }
};

// A main window on screen (offscreen), with its boxes answered by a script
// and a folder of its own to pick files from.
template <class Form = TForm1>
class WindowFixture : public ::testing::Test {
protected:
  void SetUp() override {
    form = std::make_unique<Form>(nullptr, dialogs, threads.starter());
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  }

  void TearDown() override {
    // A test that failed halfway may leave a job running; the window lets it
    // end before it goes.
    form.reset();
  }

  // Enters folder in the folder list, as a double-click on it would.
  void enter(const std::string& folder) { form->edFolder->setDirectory(folder); }

  // Clicks name in the file list.
  void select(const std::string& name) {
    QListWidget& list = *form->edFile;
    const auto found = list.findItems(QString::fromStdString(name), Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << name;
    list.scrollToItem(found.first());
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(found.first()).center());
    ASSERT_EQ(form->edFile->selectedName(), name);
  }

  // The オプション menu holds the two options, then, apart, the review of
  // the last pass.
  void expectOptionsMenuItems() {
    EXPECT_EQ(form->mOptions->objectName(), "mOptions");
    const QList<QAction*> options = form->mOptions->actions();
    ASSERT_EQ(options.size(), 4);
    EXPECT_EQ(options.mid(0, 2), (QList<QAction*>{form->mAnyLayout, form->mWideMode}));
    EXPECT_TRUE(options[2]->isSeparator());
    EXPECT_EQ(options[3], form->mReview);
  }

  // Writes a wave file of n samples: low noise with a spike every 997.
  WaveBuilder writeWave(const std::string& name, std::size_t n, std::int16_t spike = 20000) {
    std::vector<std::int16_t> x(n);
    for (std::size_t i = 0; i < n; ++i) x[i] = static_cast<std::int16_t>(static_cast<int>((i * 7919) % 61) - 30);
    for (std::size_t i = 500; i < n; i += 997) x[i] = spike;
    WaveBuilder wave;
    wave.samples(x);
    writeFileBytes(dir.file(name), wave.build());
    return wave;
  }

  TempDir dir;
  ScriptedDialogs dialogs;
  RefusableThreads threads;
  std::unique_ptr<Form> form;
};

}  // namespace vantelo::test
