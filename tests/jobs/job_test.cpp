#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <functional>
#include <mutex>
#include <set>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "jobs/Unit1.h"
#include "jobs/Unit2.h"
#include "platform/file.h"
#include "support/reference_engine.h"
#include "support/temp_dir.h"
#include "support/wave_fixture.h"
#include "wave/messages.h"

namespace vantelo {
namespace {

using test::PassRecorder;
using test::WaveBuilder;

// A host without a window: records what the job reports, in order, and
// hands the ended job to the test thread, which plays the user-interface
// thread and destroys it as the window's host does.
class RecordingHost final : public JobHost {
public:
  void setMode(PassMode mode) override { record([&] { recorder.setMode(mode); }); }
  void setRange(std::int32_t total) override {
    if (throwAtRange) throw std::runtime_error("range refused");
    record([&] { recorder.setRange(total); });
  }
  void setPosition(std::int32_t position) override {
    record([&] { recorder.setPosition(position); });
    if (onPosition) onPosition(position);
  }
  void setCount(std::int32_t count) override { record([&] { recorder.setCount(count); }); }
  Answer messageBox(const std::string& text, Buttons buttons) override {
    std::lock_guard lock(mutex_);
    jobThreads.insert(std::this_thread::get_id());
    return recorder.messageBox(text, buttons);
  }
  void endJob(WorkerThread& job, std::exception_ptr error) override {
    std::lock_guard lock(mutex_);
    ended_ = &job;
    error_ = error;
    endedCv_.notify_all();
  }

  // Waits for the job's endJob, destroys the job and returns what escaped it.
  std::exception_ptr waitForEnd(WorkerThread* job) {
    std::unique_lock lock(mutex_);
    endedCv_.wait(lock, [&] { return ended_ != nullptr; });
    EXPECT_EQ(ended_, job);
    ended_ = nullptr;
    const std::exception_ptr error = error_;
    lock.unlock();
    delete job;
    return error;
  }

  PassRecorder recorder;
  std::set<std::thread::id> jobThreads;
  std::function<void(std::int32_t)> onPosition;
  bool throwAtRange = false;

private:
  template <class F>
  void record(F f) {
    std::lock_guard lock(mutex_);
    jobThreads.insert(std::this_thread::get_id());
    f();
  }

  std::mutex mutex_;
  std::condition_variable endedCv_;
  WorkerThread* ended_ = nullptr;
  std::exception_ptr error_;
};

constexpr std::size_t kBlock = 65536;

// Quiet noise with a spike every 997 samples, so that every block has clicks.
std::vector<std::int16_t> spikyNoise(std::size_t n) {
  std::vector<std::int16_t> x(n);
  for (std::size_t i = 0; i < n; ++i) x[i] = static_cast<std::int16_t>((i * 7919) % 61) - 30;
  for (std::size_t i = 500; i < n; i += 997) x[i] = 20000;
  return x;
}

class JobTest : public ::testing::Test {
protected:
  std::string input() const { return dir.file("take.wav"); }
  std::string output() const { return dir.file("take_won.wav"); }
  JobInputs inputs(Sensitivity s = Sensitivity::Mid) const { return {input(), output(), s}; }

  WaveBuilder writeInput(std::size_t samples) {
    WaveBuilder wave;
    wave.samples(spikyNoise(samples));
    test::writeFileBytes(input(), wave.build());
    return wave;
  }

  // The trace a pass over the input gives when run directly on this thread.
  std::vector<std::string> directTrace(PassMode mode, Sensitivity s, const std::string& out) {
    PassRecorder direct;
    (void)runPass({mode, input(), out, s}, {}, direct, direct);
    return direct.events;
  }

  test::TempDir dir;
};

TEST_F(JobTest, EachJobRunsItsPassOnItsOwnThreadAndEndsAfterItsLastReport) {
  writeInput(2 * kBlock + 123);
  struct Case {
    PassMode mode;
    Sensitivity sensitivity;
  };
  const Case cases[] = {{PassMode::Detect, Sensitivity::Low},
                        {PassMode::Detect, Sensitivity::High},
                        {PassMode::Remove, Sensitivity::Mid}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << static_cast<int>(c.mode) << " sensitivity "
                                      << static_cast<int>(c.sensitivity));
    ::unlink(output().c_str());
    const auto expected = directTrace(c.mode, c.sensitivity, dir.file("direct_won.wav"));
    RecordingHost host;

    WorkerThread* job = c.mode == PassMode::Detect
                            ? static_cast<WorkerThread*>(new CheckThread(host, inputs(c.sensitivity)))
                            : new DelThread(host, inputs(c.sensitivity));
    EXPECT_EQ(host.waitForEnd(job), nullptr);

    EXPECT_EQ(host.recorder.events, expected);
    ASSERT_FALSE(host.recorder.events.empty());
    EXPECT_EQ(host.recorder.events.back(), std::string("message ") + text::kFinished);
    ASSERT_EQ(host.jobThreads.size(), 1u);
    EXPECT_NE(*host.jobThreads.begin(), std::this_thread::get_id());
    EXPECT_EQ(fileExists(output()), c.mode == PassMode::Remove);
    if (c.mode == PassMode::Remove) {
      EXPECT_EQ(test::readFileBytes(output()), test::readFileBytes(dir.file("direct_won.wav")));
    }
  }
}

TEST_F(JobTest, AStopRequestEndsThePassAtTheNextBlockEnd) {
  const WaveBuilder wave = writeInput(3 * kBlock + 10);
  const int fdsBefore = test::openDescriptorCount();
  RecordingHost host;
  DelThread* job = nullptr;
  std::mutex started;
  std::unique_lock hold(started);
  // The first position report of the first block asks for the stop, as the
  // user's "中止(&S)" would while the block is in hand.
  host.onPosition = [&](std::int32_t) {
    std::lock_guard wait(started);  // job is assigned by then
    job->requestStop();
  };
  job = new DelThread(host, inputs());
  hold.unlock();
  EXPECT_EQ(host.waitForEnd(job), nullptr);

  const auto& events = host.recorder.events;
  EXPECT_EQ(events.back(), std::string("message ") + text::kFinished);
  EXPECT_FALSE(host.recorder.positions.empty());
  // No block past the first was tested, and no final position was reported.
  for (std::int32_t p : host.recorder.positions) EXPECT_LT(p, static_cast<std::int32_t>(kBlock));
  // The first block was not written: the output holds the header copy alone,
  // stating no samples.
  EXPECT_EQ(test::readFileBytes(output()), test::withTrueSizes(wave.headerCopy()));
  EXPECT_EQ(test::openDescriptorCount(), fdsBefore);
}

TEST_F(JobTest, AStopRequestConcernsItsOwnJobOnly) {
  writeInput(2 * kBlock + 5);
  RecordingHost host;
  auto* first = new CheckThread(host, inputs());
  first->requestStop();
  first->requestStop();  // a second request changes nothing
  EXPECT_EQ(host.waitForEnd(first), nullptr);

  RecordingHost later;
  auto* second = new CheckThread(later, inputs());
  EXPECT_FALSE(second->stopRequested());
  EXPECT_EQ(later.waitForEnd(second), nullptr);
  EXPECT_EQ(later.recorder.positions.back(), static_cast<std::int32_t>(2 * kBlock + 5));
}

TEST_F(JobTest, AnErrorThatEscapesThePassStillEndsTheJobAndClosesItsFiles) {
  writeInput(1000);
  const int fdsBefore = test::openDescriptorCount();
  RecordingHost host;
  host.throwAtRange = true;
  auto* job = new DelThread(host, inputs());
  const std::exception_ptr error = host.waitForEnd(job);
  ASSERT_NE(error, nullptr);
  try {
    std::rethrow_exception(error);
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "range refused");
  }
  EXPECT_EQ(test::openDescriptorCount(), fdsBefore);
  // The pass never told the user anything: it did not end by itself.
  EXPECT_TRUE(host.recorder.messages.empty());
}

TEST_F(JobTest, AThreadThatCannotStartThrowsAndTheNextStartsNormally) {
  writeInput(100);
  RecordingHost host;
  const ThreadStarter noThreadLeft = [](std::function<void()>) -> std::thread {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  };
  EXPECT_THROW(new CheckThread(host, inputs(), noThreadLeft), std::system_error);

  auto* job = new CheckThread(host, inputs());
  EXPECT_EQ(host.waitForEnd(job), nullptr);
  EXPECT_EQ(host.recorder.events.back(), std::string("message ") + text::kFinished);
}

// A file with a LIST chunk between fmt and data, as ffmpeg and many
// recorders write it: refused with the reader's reason on a second line by
// default, processed when the job asks for the chunk walk.
TEST_F(JobTest, ARefusedFileIsToldWithItsReasonAndTheChunkWalkTakesIt) {
  WaveBuilder wave;
  wave.samples(spikyNoise(1000)).chunkBeforeData("LIST", std::vector<std::uint8_t>(26, 'x'));
  test::writeFileBytes(input(), wave.build());
  const struct {
    const char* name;
    HeaderLayout layout;
  } cases[] = {{"searched", HeaderLayout::Searched}, {"chunk walk", HeaderLayout::AnyChunks}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingHost host;
    JobInputs in = inputs();
    in.layout = c.layout;
    auto* job = new CheckThread(host, std::move(in));
    EXPECT_EQ(host.waitForEnd(job), nullptr);
    ASSERT_EQ(host.recorder.messages.size(), 1u);
    const std::string& told = host.recorder.messages.front();
    if (c.layout == HeaderLayout::Searched) {
      const std::string first = std::string(text::kUnsupportedWave) + "\n";
      ASSERT_EQ(told.substr(0, first.size()), first);
      EXPECT_NE(told.find("LIST"), std::string::npos) << told;
      EXPECT_EQ(told.find('\n', first.size()), std::string::npos) << "one line of reason";
    } else {
      EXPECT_EQ(told, text::kFinished);
      EXPECT_GT(host.recorder.lastCount, 0);
    }
  }
}

// A refusal that has no reason to add (the name test) is the message alone.
TEST_F(JobTest, ARefusalWithoutAReasonIsTheMessageAlone) {
  RecordingHost host;
  auto* job = new CheckThread(host, {dir.file("take.mp3"), output(), Sensitivity::Mid});
  EXPECT_EQ(host.waitForEnd(job), nullptr);
  EXPECT_EQ(host.recorder.messages, std::vector<std::string>{text::kNotWaveName});
}

}  // namespace
}  // namespace vantelo
