// The JSON lines: valid JSON, one object per file, numbers in the C locale.
#include <gtest/gtest.h>

#include <cstdlib>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

#include "cli/cli_runner.h"
#include "cli/json_line.h"
#include "cli/json_reader.h"
#include "support/temp_dir.h"
#include "support/wave_fixture.h"

namespace vantelo {
namespace {

using test::CliLaunch;
using test::CliResult;
using test::JsonValue;
using test::runCli;
using Object = std::map<std::string, JsonValue>;

// Cuts the output at each '\n' and parses each piece on its own. A piece that does not parse fails
// the test and is left out of the result, so callers assert the count before they index: a bad
// first line would otherwise shift the later objects by one.
std::vector<Object> objectsOf(const std::string& out) {
  std::vector<Object> objects;
  std::size_t start = 0;
  for (std::size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = out.substr(start, end - start);
    auto o = test::parseJsonObject(line);
    EXPECT_TRUE(o.has_value()) << "not a JSON object: " << line;
    if (o) objects.push_back(*o);
  }
  // After the loop start is one past the last '\n', which is the size only when nothing follows
  // it: 3 of 3 for "{}\n", but 0 of 2 for "{}". Empty output passes as well, with no objects.
  EXPECT_EQ(start, out.size()) << "output does not end with a line end";
  return objects;
}

// Folds kind and text into one string, so that a single comparison checks both: the number 2 gives
// "#2", the string "2" gives "2". A missing name and a null are told apart too.
std::string str(const Object& o, const std::string& name) {
  const auto it = o.find(name);
  if (it == o.end()) return "<missing>";
  if (it->second.kind == JsonValue::Kind::Null) return "<null>";
  return (it->second.kind == JsonValue::Kind::Number ? "#" : "") + it->second.text;
}

// In "\x98\x5e" only the first byte is escaped, because 0x5e is a plain ASCII '^'. DEL (0x7f) is
// escaped as well, although JSON would allow it raw.
TEST(JsonString, KeepsUtf8AndEscapesEverythingElse) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"take 1.wav", "\"take 1.wav\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"line\nbreak\ttab\x01\x7f", "\"line\\nbreak\\ttab\\u0001\\u007f\""},
      {"録音/テイク.wav", "\"録音/テイク.wav\""},
      // Shift-JIS bytes, a lone continuation byte, an overlong "/", an
      // encoded surrogate and a sequence cut short: each byte as \udcXX.
      {"\x98\x5e.wav", "\"\\udc98^.wav\""},
      {"\x80", "\"\\udc80\""},
      {"\xc0\xaf", "\"\\udcc0\\udcaf\""},
      {"\xed\xa0\x80", "\"\\udced\\udca0\\udc80\""},
      {"\xe3\x81", "\"\\udce3\\udc81\""},
  };
  for (const auto& [bytes, json] : cases) {
    SCOPED_TRACE(json);
    EXPECT_EQ(cli::jsonString(bytes), json);
    // And it reads back as the same bytes.
    const auto o = test::parseJsonObject("{\"v\":" + json + "}");
    ASSERT_TRUE(o.has_value());
    EXPECT_EQ(o->at("v").text, bytes);
  }
}

class JsonLines : public ::testing::Test {
protected:
  std::string writeWave(const std::string& name, std::vector<std::int16_t> samples) {
    const std::string path = dir.file(name);
    test::writeFileBytes(path, test::WaveBuilder().samples(std::move(samples)).build());
    return path;
  }
  test::TempDir dir;
};

TEST_F(JsonLines, OneObjectPerFileWithItsOutcome) {
  std::vector<std::int16_t> samples(88200, 0);
  // One click in each channel of the interleaved samples: index 1001 is odd, so the right channel
  // at frame 500, and 50000 is even, so the left at frame 25000. Hence the two clicks expected
  // below.
  samples[1001] = 9000;
  samples[50000] = -9000;
  const std::string good = writeWave("good.wav", samples);
  const std::string mono = dir.file("mono.wav");
  test::writeFileBytes(mono, test::WaveBuilder().format(1, 1, 16).samples({1, 2}).build());
  const std::string missing = dir.file("missing.wav");
  // The name its output would get is taken by the next line, and neither -y nor -n is given, so
  // this file ends as declined and the byte 9 must survive.
  const std::string declined = writeWave("declined.wav", {1, 2, 3, 4});
  test::writeFileBytes(dir.file("declined_won.wav"), {9});

  const CliResult r = runCli({"remove", "--json", "-s", "high", good, mono, missing, declined});
  EXPECT_EQ(r.status, 1);
  const std::vector<Object> objects = objectsOf(r.out);
  ASSERT_EQ(objects.size(), 4u);

  const Object& done = objects[0];
  EXPECT_EQ(str(done, "path"), good);
  EXPECT_EQ(str(done, "output"), dir.file("good_won.wav"));
  EXPECT_EQ(str(done, "mode"), "remove");
  EXPECT_EQ(str(done, "sensitivity"), "high");
  EXPECT_EQ(str(done, "outcome"), "completed");
  EXPECT_EQ(str(done, "message"), "終了しました。");
  EXPECT_EQ(str(done, "reason"), "<null>");
  EXPECT_EQ(str(done, "clicks"), "#2");
  EXPECT_EQ(str(done, "samples"), "#88200");
  EXPECT_EQ(str(done, "sample_rate"), "#44100");
  EXPECT_EQ(str(done, "duration"), "#1.000000");
  EXPECT_EQ(str(done, "elapsed").substr(0, 1), "#");

  EXPECT_EQ(str(objects[1], "outcome"), "refused");
  EXPECT_EQ(str(objects[1], "reason"), "1 channel (2 needed)");
  // A refused file has no sample count, so null, while clicks is still a number, 0.
  EXPECT_EQ(str(objects[1], "samples"), "<null>");
  EXPECT_EQ(str(objects[1], "clicks"), "#0");

  EXPECT_EQ(str(objects[2], "outcome"), "failed");
  EXPECT_EQ(str(objects[2], "reason"), "No such file or directory");

  EXPECT_EQ(str(objects[3], "outcome"), "declined");
  EXPECT_EQ(str(objects[3], "message"), "書き込みファイルが既に存在します。オーバーライトしますか？");
  EXPECT_EQ(test::readFileBytes(dir.file("declined_won.wav")), std::vector<std::uint8_t>{9});

  const CliResult detect = runCli({"detect", "--json", good});
  const std::vector<Object> detected = objectsOf(detect.out);
  ASSERT_EQ(detected.size(), 1u);
  EXPECT_EQ(str(detected[0], "output"), "<null>");
  EXPECT_EQ(str(detected[0], "mode"), "detect");
  EXPECT_EQ(str(detected[0], "sensitivity"), "mid");
}

TEST_F(JsonLines, AStopIsToldAsStopped) {
  // Standard input that never ends: the program waits in its read.
  int in[2];
  ASSERT_EQ(::pipe(in), 0);
  CliLaunch launch{{"detect", "--json", "-"}};
  launch.stdinFd = in[0];
  test::RunningCli cli(launch);
  ::close(in[0]);
  // Once it has taken more than a pipe holds, it is past its start and reading.
  const std::vector<char> some(256 * 1024, 0);
  // A blocking write returns only when all of it has been read or lies in the pipe. With 64 KiB in
  // a pipe, the Linux default, the program has read at least 192 of the 256 KiB by then, so the
  // signal cannot come too early.
  ASSERT_EQ(::write(in[1], some.data(), some.size()), static_cast<ssize_t>(some.size()));
  ::kill(cli.pid(), SIGTERM);
  // in[1] stays open until the program has ended. Closed earlier, it would give an end of file,
  // and the run could end without the signal.
  const CliResult r = cli.finish();
  ::close(in[1]);
  // SIGTERM is 15, so the status is 143. The object below must still be written, so the signal may
  // not simply kill the program.
  EXPECT_EQ(r.status, 128 + SIGTERM);
  const std::vector<Object> objects = objectsOf(r.out);
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_EQ(str(objects[0], "path"), "-");
  EXPECT_EQ(str(objects[0], "outcome"), "stopped");
}

TEST_F(JsonLines, NumbersAreWrittenInTheCLocaleWhateverTheLocale) {
  // A German locale, whose decimal separator is a comma, made once for the
  // build from the system's locale sources (the locales package).
  const std::string locales = TEST_LOCALES_PATH;
  if (!std::filesystem::exists(locales + "/de_DE.UTF-8/LC_NUMERIC")) {
    GTEST_SKIP() << "no locale sources to make a locale with a decimal comma";
  }
  // 44100 samples are 22050 frames, hence the duration of 0.5 seconds. Position 147 of 44100 is
  // 0.33 percent, which the trace shows as 0,3%.
  const std::string good = writeWave("good.wav", std::vector<std::int16_t>(44100, 3));
  CliLaunch launch{{"detect", "--trace", good}};
  launch.env = {"LOCPATH=" + locales, "LC_ALL=de_DE.UTF-8"};
  // The trace follows the locale, as the window does ...
  ASSERT_NE(runCli(launch).out.find("position 147 0,3%"), std::string::npos);
  // ... and the JSON does not.
  launch.args = {"detect", "--json", good};
  // Only the arguments have changed, not the environment. The comma in the trace has proved that
  // the locale is in force; without that, a JSON line with points would show nothing.
  const CliResult r = runCli(launch);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<Object> objects = objectsOf(r.out);
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_EQ(str(objects[0], "duration"), "#0.500000");
  EXPECT_EQ(str(objects[0], "elapsed").find(','), std::string::npos);
}

}  // namespace
}  // namespace vantelo
