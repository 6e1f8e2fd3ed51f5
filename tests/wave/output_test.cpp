#include <gtest/gtest.h>

#include "support/temp_dir.h"
#include "support/wave_fixture.h"
#include "wave/output_file.h"

namespace vantelo {
namespace {

TEST(OutputFile, ClosingCutsOnlyAfterAWrite) {
  test::TempDir dir;
  const std::string path = dir.file("out.wav");
  const std::vector<std::uint8_t> old(100, 0x55);

  test::writeFileBytes(path, old);
  test::PassRecorder ui;
  ui.answers = {Answer::Yes, Answer::Yes};
  {
    OutputFile out = openOutputFile(path, ui);
    ASSERT_TRUE(out.isOpen());
    EXPECT_TRUE(closeOutputFile(out));
  }
  EXPECT_EQ(test::readFileBytes(path), old);  // the answer alone changes nothing

  {
    OutputFile out = openOutputFile(path, ui);
    const std::int16_t samples[] = {1, -1};
    ASSERT_TRUE(writeSamples(out, samples, 2));
    ASSERT_TRUE(writeSamples(out, samples, 0));
  }  // closed by its owner, as closeOutputFile would
  EXPECT_EQ(test::readFileBytes(path), (std::vector<std::uint8_t>{1, 0, 0xFF, 0xFF}));
  EXPECT_EQ(ui.messages.size(), 2u);
}

TEST(OutputFile, ANewFileIsCreatedEmptyAndExclusive) {
  test::TempDir dir;
  const std::string path = dir.file("new.wav");
  test::PassRecorder ui;
  OutputFile out = openOutputFile(path, ui);
  ASSERT_TRUE(out.isOpen());
  EXPECT_TRUE(ui.messages.empty());  // nothing asked for a new file
  EXPECT_LT(openExclusiveRead(path), 0);
  closeOutputFile(out);
  EXPECT_TRUE(test::readFileBytes(path).empty());
}

}  // namespace
}  // namespace vantelo
