// The batch in this process, with a pass that throws in place of the real
// one: the last guard of the command line.
#include <gtest/gtest.h>

#include <cstdio>
#include <new>

#include "cli/batch.h"
#include "cli/cli_runner.h"
#include "cli/json_reader.h"
#include "support/temp_dir.h"
#include "support/wave_fixture.h"

namespace vantelo::cli {
namespace {

// Rewinding moves back to the start of what was written, and C also requires such a reposition
// between writing a stream and reading it. c is an int so that EOF stays distinct from the byte
// 0xFF.
std::string contentOf(std::FILE* f) {
  std::rewind(f);
  std::string s;
  for (int c; (c = std::fgetc(f)) != EOF;) s += static_cast<char>(c);
  return s;
}

TEST(Batch, WhatComesOutOfAPassFailsThatFileAloneAndTheNextOneRuns) {
  struct Case {
    const char* name;
    // Decides which file the message blames: true expects the output's name and a write failure,
    // false the input's name and a read failure.
    bool streaming;  // the samples were under way when it came
    std::function<void()> raise;
    std::string message;  // the line told about the first file
  };
  test::TempDir dir;
  const std::string first = dir.file("first.wav");
  const std::string second = dir.file("second.wav");
  test::writeFileBytes(first, test::WaveBuilder().samples({1, 2, 3, 4}).build());
  // The lone 9000 is the one click that the summary and the second JSON line count.
  test::writeFileBytes(second, test::WaveBuilder().samples({0, 0, 9000, 0, 0, 0}).build());
  const Case cases[] = {
      {"out of memory while writing", true, [] { throw std::bad_alloc(); },
       "vantelo-cli: " + dir.file("first_won.wav") + ": ファイルの書き込みに失敗しました。 (std::bad_alloc)"},
      {"an error before the samples", false, [] { throw std::runtime_error("no room"); },
       "vantelo-cli: " + first + ": ファイルの読み込みに失敗しました。 (no room)"},
      {"something that is no std::exception", true, [] { throw 42; },
       "vantelo-cli: " + dir.file("first_won.wav") + ": ファイルの書き込みに失敗しました。 (unknown exception)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::remove(dir.file("second_won.wav").c_str());
    Options options;
    options.mode = PassMode::Remove;
    options.overwrite = OverwritePolicy::Yes;
    options.json = true;
    options.files = {first, second};
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    ConsoleReporter::Streams streams;
    streams.out = out;
    streams.err = err;
    ConsoleReporter console(options, streams);
    int passes = 0;
    const PassRunner runner = [&](const PassRequest& request, const std::function<bool()>& stop, ProgressSink& sink,
                                  Messenger& messenger) {
      // Only the first call throws. Calling setRange beforehand is what marks the samples as under
      // way, so the same kind of exception is then told as a failure to write.
      if (++passes == 1) {
        sink.setMode(request.mode);
        if (c.streaming) sink.setRange(4);
        c.raise();
      }
      // The second file goes through the real pass, so its count and end message show that the
      // batch still works after the throw.
      return runPass(request, stop, sink, messenger);
    };

    // One failed file decides the exit status, even though the other completed.
    EXPECT_EQ(runBatch(options, console, runner), kExitFailed);
    EXPECT_EQ(passes, 2);
    EXPECT_EQ(test::summarySecondsHidden(contentOf(err)),
              c.message + "\nvantelo-cli: " + second + ": 終了しました。\n" +
                  "vantelo-cli: 2 files, 1 completed, 0 skipped, 0 refused, 1 failed, 0 busy, 0 stopped, 1 clicks, S s\n");
    const std::string lines = contentOf(out);
    const auto firstLine = test::parseJsonObject(lines.substr(0, lines.find('\n')));
    ASSERT_TRUE(firstLine.has_value()) << lines;
    EXPECT_EQ(firstLine->at("outcome").text, "failed");
    // Takes the text between the first newline and the final one. For "A\nBB\n" the size is 5 and
    // the newline is at 1, so it starts at 2 and takes 5 - 1 - 2 = 2 characters.
    const auto secondLine = test::parseJsonObject(lines.substr(lines.find('\n') + 1, lines.size() - lines.find('\n') - 2));
    ASSERT_TRUE(secondLine.has_value()) << lines;
    EXPECT_EQ(secondLine->at("outcome").text, "completed");
    EXPECT_EQ(secondLine->at("clicks").text, "1");
    std::fclose(out);
    std::fclose(err);
  }
}

}  // namespace
}  // namespace vantelo::cli
