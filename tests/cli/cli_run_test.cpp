// Runs the vantelo-cli program itself on fixture files.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <random>

#include "cli/cli_fixture.h"
#include "cli/cli_runner.h"
#include "support/temp_dir.h"
#include "support/wave_fixture.h"

namespace vantelo {
namespace {

using test::CliLaunch;
using test::CliResult;
using test::runCli;

constexpr const char* kFinished = "終了しました。";
constexpr const char* kUnsupported = "指定したファイルはこのプログラムで処理できるWaveファイルではありません。";
constexpr const char* kOpenFailed = "ファイルのオープンに失敗しました。";
constexpr const char* kOverwrite = "書き込みファイルが既に存在します。オーバーライトしますか？";

using CliRun = test::CliFixture;

// Plants up to 40 spikes in silence and requires both commands to report the same number. The
// number itself is not written down: the seed fixes the generator, but how
// uniform_int_distribution maps its values is left to the library.
TEST_F(CliRun, DetectAndRemoveAgreeOnTheCount) {
  std::vector<std::int16_t> samples(200000, 0);
  std::mt19937 rng(3);
  for (int i = 0; i < 40; ++i) samples[std::uniform_int_distribution<std::size_t>(100, 199000)(rng)] = 9000;
  const std::string in = writeWave("take.wav", samples);

  const CliResult detect = runCli({"detect", in});
  ASSERT_EQ(detect.status, 0) << detect.err;
  // The count is the text before the tab; it is kept as text, since the output of remove must
  // repeat it exactly.
  const std::string count = detect.out.substr(0, detect.out.find('\t'));
  EXPECT_EQ(detect.out, count + "\t" + in + "\n");
  // Two draws may land on the same sample, so fewer than 40 clicks are allowed. The lower bound
  // keeps the test from passing when both commands agree on finding next to nothing.
  EXPECT_GT(std::stoi(count), 30);
  EXPECT_EQ(detect.err, said(in, kFinished));

  const CliResult remove = runCli({"remove", in});
  ASSERT_EQ(remove.status, 0) << remove.err;
  EXPECT_EQ(remove.out, count + "\t" + in + "\n");
  EXPECT_TRUE(std::filesystem::exists(dir.file("take_won.wav")));

  // Nothing left to find in the repaired copy of isolated spikes.
  const CliResult again = runCli({"detect", dir.file("take_won.wav")});
  EXPECT_EQ(again.out, "0\t" + dir.file("take_won.wav") + "\n");
}

TEST_F(CliRun, RemoveOnACleanFileFromSilenceCopiesItExactly) {
  std::vector<std::int16_t> samples(70000);
  // i / 2 gives both channels of a frame the same value. The ramp climbs to 399 at samples 798 and
  // 799 and falls back to 0 at 800, and that drop must come through unchanged as well.
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::int16_t>((i / 2) % 400);
  const std::string in = writeWave("ramp.wav", samples);
  const CliResult r = runCli({"remove", "-o", dir.file("copy.wav"), in});
  ASSERT_EQ(r.status, 0) << r.err;
  // Compares whole files, so the header has to match along with the samples.
  EXPECT_EQ(test::readFileBytes(dir.file("copy.wav")), test::readFileBytes(in));
}

TEST_F(CliRun, NothingIsOverwrittenWithoutAYes) {
  const std::string in = writeWave("a.wav", {0, 0, 5000, 0});
  const std::string out = dir.file("a_won.wav");
  // Three bytes that no pass would write: as long as they are there, the existing file was left
  // alone.
  test::writeFileBytes(out, {1, 2, 3});

  CliResult r = runCli({"remove", in});  // no terminal: answered No
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "vantelo-cli: " + out + ": " + kOverwrite + " n\n");
  EXPECT_EQ(test::readFileBytes(out), (std::vector<std::uint8_t>{1, 2, 3}));

  r = runCli({"remove", "-n", in});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(test::readFileBytes(out), (std::vector<std::uint8_t>{1, 2, 3}));

  r = runCli({"remove", "-y", in});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "1\t" + in + "\n");
  EXPECT_EQ(r.err, said(in, kFinished));
  // A 44-byte header and four samples of two bytes each, 52 bytes in all, have taken the place of
  // the three marker bytes.
  EXPECT_EQ(test::readFileBytes(out).size(), 44u + 8u);
}

// Puts the good file between bad ones, so that its count line proves the batch went on after a
// refusal, and the later messages prove it went on after a success.
TEST_F(CliRun, ARefusedFileDoesNotStopTheOthersAndEachMessageNamesItsFile) {
  const std::string good = writeWave("good.wav", {1, 2, 3, 4});
  const std::string notes = dir.file("notes.txt");
  test::writeFileBytes(notes, {1});
  const std::string mono = dir.file("mono.wav");
  test::writeFileBytes(mono, test::WaveBuilder().format(1, 1, 16).samples({1, 2}).build());
  const std::string missing = dir.file("missing.wav");
  const CliResult r = runCli({"detect", notes, good, missing, mono});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "0\t" + good + "\n");
  // notes and mono are the 2 refused. missing is the 1 failed: it draws two messages, the failed
  // open and the refusal, but is counted once and not among the refused.
  EXPECT_EQ(test::summarySecondsHidden(r.err),
            said(notes, "指定したファイルはWaveファイルではありません。") + said(good, kFinished) +
                said(missing, std::string(kOpenFailed) + " (No such file or directory)") + said(missing, kUnsupported) +
                said(mono, kUnsupported) + said(mono, "1 channel (2 needed)") +
                "vantelo-cli: 4 files, 1 completed, 0 skipped, 2 refused, 1 failed, 0 busy, 0 stopped, 0 clicks, S s\n");
}

TEST_F(CliRun, OpenFailuresNameTheFileThatFailedAndTheSystemsReason) {
  const std::string in = writeWave("in.wav", {0, 0, 5000, 0, 1, 2});
  ASSERT_EQ(::mkdir(dir.file("folder.wav").c_str(), 0755), 0);
  const std::string other = dir.file("other.wav");
  // A hard link gives the same file a second, unrelated name, so comparing the two paths as text
  // could not show that the output is the input.
  ASSERT_EQ(::link(in.c_str(), other.c_str()), 0);
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string err;
  };
  const Case cases[] = {
      {"input is a folder", {"detect", dir.file("folder.wav")},
       said(dir.file("folder.wav"), std::string(kOpenFailed) + " (Is a directory)") + said(dir.file("folder.wav"), kUnsupported)},
      {"output in a missing folder", {"remove", "-o", dir.file("none/out.wav"), in},
       said(dir.file("none/out.wav"), std::string(kOpenFailed) + " (No such file or directory)")},
      {"output names a folder", {"remove", "-o", dir.file("folder.wav"), in},
       said(dir.file("folder.wav"), std::string(kOpenFailed) + " (Is a directory)")},
      // Told before any question, not as the input's failed open.
      {"output is the input", {"remove", "-y", "-o", in, in},
       said(in, "the output is the input itself; left as it is")},
      {"output is another name of the input", {"remove", "-y", "-o", other, in},
       said(other, "the output is the input itself; left as it is")},
  };
  // Kept to compare after each case: two of them pass -y with the input as the output, where a
  // pass that went ahead would replace the source.
  const auto before = test::readFileBytes(in);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CliResult r = runCli(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(test::readFileBytes(in), before);
  }
}

TEST_F(CliRun, TheReasonLineFollowsTheRefusal) {
  const std::vector<std::int16_t> four{1, 2, 3, 4};
  // The body of the LIST chunk: INFO, ISFT and a length field take 12 bytes, and the text of 14
  // follows, which makes 26. With its own 8-byte chunk header that is the 34 bytes named in the
  // message, and 26 is not a multiple of 4.
  std::vector<std::uint8_t> list{'I', 'N', 'F', 'O', 'I', 'S', 'F', 'T', 14, 0, 0, 0};
  // The NUL is appended on its own because a string built from a literal stops before it; the 13
  // characters and the NUL make up the length of 14 declared above.
  const std::string lavf = std::string("Lavf59.27.100") + '\0';
  list.insert(list.end(), lavf.begin(), lavf.end());
  const std::string ffmpeg = dir.file("ffmpeg.wav");
  test::writeFileBytes(ffmpeg, test::WaveBuilder().chunkBeforeData("LIST", list).samples(four).build());
  const std::string float32 = dir.file("float.wav");
  // Wrong in two ways at once, sample width and format tag, so the reason line must join both in
  // one message.
  test::writeFileBytes(float32, test::WaveBuilder().format(3, 2, 32).samples(four).build());
  const std::string cut = dir.file("cut.wav");
  // Four samples take 8 bytes, so a declared size of 9 reaches exactly 1 byte past the end of the
  // file.
  test::writeFileBytes(cut, test::WaveBuilder().samples(four).dataSize(9).build());

  const CliResult r = runCli({"remove", ffmpeg, float32, cut});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(test::summarySecondsHidden(r.err), said(ffmpeg, kUnsupported) +
                       said(ffmpeg, "data chunk not found within 512 bytes after the fmt chunk (found LIST, 34 bytes: a "
                                    "chunk whose length is not a multiple of 4 hides it; see --any-layout)") +
                       said(float32, kUnsupported) +
                       said(float32, "32-bit samples (16-bit needed); format tag 0x0003 (IEEE float; PCM 1 needed)") +
                       said(cut, kUnsupported) + said(cut, "data chunk runs 1 byte past the end of the file") +
                       "vantelo-cli: 3 files, 0 completed, 0 skipped, 3 refused, 0 failed, 0 busy, 0 stopped, 0 clicks, S s\n");
  // Nothing was created for a refused file.
  EXPECT_FALSE(std::filesystem::exists(dir.file("ffmpeg_won.wav")));
}

// Puts the same samples into a file with a LIST chunk and into a plain one, so the plain file's
// output serves as the reference for the other.
TEST_F(CliRun, AnyLayoutTakesFilesWithOtherChunksAndWritesTheUsualLayout) {
  std::vector<std::int16_t> samples(5000);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::int16_t>(i % 300);
  // The single spike on the ramp, hence the count of 1 for both files.
  samples[2001] = 20000;
  std::vector<std::uint8_t> list{'I', 'N', 'F', 'O', 'I', 'S', 'F', 'T', 14, 0, 0, 0};
  const std::string lavf = std::string("Lavf59.27.100") + '\0';
  list.insert(list.end(), lavf.begin(), lavf.end());
  const test::WaveBuilder ffmpeg = test::WaveBuilder().chunkBeforeData("LIST", list).samples(samples);
  const std::string in = dir.file("ffmpeg.wav");
  test::writeFileBytes(in, ffmpeg.build());
  const std::string plain = writeWave("plain.wav", samples);

  // Without the option the same file is refused, which shows that --any-layout makes the
  // difference below.
  EXPECT_EQ(runCli({"detect", in}).status, 1);
  const CliResult r = runCli({"remove", "--any-layout", in, plain});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "1\t" + in + "\n1\t" + plain + "\n");
  // Header, fmt chunk and data chunk header, then the samples: the LIST
  // chunk is not copied, and both outputs hold the same samples.
  const auto out = test::readFileBytes(dir.file("ffmpeg_won.wav"));
  const auto outPlain = test::readFileBytes(dir.file("plain_won.wav"));
  const auto header = ffmpeg.headerCopy();
  // The size leaves no room for the LIST chunk: the header and two bytes per sample account for
  // the whole output.
  ASSERT_EQ(out.size(), header.size() + 2 * samples.size());
  // Starts at byte 12, past the RIFF header, whose size field depends on the length of the whole
  // file; from there the fmt chunk and the data chunk header must match.
  EXPECT_TRUE(std::equal(out.begin() + 12, out.begin() + static_cast<std::ptrdiff_t>(header.size()), header.begin() + 12));
  EXPECT_TRUE(std::equal(out.begin() + 44, out.end(), outPlain.begin() + 44));
}

// The file name "take" has no dot, so the last dot of the whole path is the one in the folder's
// name. Cutting the extension there would give rec_won.wav beside the folder, and the last check
// rules that out.
TEST_F(CliRun, TheOutputGoesBesideTheInputWhenAFolderNameHoldsTheDot) {
  ASSERT_EQ(::mkdir(dir.file("rec.wav").c_str(), 0755), 0);
  const std::string in = writeWave("rec.wav/take", {0, 0, 5000, 0});
  const CliResult r = runCli({"remove", in});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(std::filesystem::exists(dir.file("rec.wav/take_won.wav")));
  EXPECT_FALSE(std::filesystem::exists(dir.file("rec_won.wav")));
}

TEST_F(CliRun, QuietDropsOnlyTheEndMessage) {
  const std::string good = writeWave("good.wav", {1, 2, 3, 4});
  const std::string missing = dir.file("missing.wav");
  const CliResult r = runCli({"detect", "-q", good, missing});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "0\t" + good + "\n");
  // The end message for good.wav is gone, while both lines about the missing file stay: -q does
  // not silence failures.
  EXPECT_EQ(r.err, said(missing, std::string(kOpenFailed) + " (No such file or directory)") + said(missing, kUnsupported));
  // The trace stays the whole record.
  const CliResult traced = runCli({"detect", "-q", "--trace", good});
  EXPECT_NE(traced.out.find(std::string("message ") + kFinished), std::string::npos);
}

TEST_F(CliRun, OutputsThatCouldNeverBeReplacedAreRefusedBeforeTheQuestion) {
  // No answer could make these replaceable; asking, or running the whole
  // pass first, only delays the failure. A file of another user in a folder
  // with the sticky bit (/tmp) is replaceable by its owner only: that case
  // runs the program as nobody, which needs root here.
  std::vector<std::int16_t> samples(70000, 10);
  samples[501] = 20000;
  const std::string in = writeWave("in.wav", samples);
  const std::string fifo = dir.file("fifo.wav");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string sticky = dir.file("sticky");
  ASSERT_EQ(::mkdir(sticky.c_str(), 0777), 0);
  // mkdir's mode is cut down by the umask, so the mode is set again here, now with the sticky bit.
  ASSERT_EQ(::chmod(sticky.c_str(), 01777), 0);
  const std::string theirs = sticky + "/theirs.wav";
  test::writeFileBytes(theirs, {1, 2, 3});
  // Anyone may write to the file itself, so a refusal must come from the folder's sticky bit and
  // not from the file's own mode.
  ASSERT_EQ(::chmod(theirs.c_str(), 0666), 0);
  const bool root = ::geteuid() == 0;
  if (root) {
    // The file must belong neither to root, who owns the folder, nor to user 65534, who runs the
    // program: the sticky bit lets the owner of either the file or the folder replace it.
    ASSERT_EQ(::chown(theirs.c_str(), 1, 1), 0);  // daemon's
    // Lets user 65534 pass through the temporary folder; otherwise the failure could come from not
    // reaching the files at all.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  }
  struct Case {
    const char* name;
    std::vector<std::string> args;
    // -1 keeps the user running the test; a value from 0 up makes startChild switch to that user
    // before the program starts.
    int uid;
    std::string reason;
  };
  const Case cases[] = {
      {"/dev/null, with -y", {"remove", "-y", "-o", "/dev/null", in}, -1, "Invalid argument"},
      {"/dev/null, asked", {"remove", "-o", "/dev/null", in}, -1, "Invalid argument"},
      {"a FIFO", {"remove", "-y", "-o", fifo, in}, -1, "Invalid argument"},
      {"another user's file in a sticky folder", {"remove", "-y", "-o", theirs, in}, 65534, "Operation not permitted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The test goes on with its other cases instead of being skipped as a whole.
    if (c.uid >= 0 && !root) {
      std::fprintf(stderr, "skipped \"%s\": running as another user needs root\n", c.name);
      continue;
    }
    CliLaunch launch{c.args};
    launch.uid = c.uid;
    const CliResult r = runCli(launch);
    // In every case above the name after -o is the last argument but one.
    const std::string& output = c.args[c.args.size() - 2];
    EXPECT_EQ(r.status, 1);
    // An exact match, so the text of the overwrite question would fail it: the case without -y
    // shows that nothing was asked.
    EXPECT_EQ(r.err, said(output, std::string(kOpenFailed) + " (" + c.reason + ")"));
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(test::readFileBytes(theirs), (std::vector<std::uint8_t>{1, 2, 3}));
  // Nothing was made beside it either.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(sticky), {}), 1);
}

TEST_F(CliRun, StandardInputIsReadIntoATemporaryFileThatGoesAfterwards) {
  std::vector<std::int16_t> samples(150000, 100);
  // One spike on a constant level, which gives the count of 1 reported under the name "-".
  samples[70001] = 30000;
  const std::string in = writeWave("in.wav", samples);
  const std::string tmp = dir.file("tmp");
  ASSERT_EQ(::mkdir(tmp.c_str(), 0700), 0);

  CliLaunch launch{{"remove", "-o", dir.file("out.wav"), "-"}};
  launch.stdinPath = in;
  // Points the program at an empty folder of the test's own, so that anything left behind shows up
  // in the is_empty checks.
  launch.env.push_back("TMPDIR=" + tmp);
  const CliResult r = runCli(launch);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "1\t-\n");
  EXPECT_EQ(r.err, said("-", kFinished));
  // The same samples read by name are the reference: going through the temporary copy must not
  // change a byte of the output.
  const CliResult same = runCli({"remove", "-o", dir.file("same.wav"), in});
  EXPECT_EQ(test::readFileBytes(dir.file("out.wav")), test::readFileBytes(dir.file("same.wav")));
  EXPECT_TRUE(std::filesystem::is_empty(tmp));

  // What is not a wave file is refused, with its reason, under the name "-".
  launch.args = {"detect", "-"};
  // Reading /dev/null ends at once, so the copy holds 0 bytes and the reason line can state that
  // size.
  launch.stdinPath = "/dev/null";
  const CliResult empty = runCli(launch);
  EXPECT_EQ(empty.status, 1);
  EXPECT_EQ(empty.err, said("-", kUnsupported) + said("-", "file of 0 bytes, too short for a wave header"));
  EXPECT_TRUE(std::filesystem::is_empty(tmp));

  // back() is the TMPDIR entry added above, replaced here rather than followed by a second one.
  // The arguments are still those of detect.
  launch.env.back() = "TMPDIR=" + dir.file("no-such-folder");
  launch.stdinPath = in;
  const CliResult noTmp = runCli(launch);
  EXPECT_EQ(noTmp.status, 1);
  // The message names the folder that could not be used, not "-", because the failure lies there
  // and not in the input.
  EXPECT_EQ(noTmp.err, said(dir.file("no-such-folder"), std::string(kOpenFailed) + " (No such file or directory)"));
}

TEST_F(CliRun, NothingOfStandardInputsCopyIsLeftWhateverEndsTheProgram) {
  // The copy has no name in $TMPDIR, so nothing that ends the program at
  // once (kill -9 here; a second Ctrl-C does the same) can leave it behind.
  // The trace is long (a click every 100 samples), so the program waits on
  // the full pipe, mid-pass, until the signal comes.
  std::vector<std::int16_t> samples(20 * 65536, 0);
  for (std::size_t i = 50; i < samples.size(); i += 100) samples[i] = 12000;
  const std::string in = writeWave("in.wav", samples);
  const std::string tmp = dir.file("tmp");
  ASSERT_EQ(::mkdir(tmp.c_str(), 0700), 0);
  CliLaunch launch{{"remove", "--trace", "-y", "-o", dir.file("out.wav"), "-"}};
  launch.stdinPath = in;
  launch.env.push_back("TMPDIR=" + tmp);
  test::RunningCli cli(launch);
  // The first position line proves that the pass has begun. Nothing reads the pipe between this
  // return and the kill, so the program cannot run on to its end.
  ASSERT_TRUE(cli.readUntil("position "));
  ::kill(cli.pid(), SIGKILL);
  // The signal, as opposed to an exit status, confirms that the program was cut off and had no
  // chance to tidy up after itself.
  EXPECT_EQ(cli.finish().signal, SIGKILL);
  EXPECT_TRUE(std::filesystem::is_empty(tmp));
}

TEST_F(CliRun, StandardOutputTakesTheRepairedFileWhenAskedTo) {
  // 196615 samples, an odd number, so the data ends in the middle of a stereo frame; that tail has
  // to reach standard output as well.
  std::vector<std::int16_t> samples(3 * 65536 + 7, 50);
  samples[1001] = 25000;
  // Of the opposite sign and far from the first, so the two spikes are counted as 2 separate
  // clicks.
  samples[140001] = -25000;
  const std::string in = writeWave("in.wav", samples);
  const CliResult toFile = runCli({"remove", "-o", dir.file("out.wav"), in});
  ASSERT_EQ(toFile.status, 0) << toFile.err;

  const CliResult toStdout = runCli({"remove", "-o", "-", in});
  ASSERT_EQ(toStdout.status, 0) << toStdout.err;
  // The file written by the ordinary run is the reference for both runs that write to standard
  // output.
  const auto expected = test::readFileBytes(dir.file("out.wav"));
  EXPECT_TRUE(std::vector<std::uint8_t>(toStdout.out.begin(), toStdout.out.end()) == expected);
  // The count goes where it cannot mix with the samples.
  EXPECT_EQ(toStdout.err, said(in, kFinished) + "2\t" + in + "\n");

  // From standard input to standard output, as in a pipeline.
  CliLaunch launch{{"remove", "-q", "-o", "-", "-"}};
  launch.stdinPath = in;
  const CliResult piped = runCli(launch);
  ASSERT_EQ(piped.status, 0) << piped.err;
  EXPECT_TRUE(std::vector<std::uint8_t>(piped.out.begin(), piped.out.end()) == expected);
  // With -q the end message is dropped, but the count is a result and still appears on standard
  // error.
  EXPECT_EQ(piped.err, "2\t-\n");
}

// Fixes the order of the trace. The spike is sample 2 of 4, so "count 1" comes after position 1
// and before position 2. The percentage is the position over the range, so position 1 of 4 reads
// 25.0%.
TEST_F(CliRun, TraceOfASmallPass) {
  const std::string in = writeWave("t.wav", {0, 0, 5000, 0});
  // An existing output, if only of one byte, is what makes the question arise; -y then answers it,
  // and the trace records the yes.
  test::writeFileBytes(dir.file("t_won.wav"), {9});
  const CliResult r = runCli({"remove", "--trace", "-y", in});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "mode remove\n"
            "question 書き込みファイルが既に存在します。オーバーライトしますか？ yes\n"
            "range 4\n"
            "count 0\n"
            "position 0 0.0%\n"
            "position 1 25.0%\n"
            "count 1\n"
            "position 2 50.0%\n"
            "position 3 75.0%\n"
            "position 4 100.0%\n"
            "message 終了しました。\n");
}

// With a range of 3, position 1 is 33.3% and position 2 is 66.7%, rounded to one place. The empty
// file announces a range of 0, which cannot serve as a divisor, so its position 0 is measured
// against the 3 before it.
TEST_F(CliRun, TracePercentFollowsTheBarMaximumAcrossPasses) {
  const std::string three = writeWave("three.wav", {0, 0, 0});
  const std::string empty = writeWave("empty.wav", {});
  const CliResult r = runCli({"detect", "--trace", three, empty});
  EXPECT_EQ(r.status, 0);
  // An empty file keeps the previous maximum (3), as the window's bar does.
  EXPECT_EQ(r.out,
            "mode detect\nrange 3\ncount 0\nposition 0 0.0%\nposition 1 33.3%\nposition 2 66.7%\n"
            "position 3 100.0%\nmessage 終了しました。\n"
            "mode detect\nrange 0\ncount 0\nposition 0 0.0%\nmessage 終了しました。\n");
}

// None of the named files exist, yet no failed open is told: the arguments are judged before a
// file is touched. Status 2 keeps these errors apart from the 1 that a failed or refused file
// gives.
TEST_F(CliRun, UsageErrorsExitWith2AndAOneLineHint) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{}, "no command given: use detect or remove"},
      {{"detect"}, "no FILE given"},
      {{"detect", "-s", "max", "x.wav"}, "bad sensitivity 'max': use low, mid or high"},
      {{"remove", "-o", "o.wav", "a.wav", "b.wav"}, "-o takes one FILE only"},
      {{"detect", "--json", "--trace", "a.wav"},
       "only one of --trace, --json, --clicks -, --labels - and -o - can use standard output"},
  };
  for (const auto& [args, error] : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const CliResult r = runCli(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "vantelo-cli: " + error + "\nTry 'vantelo-cli --help' for more information.\n");
  }
  for (const char* help : {"--help", "-h"}) {
    const CliResult r = runCli({help});
    EXPECT_EQ(r.status, 0);
    // rfind with a start of 0 can match only at the very beginning, so this checks that the help
    // opens with the usage line.
    EXPECT_EQ(r.out.rfind("Usage: vantelo-cli detect", 0), 0u);
    EXPECT_NE(r.out.find("-h, --help"), std::string::npos);
  }
  const CliResult version = runCli({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "vantelo-cli 1.2\n");
}

}  // namespace
}  // namespace vantelo
