// Writes the seed corpora of the two fuzzers from the shapes the tests use:
// make_fuzz_seeds HEADER_DIR PASS_DIR
// HEADER_DIR gets whole files; PASS_DIR gets the same files behind a control
// byte for each sensitivity, and sample runs for the block-straddling form.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/wave_fixture.h"

namespace {

using vantelo::test::WaveBuilder;
using Bytes = std::vector<std::uint8_t>;

// Parentheses matter here: they ask for n elements of value 0, where braces would list n and 0 as
// two elements.
Bytes zeros(std::size_t n) { return Bytes(n, 0); }

// Appends the fixed fields in file order, then cuts or zero-fills the body to size: 18 leaves two
// zero bytes after the 16 bytes of fields. The rate and the frame size of 4 stay the same whatever
// channels and bits say.
Bytes pcmBody(std::uint16_t tag, std::uint16_t channels, std::uint16_t bits, std::size_t size) {
  Bytes b;
  vantelo::test::putLe16(b, tag);
  vantelo::test::putLe16(b, channels);
  vantelo::test::putLe32(b, 48000);
  vantelo::test::putLe32(b, 48000u * 4);
  vantelo::test::putLe16(b, 4);
  vantelo::test::putLe16(b, bits);
  b.resize(size, 0);
  return b;
}

// Short sample runs with the features the click test reacts to.
std::vector<std::vector<std::int16_t>> sampleShapes() {
  std::vector<std::int16_t> spikes(200, 0);
  // Samples are interleaved, so indexes 50 and 51 are the two channels of frame 25, and 120 and
  // 121 those of frame 60, at the limits of 16 bits.
  spikes[50] = 5000;
  spikes[51] = -7000;
  spikes[120] = 32767;
  spikes[121] = -32768;
  std::vector<std::int16_t> ramp;
  // Runs from -15000 to 119 * 250 - 15000 = 14750, so the cast loses nothing; within one channel
  // the step is 500 a frame.
  for (int i = 0; i < 120; ++i) ramp.push_back(static_cast<std::int16_t>(i * 250 - 15000));
  std::vector<std::int16_t> noisy;
  std::uint32_t state = 12345;
  for (int i = 0; i < 400; ++i) {
    // Unsigned arithmetic wraps modulo 2^32, and the fixed start value gives the same noise on
    // each run.
    state = state * 1103515245u + 12345u;
    // The remainder is 0 to 800, so the noise lies within -400 to 400; it is made an int first so
    // that the subtraction can go below zero.
    noisy.push_back(static_cast<std::int16_t>(static_cast<int>((state >> 16) % 801) - 400));
  }
  noisy[77] = 9000;
  noisy[300] = -9000;
  // The order here sets the numbers in the seed names, so a shape put in the middle renames those
  // after it.
  return {{}, {1, 2, 3, 4}, {0, 0, 5000, 0}, std::vector<std::int16_t>(64, 5000), spikes, ramp, noisy};
}

std::vector<std::pair<std::string, Bytes>> files() {
  const std::vector<std::int16_t> four{1, 2, 3, 4};
  // Each name becomes a file name in both folders and must be unique: a repeated one would
  // overwrite the earlier seed and still be counted.
  std::vector<std::pair<std::string, Bytes>> out = {
      {"plain", WaveBuilder().samples(four).build()},
      {"lower-case-ids", WaveBuilder().riffId("riff").waveId("wave").dataId("data").samples(four).build()},
      {"mixed-case-ids", WaveBuilder().riffId("RiFf").waveId("WaVe").dataId("DaTa").samples(four).build()},
      {"wrong-riff", WaveBuilder().riffId("RIFX").samples(four).build()},
      {"fact-chunk", WaveBuilder().chunkBeforeData("fact", zeros(4)).samples(four).build()},
      {"list-hides-data", WaveBuilder().chunkBeforeData("LIST", zeros(6)).samples(four).build()},
      {"data-at-508", WaveBuilder().bytesBeforeData(zeros(508)).samples(four).build()},
      {"data-at-512", WaveBuilder().bytesBeforeData(zeros(512)).samples(four).build()},
      {"fmt-18", WaveBuilder().fmtBody(pcmBody(1, 2, 16, 18)).samples(four).build()},
      {"first-chunk-renamed", WaveBuilder().fmtChunkId("abcd").samples(four).build()},
      {"mono", WaveBuilder().format(1, 1, 16).samples(four).build()},
      {"24-bit", WaveBuilder().format(1, 2, 24).samples(four).build()},
      {"float", WaveBuilder().format(3, 2, 16).samples(four).build()},
      {"extensible", WaveBuilder().fmtBody(pcmBody(0xFFFE, 2, 16, 40)).samples(four).build()},
      {"odd-data-size", WaveBuilder().samples(four).dataSize(7).build()},
      {"zero-data-size", WaveBuilder().dataSize(0).build()},
      {"past-the-end", WaveBuilder().samples(four).dataSize(9).build()},
      {"size-ffffffff", WaveBuilder().samples(four).dataSize(0xFFFFFFFFu).build()},
      {"trailer", WaveBuilder().samples(four).trailer({'L', 'I', 'S', 'T', 2, 0, 0, 0, 9, 9}).build()},
      {"riff-size-disagrees", WaveBuilder().riffSize(5).samples(four).build()},
      {"fmt-12", WaveBuilder().fmtBody(zeros(12)).samples(four).build()},
  };
  Bytes data = WaveBuilder().build();
  data.resize(19);
  out.emplace_back("shorter-than-20", data);
  // The false id lies 16 bytes after the start of the junk chunk, on a 4-byte step, so the search
  // finds it there with size 0, while the chunk walk steps over the junk to the real data.
  Bytes junk = zeros(8);
  junk.insert(junk.end(), {'d', 'a', 't', 'a', 0, 0, 0, 0});
  out.emplace_back("data-inside-junk", WaveBuilder().chunkBeforeData("junk", junk).samples(four).build());
  int n = 0;
  for (const auto& shape : sampleShapes()) {
    out.emplace_back("samples-" + std::to_string(n++), WaveBuilder().samples(shape).build());
  }
  return out;
}

bool save(const std::filesystem::path& path, const Bytes& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // The close comes first so that the file is closed even after a short write; it also reports
  // buffered bytes that could not be written out.
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_fuzz_seeds HEADER_DIR PASS_DIR\n");
    return 2;
  }
  const std::filesystem::path headerDir = argv[1], passDir = argv[2];
  std::filesystem::create_directories(headerDir);
  std::filesystem::create_directories(passDir);
  int written = 0;
  bool ok = true;
  for (const auto& [name, bytes] : files()) {
    // With &= the save runs even after an earlier one failed, so the remaining seeds are still
    // written.
    ok &= save(headerDir / name, bytes);
    // Stops at 2 because the pass fuzzer maps 3 to High as well.
    for (std::uint8_t sensitivity = 0; sensitivity < 3; ++sensitivity) {
      Bytes seed{sensitivity};
      seed.insert(seed.end(), bytes.begin(), bytes.end());
      ok &= save(passDir / (name + "-s" + std::to_string(sensitivity)), seed);
      // Control bit 3: the wide passes too.
      seed[0] = static_cast<std::uint8_t>(sensitivity | 8);
      ok &= save(passDir / (name + "-wide-s" + std::to_string(sensitivity)), seed);
    }
    // One header seed, plus a plain and a wide pass seed for each of three sensitivities: 1 + 3 *
    // 2.
    written += 7;
  }
  // The straddling form: control bit 2 set, samples only.
  int n = 0;
  for (const auto& shape : sampleShapes()) {
    // These must fit in the five bits above bit 2. The second copy starts before + 1 samples ahead
    // of the block end: 0 leaves one sample in the first block, 31 leaves 32.
    for (std::uint8_t before : {0, 1, 20, 31}) {
      // The shift binds tighter than the ors: 20 gives 160 + 5 = 165. The low bits choose Mid, so
      // even 31 gives 253, not the 255 that turns on the wide passes.
      Bytes seed{static_cast<std::uint8_t>(4 | 1 | before << 3)};
      const Bytes samples = vantelo::test::sampleBytes(shape);
      seed.insert(seed.end(), samples.begin(), samples.end());
      ok &= save(passDir / ("straddle-" + std::to_string(n) + "-" + std::to_string(before)), seed);
      ++written;
    }
    // Every control bit set: the wide passes across the block end.
    Bytes wide{0xFF};
    const Bytes samples = vantelo::test::sampleBytes(shape);
    wide.insert(wide.end(), samples.begin(), samples.end());
    ok &= save(passDir / ("straddle-" + std::to_string(n) + "-wide"), wide);
    ++written;
    ++n;
  }
  if (!ok) {
    std::fprintf(stderr, "make_fuzz_seeds: cannot write the seeds\n");
    return 1;
  }
  std::printf("%d seeds written\n", written);
  return 0;
}
