/*
 * Checks how a WAVE header is accepted or refused under two layout rules, and how input files are
 * opened. Small byte builders (pcmBody, chunk, riffOf and the fixture's WaveBuilder) make whole
 * files in memory, parse and refusal run them through parseWaveHeader, and tables of cases compare
 * offsets, counts and exact reason texts. Searched looks for the data id in steps of four bytes
 * close behind the fmt chunk, while AnyChunks goes from chunk to chunk by their sizes. HugeSource
 * plays a file near 2 GiB and counts the reads. The last tests open real files in a temporary
 * directory.
 */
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

// Writes the 16 fixed bytes of a fmt body, then brings it to the wanted size: 18 or 40 appends
// zeros, and a size below 16 would cut fields off. Byte rate (192000) and block size (4) stay
// those of 16-bit stereo at 48 kHz whatever channels and bits say, so a mono body differs from a
// valid one only in its channel count.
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

// Names no layout, so parseWaveHeader's default applies. The rows that expect a misaligned or
// distant data chunk to be refused hold only while that default is the search.
bool parse(const std::vector<std::uint8_t>& bytes, WaveInfo& info) {
  MemoryByteSource source(bytes);
  return parseWaveHeader(source, info);
}

// The reason a header is refused for, by either rule; empty when it is accepted.
std::string refusal(const std::vector<std::uint8_t>& bytes, HeaderLayout layout = HeaderLayout::Searched) {
  MemoryByteSource source(bytes);
  WaveInfo info;
  std::string reason;
  if (parseWaveHeader(source, info, layout, &reason)) return "";
  // A refusal without a reason would look like an acceptance to the caller, as both return an
  // empty string. The check has to be an EXPECT, since ASSERT cannot be used in a function that
  // returns a value.
  EXPECT_FALSE(reason.empty());
  return reason;
}

// A chunk as a RIFF writer lays it out: id, size, body and a pad byte after
// an odd body (unless told not to pad).
std::vector<std::uint8_t> chunk(const std::string& id, const std::vector<std::uint8_t>& body, bool pad = true) {
  std::vector<std::uint8_t> c(id.begin(), id.end());
  // The size field counts the body alone, without the header or the pad byte: a 7-byte body states
  // 7 but takes 8 + 7 + 1 = 16 bytes in the file.
  test::putLe32(c, static_cast<std::uint32_t>(body.size()));
  c.insert(c.end(), body.begin(), body.end());
  // Without the pad the next chunk starts at an odd offset, which the chunk walk does not expect;
  // one refusal case below is built on that.
  if (pad && body.size() % 2 == 1) c.push_back(0);
  return c;
}

// RIFF, its size, WAVE, then the chunks in the order given.
std::vector<std::uint8_t> riffOf(const std::vector<std::vector<std::uint8_t>>& chunks) {
  std::vector<std::uint8_t> body{'W', 'A', 'V', 'E'};
  for (const auto& c : chunks) body.insert(body.end(), c.begin(), c.end());
  std::vector<std::uint8_t> file{'R', 'I', 'F', 'F'};
  // The size is taken before the body is joined on, so it covers WAVE and the chunks but not the
  // first 8 bytes. The first chunk thus begins at offset 12 of the file.
  test::putLe32(file, static_cast<std::uint32_t>(body.size()));
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

std::vector<std::uint8_t> text(const std::string& s) { return {s.begin(), s.end()}; }

// The LIST chunk ffmpeg writes by default: INFO with the muxer's name in
// ISFT, 26 bytes of body, 34 in all.
std::vector<std::uint8_t> ffmpegList() {
  std::vector<std::uint8_t> info = text("INFO");
  // The name is 13 characters and the appended NUL makes 14, an even length that needs no pad.
  // ISFT takes 8 + 14 = 22 bytes, INFO adds 4 to give the body of 26, and the LIST header brings
  // it to 34. As 34 is not a multiple of 4, this chunk hides the data from the search.
  const std::vector<std::uint8_t> isft = chunk("ISFT", text(std::string("Lavf59.27.100") + '\0'));
  info.insert(info.end(), isft.begin(), isft.end());
  return chunk("LIST", info);
}

// Runs the default search over whole files and checks every field it fills. sampleCount counts
// single 16-bit values, not stereo pairs: 8 data bytes give 4, and an odd size is rounded down, so
// 7 bytes give 3 and 1 byte gives 0.
TEST(WaveHeader, AcceptsAndRefusesAsTheSearchDecides) {
  struct Case {
    const char* name;
    std::function<std::vector<std::uint8_t>()> make;
    bool accepted;
    std::int32_t dataOffset;   // when accepted
    std::int32_t sampleCount;  // when accepted
  };
  const std::vector<std::int16_t> four{1, 2, 3, 4};
  // The plain offset of 44 is 12 bytes of RIFF header, 24 of fmt chunk and 8 of data header. A
  // fact chunk of 8 + 4 bytes moves it to 56. A LIST chunk of 8 + 6 puts the data id at 50,
  // between the steps 48 and 52, so it is missed. An id 508 bytes behind the fmt chunk is still
  // found, one at 512 is not.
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
         // The junk body starts at 36 + 8 = 44, so after eight zeros the false id lies at 52, on a
         // step of four. The search takes it as the data header: the samples would start at 60 and
         // the size of 0 gives no samples, although the real data chunk follows.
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
    // A wrong verdict ends the whole test, because the checks below read fields and offsets that
    // mean something only for an accepted header.
    ASSERT_EQ(parse(bytes, info), c.accepted);
    if (!c.accepted) continue;
    EXPECT_EQ(info.dataOffset, c.dataOffset);
    EXPECT_EQ(info.sampleCount, c.sampleCount);
    EXPECT_EQ(info.fileSize, static_cast<std::int32_t>(bytes.size()));
    EXPECT_EQ(info.bytesPerSample, 2);
    EXPECT_EQ(info.channels, 2);
    EXPECT_TRUE(std::equal(info.headerBytes.begin(), info.headerBytes.end(), bytes.begin()));
    EXPECT_EQ(info.fmtBody.size(), info.fmtSize());
    // dataOffset points at the first sample, so the 8-byte data header that was kept must equal
    // the bytes just before it.
    EXPECT_TRUE(std::equal(info.dataHeader.begin(), info.dataHeader.end(), bytes.begin() + c.dataOffset - 8));
  }
}

// Ids are matched without regard to case but must be kept as they were stored, so that a header
// copied from these fields does not change them. The two samples take 4 bytes, hence the dataSize.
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
  // Every byte behind the 16 fixed ones gets its own index as value, 16 to 29, so a body that was
  // cut short, shifted or filled up with zeros could not compare equal.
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
  // Fills the whole request and reports it as read, even beyond size_. The source gives no sign of
  // the end of the file through a short read, so a parser can learn the length only from size().
  std::int64_t readAt(std::int64_t offset, std::span<std::uint8_t> out) override {
    ++reads;
    for (std::size_t i = 0; i < out.size(); ++i) {
      const std::int64_t at = offset + static_cast<std::int64_t>(i);
      // Bytes within the head are the real header, those after it are zeros made up on the spot,
      // so a source of almost 2 GiB needs no more memory than its head.
      out[i] = at < static_cast<std::int64_t>(head_.size()) ? head_[static_cast<std::size_t>(at)] : 0;
    }
    return static_cast<std::int64_t>(out.size());
  }
  // Counts calls, not bytes, and is public so that a test can tell how far the parser went before
  // it refused.
  int reads = 0;

private:
  std::int64_t size_;
  std::vector<std::uint8_t> head_;
};

// The three sizes lie just below, on and above the limit, and only the first is accepted. Its
// header claims 1000 data bytes that the head does not hold; they count as present because only
// the source's size sets the end of the file.
TEST(WaveHeader, RefusesFilesOf2GiBOrMore) {
  const auto head = WaveBuilder().dataSize(1000).build();
  for (std::int64_t size : {kMaxWaveFileSize - 1, kMaxWaveFileSize, kMaxWaveFileSize + 10}) {
    SCOPED_TRACE(size);
    HugeSource source(size, head);
    WaveInfo info;
    std::string reason;
    EXPECT_EQ(parseWaveHeader(source, info, HeaderLayout::Searched, &reason), size < kMaxWaveFileSize);
    if (size >= kMaxWaveFileSize) {
      EXPECT_EQ(source.reads, 0);
      EXPECT_EQ(reason, "file of 2 GiB or more");
    }
  }
}

// Compares the complete reason text, so a change of wording in the parser needs the same change
// here. Each row breaks the header in a known way; where several format fields are wrong, their
// reasons are joined by semicolons, bit depth first, then format tag, then channel count.
TEST(WaveHeader, SaysWhyItRefuses) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::string reason;
  };
  const std::vector<std::int16_t> four{1, 2, 3, 4};
  const std::string notFound = "data chunk not found within 512 bytes after the fmt chunk";
  // A built file without samples is 44 bytes long. Cut to 36 it ends with the fmt body, to 40 it
  // keeps the data id but not its size, to 30 it holds 10 of the 16 fmt body bytes, and to 19 it
  // is one byte short of the first 20.
  std::vector<std::uint8_t> headerOnly = WaveBuilder().build();
  headerOnly.resize(36);
  std::vector<std::uint8_t> cutDataHeader = WaveBuilder().build();
  cutDataHeader.resize(40);
  std::vector<std::uint8_t> cutFmt = WaveBuilder().build();
  cutFmt.resize(30);
  std::vector<std::uint8_t> tiny = WaveBuilder().build();
  tiny.resize(19);
  // Chunk lengths in the reasons include header and pad: bext with a 13-byte body is 8 + 13 + 1 =
  // 22. It is the chunk named, as the fact chunk before it is 12 bytes and keeps the steps
  // aligned. Behind many chunks the distance is 108 + 208 + 308 + 12 = 636, with the first three
  // named and the rest shown as dots. A data size of 4294967295 with 8 bytes present runs
  // 4294967287 past the end.
  const Case cases[] = {
      {"empty file", {}, "file of 0 bytes, too short for a wave header"},
      {"shorter than 20 bytes", tiny, "file of 19 bytes, too short for a wave header"},
      {"wrong RIFF id", WaveBuilder().riffId("RIFX").samples(four).build(), "not a RIFF file (it begins with \"RIFX\")"},
      {"an MP3 file", [] { auto b = text("ID3\x03"); b.resize(40, 0); return b; }(),
       "not a RIFF file (it begins with \"ID3\\x03\")"},
      {"wrong WAVE id", WaveBuilder().waveId("AVI ").samples(four).build(), "RIFF file of type \"AVI \" (WAVE needed)"},
      {"fmt body below 16 bytes", WaveBuilder().fmtBody(bytesOf(12)).samples(four).build(),
       "fmt chunk of 12 bytes (at least 16 needed)"},
      {"fmt body above the bound", WaveBuilder().fmtBody(pcmBody(1, 2, 16, 65537)).samples(four).build(),
       "fmt chunk of 65537 bytes (at most 65536 read)"},
      {"fmt body cut by the end of file", cutFmt, "fmt chunk of 16 bytes runs past the end of the file"},
      {"first chunk not fmt", WaveBuilder().fmtChunkId("JUNK").fmtBody(bytesOf(28)).samples(four).build(),
       "the first chunk is \"JUNK\", not fmt (see --any-layout)"},
      {"mono", WaveBuilder().format(1, 1, 16).samples(four).build(), "1 channel (2 needed)"},
      {"six channels", WaveBuilder().format(1, 6, 16).samples(four).build(), "6 channels (2 needed)"},
      {"8-bit", WaveBuilder().format(1, 2, 8).samples(four).build(), "8-bit samples (16-bit needed)"},
      {"24-bit", WaveBuilder().format(1, 2, 24).samples(four).build(), "24-bit samples (16-bit needed)"},
      {"float", WaveBuilder().format(3, 2, 32).samples(four).build(),
       "32-bit samples (16-bit needed); format tag 0x0003 (IEEE float; PCM 1 needed)"},
      {"extensible", WaveBuilder().fmtBody(pcmBody(0xFFFE, 2, 16, 40)).samples(four).build(),
       "format tag 0xFFFE (extensible; PCM 1 needed)"},
      {"unnamed format", WaveBuilder().format(0x1234, 1, 16).samples(four).build(),
       "format tag 0x1234 (PCM 1 needed); 1 channel (2 needed)"},
      {"ffmpeg's LIST chunk hides the data", WaveBuilder().bytesBeforeData(ffmpegList()).samples(four).build(),
       notFound + " (found LIST, 34 bytes: a chunk whose length is not a multiple of 4 hides it; see --any-layout)"},
      {"padded odd chunk hides the data", WaveBuilder().chunkBeforeData("LIST", bytesOf(6)).samples(four).build(),
       notFound + " (found LIST, 14 bytes: a chunk whose length is not a multiple of 4 hides it; see --any-layout)"},
      {"the second of two chunks hides the data",
       WaveBuilder().chunkBeforeData("fact", bytesOf(4)).chunkBeforeData("bext", bytesOf(13)).samples(four).build(),
       notFound + " (found bext, 22 bytes: a chunk whose length is not a multiple of 4 hides it; see --any-layout)"},
      {"data 512 bytes after the fmt chunk", WaveBuilder().chunkBeforeData("JUNK", bytesOf(504)).samples(four).build(),
       notFound + " (it begins 512 bytes after it, behind JUNK, 512 bytes; see --any-layout)"},
      {"data behind many chunks",
       WaveBuilder().chunkBeforeData("JUNK", bytesOf(100)).chunkBeforeData("LIST", bytesOf(200))
           .chunkBeforeData("iXML", bytesOf(300)).chunkBeforeData("cue ", bytesOf(4)).samples(four).build(),
       notFound + " (it begins 636 bytes after it, behind JUNK, 108 bytes; LIST, 208 bytes; iXML, 308 bytes; ...; "
                  "see --any-layout)"},
      {"nothing after the fmt body", headerOnly, notFound + " (none in the file)"},
      {"data header cut by the end of file", cutDataHeader, notFound + " (none in the file)"},
      {"no data chunk at all", WaveBuilder().chunkBeforeData("JUNK", bytesOf(600)).dataId("junk").build(),
       notFound + " (none in the file)"},
      {"a chunk that runs past the end",
       [] { auto b = WaveBuilder().chunkBeforeData("LIST", bytesOf(1000)).build(); b.resize(600); return b; }(),
       notFound + " (found LIST, 1008 bytes, running past the end of the file)"},
      {"data runs one byte past the end", WaveBuilder().samples(four).dataSize(9).build(),
       "data chunk runs 1 byte past the end of the file"},
      {"data size 4294967295", WaveBuilder().samples(four).dataSize(0xFFFFFFFFu).build(),
       "data chunk runs 4294967287 bytes past the end of the file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(refusal(c.bytes), c.reason);
  }
}

// Files the walk must accept, among them ones the search refuses, such as a LIST chunk of 34 bytes
// or a bext chunk ahead of fmt. Each row gives the offsets of the two chunk headers that count,
// and the checks compare the parsed fields with the file at those places.
TEST(WaveHeader, TheChunkWalkAcceptsAnyOrderOfChunksBeforeTheData) {
  const std::vector<std::int16_t> four{1, -2, 3, -4};
  const std::vector<std::uint8_t> pcm = pcmBody(1, 2, 16, 16);
  const std::vector<std::uint8_t> samples = test::sampleBytes(four);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::size_t fmtAt;   // offset of the fmt chunk header
    std::size_t dataAt;  // offset of the data chunk header
  };
  // Offsets add up from 12. A bext body of 602 puts fmt at 12 + 610 = 622, and 24 more bytes put
  // data at 646. After JUNK, fmt is at 48 and ends at 72; LIST with 7 bytes then takes 16 and iXML
  // with 1001 takes 1010, both padded. The second fmt chunk is 8-bit mono, so using it in place of
  // the first would make the file refused.
  const Case cases[] = {
      {"plain", riffOf({chunk("fmt ", pcm), chunk("data", samples)}), 12, 36},
      {"ffmpeg's default output", riffOf({chunk("fmt ", pcm), ffmpegList(), chunk("data", samples)}), 12, 70},
      {"broadcast wave: bext before fmt",
       riffOf({chunk("bext", bytesOf(602)), chunk("fmt ", pcm), chunk("data", samples)}), 622, 646},
      {"JUNK first, then fmt, LIST and iXML",
       riffOf({chunk("JUNK", bytesOf(28)), chunk("fmt ", pcm), chunk("LIST", bytesOf(7)), chunk("iXML", bytesOf(1001)),
               chunk("data", samples)}),
       48, 72 + 16 + 1010},
      {"odd-sized chunks padded", riffOf({chunk("fmt ", pcm), chunk("abc ", bytesOf(1)), chunk("data", samples)}), 12, 46},
      {"ids in lower case", riffOf({chunk("FMT ", pcm), chunk("DATA", samples)}), 12, 36},
      {"18-byte fmt", riffOf({chunk("fmt ", pcmBody(1, 2, 16, 18)), chunk("data", samples)}), 12, 38},
      {"a second fmt chunk is passed over",
       riffOf({chunk("fmt ", pcm), chunk("fmt ", pcmBody(1, 1, 8, 16)), chunk("data", samples)}), 12, 60},
      {"data runs to the end, chunks after it",
       riffOf({chunk("fmt ", pcm), chunk("data", samples), chunk("LIST", bytesOf(9))}), 12, 36},
      {"many empty chunks", [&] {
         // 3000 chunks of 8 header bytes and no body put 24000 bytes between fmt and data, far
         // more than the 512 the search covers. The walk has to move on by the header even when
         // the size is 0.
         std::vector<std::vector<std::uint8_t>> chunks{chunk("fmt ", pcm)};
         for (int i = 0; i < 3000; ++i) chunks.push_back(chunk("pad ", {}));
         chunks.push_back(chunk("data", samples));
         return riffOf(chunks);
       }(), 12, 36 + 3000 * 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryByteSource source(c.bytes);
    WaveInfo info;
    std::string reason;
    ASSERT_TRUE(parseWaveHeader(source, info, HeaderLayout::AnyChunks, &reason)) << reason;
    // The output starts with the RIFF header and the fmt chunk as found.
    EXPECT_TRUE(std::equal(info.headerBytes.begin(), info.headerBytes.begin() + 12, c.bytes.begin()));
    // Past the 12 bytes of RIFF header, the kept header continues with the fmt chunk wherever it
    // was found. For the bext file it goes on with byte 622, so chunks ahead of fmt are left out
    // of it.
    EXPECT_TRUE(std::equal(info.headerBytes.begin() + 12, info.headerBytes.end(), c.bytes.begin() + c.fmtAt));
    EXPECT_TRUE(std::equal(info.fmtBody.begin(), info.fmtBody.end(), c.bytes.begin() + c.fmtAt + 8));
    EXPECT_EQ(info.fmtBody.size(), info.fmtSize());
    EXPECT_TRUE(std::equal(info.dataHeader.begin(), info.dataHeader.end(), c.bytes.begin() + c.dataAt));
    EXPECT_EQ(info.dataOffset, static_cast<std::int32_t>(c.dataAt + 8));
    EXPECT_EQ(info.sampleCount, 4);
    EXPECT_EQ(info.fileSize, static_cast<std::int32_t>(c.bytes.size()));
  }
}

// The refusals of the walk. Unlike the search, it names the missing chunk or the one that overran,
// and it refuses data ahead of fmt, since the format must be known before the samples.
TEST(WaveHeader, TheChunkWalkSaysWhyItRefuses) {
  const std::vector<std::uint8_t> pcm = pcmBody(1, 2, 16, 16);
  const std::vector<std::uint8_t> samples = test::sampleBytes({1, 2, 3, 4});
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::string reason;
  };
  // In the unpadded row, LIST ends at 49 but the walk steps on to 50, one byte into the data
  // chunk. It reads "ata" and the low size byte 8 as the id, then 0, 0, 0 and the first sample
  // byte 1 as the size: 0x01000000, or 16777216. The fmt size above the bound is 65538 because
  // that is even, so the odd-length reason cannot apply.
  const Case cases[] = {
      {"no data chunk", riffOf({chunk("fmt ", pcm), chunk("LIST", bytesOf(30))}), "no data chunk in the file"},
      {"no fmt chunk", riffOf({chunk("JUNK", bytesOf(30))}), "no fmt chunk in the file"},
      {"data before fmt", riffOf({chunk("data", samples), chunk("fmt ", pcm)}), "data chunk before the fmt chunk"},
      {"a chunk runs past the end",
       [&] { auto b = riffOf({chunk("fmt ", pcm), chunk("LIST", bytesOf(100))}); b.resize(b.size() - 50); return b; }(),
       "chunk \"LIST\" of 100 bytes runs past the end of the file, before any data chunk"},
      {"an unpadded odd chunk shifts the data", riffOf({chunk("fmt ", pcm), chunk("LIST", bytesOf(5), false), chunk("data", samples)}),
       "chunk \"ata\\x08\" of 16777216 bytes runs past the end of the file, before any data chunk"},
      {"odd fmt size", riffOf({chunk("fmt ", pcmBody(1, 2, 16, 17)), chunk("data", samples)}),
       "fmt chunk of 17 bytes, an odd length"},
      {"fmt above the bound", riffOf({chunk("fmt ", pcmBody(1, 2, 16, 65538)), chunk("data", samples)}),
       "fmt chunk of 65538 bytes (at most 65536 read)"},
      {"mono", riffOf({chunk("JUNK", bytesOf(4)), chunk("fmt ", pcmBody(1, 1, 16, 16)), chunk("data", samples)}),
       "1 channel (2 needed)"},
      {"extensible", riffOf({chunk("fmt ", pcmBody(0xFFFE, 2, 16, 40)), chunk("data", samples)}),
       "format tag 0xFFFE (extensible; PCM 1 needed)"},
      {"data runs past the end", [&] { auto b = riffOf({chunk("fmt ", pcm), chunk("data", samples)}); b.pop_back(); return b; }(),
       "data chunk runs 1 byte past the end of the file"},
      {"wrong WAVE id", [&] { auto b = riffOf({chunk("fmt ", pcm), chunk("data", samples)}); b[8] = 'X'; return b; }(),
       "RIFF file of type \"XAVE\" (WAVE needed)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(refusal(c.bytes, HeaderLayout::AnyChunks), c.reason);
  }
}

TEST(WaveHeader, TheLargestFmtBodyIsReadWhole) {
  std::vector<std::uint8_t> body = pcmBody(1, 2, 16, kMaxFmtSize);
  // The last byte is the only one set apart from the zeros that fill the body, so a read that
  // stopped one byte early and left a zero there would show.
  body.back() = 0x5A;
  for (HeaderLayout layout : {HeaderLayout::Searched, HeaderLayout::AnyChunks}) {
    SCOPED_TRACE(static_cast<int>(layout));
    const auto bytes = WaveBuilder().fmtBody(body).samples({1, 2}).build();
    MemoryByteSource source(bytes);
    WaveInfo info;
    ASSERT_TRUE(parseWaveHeader(source, info, layout));
    EXPECT_EQ(info.fmtBody, body);
  }
}

TEST(WaveHeader, AHugeFmtSizeIsRefusedBeforeAnythingIsMadeRoomFor) {
  // A 20-byte header whose fmt size would have the reader take in nearly
  // the whole of a file of almost 2 GiB.
  auto head = WaveBuilder().build();
  head.resize(20);
  // The bytes DF FF FF 7F give a little-endian size of 2147483615. Behind the 20 header bytes this
  // still ends 12 bytes before the end of the file below, so the check against the file's end
  // would let it pass and only the bound on the fmt size refuses it.
  head[16] = 0xDF;
  head[17] = head[18] = 0xFF;
  head[19] = 0x7F;
  for (HeaderLayout layout : {HeaderLayout::Searched, HeaderLayout::AnyChunks}) {
    SCOPED_TRACE(static_cast<int>(layout));
    HugeSource source(kMaxWaveFileSize - 1, head);
    WaveInfo info;
    std::string reason;
    EXPECT_FALSE(parseWaveHeader(source, info, layout, &reason));
    EXPECT_EQ(reason, "fmt chunk of 2147483615 bytes (at most 65536 read)");
    // Capacity is checked rather than size, because a vector that was made large and then cleared
    // would have size 0 but still hold its memory.
    EXPECT_EQ(info.fmtBody.capacity(), 0u);
    EXPECT_LE(source.reads, 2);
  }
}

// A failed open must show exactly one message, as the whole list is compared, and make
// readWaveInfo return false.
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
  // Counted just before the call and after the fixture file was written, so any difference
  // afterwards comes from a descriptor that readWaveInfo left open.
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
  // A hard link gives the same file a second name. The second open must fail although the paths
  // differ, which shows that the exclusion follows the file and not its name.
  ASSERT_EQ(::link(path.c_str(), link.c_str()), 0);
  test::PassRecorder ui;
  UniqueFile first(openInputFile(path, ui));
  ASSERT_TRUE(first.isOpen());
  UniqueFile second(openInputFile(link, ui));  // another name of the same file
  EXPECT_FALSE(second.isOpen());
  EXPECT_EQ(ui.messages, std::vector<std::string>{"ファイルのオープンに失敗しました。"});
  // Closing the first descriptor has to free the file again, otherwise the third open would fail
  // like the second. Until here first must stay open, or the second open would have nothing to
  // collide with.
  first.reset();
  UniqueFile third(openInputFile(path, ui));
  EXPECT_TRUE(third.isOpen());
}

TEST(OpenInputFile, RefusesWhatIsNotAnOrdinaryFile) {
  test::TempDir dir;
  const std::string fifo = dir.file("pipe.wav");
  // Nobody opens this pipe for writing, and a plain blocking open for reading would wait for a
  // writer forever. The refusal therefore has to come without such a wait.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  test::PassRecorder ui;
  EXPECT_LT(openInputFile(fifo, ui), 0);   // must not hang
  EXPECT_LT(openInputFile(dir.path(), ui), 0);
  // One message for the pipe and one for the directory.
  EXPECT_EQ(ui.messages.size(), 2u);
}

}  // namespace
}  // namespace vantelo
