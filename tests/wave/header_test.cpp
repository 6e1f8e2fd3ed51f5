#include <gtest/gtest.h>

#include <functional>
#include <sys/file.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/temp_dir.h"
#include "support/wave_fixture.h"
#include "wave/wave_header.h"
#include "wave/wave_reader.h"

namespace vantelo {
namespace {

using test::WaveBuilder;

std::vector<std::uint8_t> bytesOf(std::size_t n, std::uint8_t v = 0) { return std::vector<std::uint8_t>(n, v); }

std::vector<std::uint8_t> pcmBody(std::uint16_t tag, std::uint16_t channels, std::uint16_t bits, std::size_t size) {
  std::vector<std::uint8_t> b;
  test::putLe16(b, tag);
  test::putLe16(b, channels);
  test::putLe32(b, 48000);
  test::putLe32(b, 48000u * 4);
  test::putLe16(b, 4);
  test::putLe16(b, bits);
  b.resize(size, 0);
  return b;
}

bool parse(const std::vector<std::uint8_t>& bytes, WaveInfo& info) {
  MemoryByteSource source(bytes);
  return parseWaveHeader(source, info);
}

TEST(WaveHeader, AcceptsAndRefusesAsTheSearchDecides) {
  struct Case {
    const char* name;
    std::function<std::vector<std::uint8_t>()> make;
    bool accepted;
    std::int32_t dataOffset;   // when accepted
    std::int32_t sampleCount;  // when accepted
  };
  const std::vector<std::int16_t> four{1, 2, 3, 4};
  const Case cases[] = {
      {"plain", [&] { return WaveBuilder().samples(four).build(); }, true, 44, 4},
      {"ids in lower case", [&] { return WaveBuilder().riffId("riff").waveId("wave").dataId("data").samples(four).build(); }, true, 44, 4},
      {"ids in mixed case", [&] { return WaveBuilder().riffId("RiFf").waveId("WaVe").dataId("DaTa").samples(four).build(); }, true, 44, 4},
      {"wrong RIFF id", [&] { return WaveBuilder().riffId("RIFX").samples(four).build(); }, false, 0, 0},
      {"wrong WAVE id", [&] { return WaveBuilder().waveId("AVI ").samples(four).build(); }, false, 0, 0},
      {"fact chunk before data", [&] { return WaveBuilder().chunkBeforeData("fact", bytesOf(4)).samples(four).build(); }, true, 56, 4},
      {"list chunk of 6-byte body hides data", [&] { return WaveBuilder().chunkBeforeData("LIST", bytesOf(6)).samples(four).build(); }, false, 0, 0},
      {"data 508 bytes after fmt", [&] { return WaveBuilder().bytesBeforeData(bytesOf(508)).samples(four).build(); }, true, 44 + 508, 4},
      {"data 512 bytes after fmt", [&] { return WaveBuilder().bytesBeforeData(bytesOf(512)).samples(four).build(); }, false, 0, 0},
      {"data id inside another chunk counts",
       [&] {
         std::vector<std::uint8_t> junk = bytesOf(8);
         junk.insert(junk.end(), {'d', 'a', 't', 'a', 0, 0, 0, 0});
         return WaveBuilder().chunkBeforeData("junk", junk).samples(four).build();
       },
       true, 36 + 8 + 8 + 8, 0},
      {"18-byte fmt body", [&] { return WaveBuilder().fmtBody(pcmBody(1, 2, 16, 18)).samples(four).build(); }, true, 46, 4},
      {"first chunk not named fmt", [&] { return WaveBuilder().fmtChunkId("abcd").samples(four).build(); }, true, 44, 4},
      {"mono", [&] { return WaveBuilder().format(1, 1, 16).samples(four).build(); }, false, 0, 0},
      {"8-bit", [&] { return WaveBuilder().format(1, 2, 8).samples(four).build(); }, false, 0, 0},
      {"24-bit", [&] { return WaveBuilder().format(1, 2, 24).samples(four).build(); }, false, 0, 0},
      {"float", [&] { return WaveBuilder().format(3, 2, 16).samples(four).build(); }, false, 0, 0},
      {"extensible", [&] { return WaveBuilder().fmtBody(pcmBody(0xFFFE, 2, 16, 40)).samples(four).build(); }, false, 0, 0},
      {"odd data size", [&] { return WaveBuilder().samples(four).dataSize(7).build(); }, true, 44, 3},
      {"zero data size", [&] { return WaveBuilder().dataSize(0).build(); }, true, 44, 0},
      {"data size 1", [&] { return WaveBuilder().samples({5}).dataSize(1).build(); }, true, 44, 0},
      {"data ends at the end of the file", [&] { return WaveBuilder().samples(four).dataSize(8).build(); }, true, 44, 4},
      {"data runs one byte past the end", [&] { return WaveBuilder().samples(four).dataSize(9).build(); }, false, 0, 0},
      {"data size 4294967295", [&] { return WaveBuilder().samples(four).dataSize(0xFFFFFFFFu).build(); }, false, 0, 0},
      {"chunks after the data", [&] { return WaveBuilder().samples(four).trailer({'L', 'I', 'S', 'T', 2, 0, 0, 0, 9, 9}).build(); }, true, 44, 4},
      {"RIFF size disagrees", [&] { return WaveBuilder().riffSize(5).samples(four).build(); }, true, 44, 4},
      {"fmt body below 16 bytes", [&] { return WaveBuilder().fmtBody(bytesOf(12)).samples(four).build(); }, false, 0, 0},
      {"shorter than 20 bytes", [&] { auto b = WaveBuilder().build(); b.resize(19); return b; }, false, 0, 0},
      {"fmt body cut by the end of file", [&] { auto b = WaveBuilder().build(); b.resize(30); return b; }, false, 0, 0},
      {"nothing after the fmt body", [&] { auto b = WaveBuilder().build(); b.resize(36); return b; }, false, 0, 0},
      {"data header cut by the end of file", [&] { auto b = WaveBuilder().build(); b.resize(40); return b; }, false, 0, 0},
      {"empty file", [&] { return std::vector<std::uint8_t>{}; }, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WaveInfo info;
    const auto bytes = c.make();
    ASSERT_EQ(parse(bytes, info), c.accepted);
    if (!c.accepted) continue;
    EXPECT_EQ(info.dataOffset, c.dataOffset);
    EXPECT_EQ(info.sampleCount, c.sampleCount);
    EXPECT_EQ(info.fileSize, static_cast<std::int32_t>(bytes.size()));
    EXPECT_EQ(info.bytesPerSample, 2);
    EXPECT_EQ(info.channels, 2);
    EXPECT_TRUE(std::equal(info.headerBytes.begin(), info.headerBytes.end(), bytes.begin()));
    EXPECT_EQ(info.fmtBody.size(), info.fmtSize());
    EXPECT_TRUE(std::equal(info.dataHeader.begin(), info.dataHeader.end(), bytes.begin() + c.dataOffset - 8));
  }
}

TEST(WaveHeader, KeepsTheStoredCaseOfIds) {
  WaveInfo info;
  ASSERT_TRUE(parse(WaveBuilder().riffId("riff").waveId("wAvE").dataId("Data").samples({1, 2}).build(), info));
  EXPECT_EQ(std::string(info.headerBytes.begin(), info.headerBytes.begin() + 4), "riff");
  EXPECT_EQ(std::string(info.headerBytes.begin() + 8, info.headerBytes.begin() + 12), "wAvE");
  EXPECT_EQ(std::string(info.dataHeader.begin(), info.dataHeader.begin() + 4), "Data");
  EXPECT_EQ(info.dataSize, 4u);
}

TEST(WaveHeader, KeepsAFmtBodyLongerThan24BytesWhole) {
  std::vector<std::uint8_t> body = pcmBody(1, 2, 16, 30);
  for (std::size_t i = 16; i < body.size(); ++i) body[i] = static_cast<std::uint8_t>(i);
  WaveInfo info;
  ASSERT_TRUE(parse(WaveBuilder().fmtBody(body).samples({1, 2}).build(), info));
  EXPECT_EQ(info.fmtBody, body);
  EXPECT_EQ(info.dataOffset, 20 + 30 + 8);
}

// A source of a given length that supplies zeros only where asked: shows
// that a length of 2 GiB is refused before anything else is read.
class HugeSource final : public ByteSource {
public:
  explicit HugeSource(std::int64_t size, std::vector<std::uint8_t> head) : size_(size), head_(std::move(head)) {}
  std::int64_t size() override { return size_; }
  std::int64_t readAt(std::int64_t offset, std::span<std::uint8_t> out) override {
    ++reads;
    for (std::size_t i = 0; i < out.size(); ++i) {
      const std::int64_t at = offset + static_cast<std::int64_t>(i);
      out[i] = at < static_cast<std::int64_t>(head_.size()) ? head_[static_cast<std::size_t>(at)] : 0;
    }
    return static_cast<std::int64_t>(out.size());
  }
  int reads = 0;

private:
  std::int64_t size_;
  std::vector<std::uint8_t> head_;
};

TEST(WaveHeader, RefusesFilesOf2GiBOrMore) {
  const auto head = WaveBuilder().dataSize(1000).build();
  for (std::int64_t size : {kMaxWaveFileSize - 1, kMaxWaveFileSize, kMaxWaveFileSize + 10}) {
    SCOPED_TRACE(size);
    HugeSource source(size, head);
    WaveInfo info;
    EXPECT_EQ(parseWaveHeader(source, info), size < kMaxWaveFileSize);
    if (size >= kMaxWaveFileSize) {
      EXPECT_EQ(source.reads, 0);
    }
  }
}

TEST(ReadWaveInfo, OpenFailureShowsItsMessageAndRefuses) {
  test::TempDir dir;
  test::PassRecorder ui;
  WaveInfo info;
  EXPECT_FALSE(readWaveInfo(dir.file("missing.wav"), info, ui));
  EXPECT_EQ(ui.messages, std::vector<std::string>{"ファイルのオープンに失敗しました。"});
}

TEST(ReadWaveInfo, ReadsAFileAndClosesIt) {
  test::TempDir dir;
  const std::string path = dir.file("a.wav");
  test::writeFileBytes(path, WaveBuilder().samples({1, 2, 3, 4}).build());
  test::PassRecorder ui;
  WaveInfo info;
  const int before = test::openDescriptorCount();
  ASSERT_TRUE(readWaveInfo(path, info, ui));
  EXPECT_EQ(test::openDescriptorCount(), before);
  EXPECT_TRUE(ui.messages.empty());
  EXPECT_EQ(info.sampleCount, 4);
}

TEST(OpenInputFile, IsExclusiveAgainstAnotherOpenOfTheSameFile) {
  test::TempDir dir;
  const std::string path = dir.file("a.wav");
  test::writeFileBytes(path, WaveBuilder().build());
  const std::string link = dir.file("b.wav");
  ASSERT_EQ(::link(path.c_str(), link.c_str()), 0);
  test::PassRecorder ui;
  UniqueFile first(openInputFile(path, ui));
  ASSERT_TRUE(first.isOpen());
  UniqueFile second(openInputFile(link, ui));  // another name of the same file
  EXPECT_FALSE(second.isOpen());
  EXPECT_EQ(ui.messages, std::vector<std::string>{"ファイルのオープンに失敗しました。"});
  first.reset();
  UniqueFile third(openInputFile(path, ui));
  EXPECT_TRUE(third.isOpen());
}

TEST(OpenInputFile, RefusesWhatIsNotAnOrdinaryFile) {
  test::TempDir dir;
  const std::string fifo = dir.file("pipe.wav");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  test::PassRecorder ui;
  EXPECT_LT(openInputFile(fifo, ui), 0);   // must not hang
  EXPECT_LT(openInputFile(dir.path(), ui), 0);
  EXPECT_EQ(ui.messages.size(), 2u);
}

}  // namespace
}  // namespace vantelo
