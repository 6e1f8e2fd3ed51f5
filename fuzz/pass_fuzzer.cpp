// Runs a whole detection pass and a whole removal pass over a file made from
// the fuzz input, and checks them against the header reader and the plain
// whole-stream click engine: what is accepted runs to its end, what is
// refused leaves no trace, both passes count the same clicks, the output is
// the header copy followed by exactly the repaired samples, the input is
// never changed and no descriptor is left open. An accepted file may then go
// through the wide mode's two passes too (see the control byte), against its
// repairer fed the whole data at once: the same samples and regions, nothing
// changed outside the regions, and the difference the input minus the
// output.
//
// Input layout: one control byte, then the rest.
//   bits 0-1  sensitivity (Low, Mid, High, High)
//   bit  2    0: the rest is the whole file
//             1: the rest is samples S, in a file with a plain 44-byte header
//                whose data is S, a run of zeros, then S again so that it
//                straddles the end of the first block; the last block then
//                ends in a buffer that still holds the first block's S
//   bits 3-7  with bit 2: how far before the block end the second S begins;
//             all set (with bits 0-1), the wide passes run too
//   bit  3    without bit 2: the wide passes run too
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "engine/difference.h"
#include "engine/pass.h"
#include "engine/wide_repair.h"
#include "support/reference_engine.h"
#include "wave/messages.h"
#include "wave/wave_header.h"

namespace {

using namespace vantelo;

void require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "pass_fuzzer: %s\n", what);
    std::abort();
  }
}

std::string workDir;
std::string inputPath;
std::string outputPath;
std::string differencePath;

void removeWorkDir() {
  ::unlink(inputPath.c_str());
  ::unlink(outputPath.c_str());
  ::unlink(differencePath.c_str());
  ::rmdir(workDir.c_str());
}

// Every report and message of one pass, checked as it comes.
class Recorder final : public ProgressSink, public Messenger {
public:
  void setMode(PassMode mode) override {
    require(calls++ == 0, "setMode is not the first report");
    this->mode = mode;
  }
  void setRange(std::int32_t total) override {
    ++calls;
    ++ranges;
    range = total;
  }
  void setPosition(std::int32_t position) override {
    ++calls;
    require(positions == 0 || position > lastPosition, "positions do not increase");
    ++positions;
    lastPosition = position;
  }
  void setCount(std::int32_t count) override {
    ++calls;
    require(count == (counts == 0 ? 0 : lastCount + 1), "counts do not go 0, 1, 2, ...");
    ++counts;
    lastCount = count;
  }
  Answer messageBox(const std::string& text, Buttons buttons) override {
    messages.push_back(text);
    return buttons == Buttons::YesNo ? Answer::Yes : Answer::Ok;
  }

  int calls = 0;
  PassMode mode = PassMode::Detect;
  int ranges = 0;
  std::int32_t range = -1;
  int positions = 0;
  std::int32_t lastPosition = -1;
  int counts = 0;
  std::int32_t lastCount = -1;
  std::vector<std::string> messages;
};

void putLe16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void putLe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void putId(std::vector<std::uint8_t>& out, const char* id) { out.insert(out.end(), id, id + 4); }

// A run of zeros this long after any samples lets the repairs die away and
// leaves a history of zeros, as at the start of the data.
constexpr std::size_t kSettle = 200;

// A 16-bit PCM stereo file with the plain 44-byte header whose data is the
// given samples (an odd last byte dropped), zeros up to sample secondStart,
// and the same samples again.
void makeStraddlingFile(std::vector<std::uint8_t>& out, std::size_t secondStart, const std::uint8_t* bytes,
                        std::size_t size) {
  const std::size_t body = size & ~std::size_t{1};
  const std::size_t sampleBytes = 2 * secondStart + body;
  out.clear();
  putId(out, "RIFF");
  putLe32(out, static_cast<std::uint32_t>(36 + sampleBytes));
  putId(out, "WAVE");
  putId(out, "fmt ");
  putLe32(out, 16);
  putLe16(out, 1);
  putLe16(out, 2);
  putLe32(out, 44100);
  putLe32(out, 44100 * 4);
  putLe16(out, 4);
  putLe16(out, 16);
  putId(out, "data");
  putLe32(out, static_cast<std::uint32_t>(sampleBytes));
  out.insert(out.end(), bytes, bytes + body);
  out.resize(44 + 2 * secondStart, 0);
  out.insert(out.end(), bytes, bytes + body);
}

void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  require(fd >= 0, "cannot create the input");
  require(::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()), "cannot write the input");
  ::close(fd);
}

// The whole file, or false when there is none.
bool readFile(const std::string& path, std::vector<std::uint8_t>& bytes) {
  bytes.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  require(::fstat(fd, &st) == 0, "cannot tell the length of a file");
  bytes.resize(static_cast<std::size_t>(st.st_size));
  require(::read(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()), "cannot read a file");
  ::close(fd);
  return true;
}

// The lowest free descriptor number: it grows when a pass leaves one open.
int lowestFreeDescriptor() {
  const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  require(fd >= 0, "cannot open /dev/null");
  ::close(fd);
  return fd;
}

std::int32_t expectedPositionReports(std::int64_t n) {
  const std::int64_t interval = n / kPositionReports;
  return static_cast<std::int32_t>((interval == 0 ? n : (n - 1) / interval) + 1);
}

// Keeps the regions a pass reports.
class Regions final : public ClickObserver {
public:
  void passStarted(std::uint32_t) override {}
  void clickFound(std::int32_t, std::int16_t, std::int16_t) override { require(false, "a wide pass told of a click"); }
  void regionFound(const WideRegion& region) override { regions.push_back(region); }
  std::vector<WideRegion> regions;
};

bool sameRegions(const std::vector<WideRegion>& a, const std::vector<WideRegion>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const WideRegion& x, const WideRegion& y) {
    return x.start == y.start && x.end == y.end && x.channel == y.channel && x.before == y.before && x.after == y.after;
  });
}

std::vector<std::int16_t> samplesAfter(const std::vector<std::uint8_t>& bytes, std::size_t start) {
  std::vector<std::int16_t> s((bytes.size() - start) / 2);
  for (std::size_t i = 0; i < s.size(); ++i) {
    s[i] = static_cast<std::int16_t>(bytes[start + 2 * i] | bytes[start + 2 * i + 1] << 8);
  }
  return s;
}

// The wide mode's detection and removal (with the difference) of an
// accepted file whose data is data: the same regions as the repairer fed
// the whole data, the output its samples behind the header copy, every
// sample outside the regions the input's, the difference input minus output.
void checkWidePasses(const std::vector<std::int16_t>& data, Sensitivity sensitivity,
                     const std::vector<std::uint8_t>& header, int freeDescriptor) {
  WideRepairer whole(sensitivity);
  whole.push(std::span<const std::int16_t>(data.data(), data.size() - data.size() % 2));
  whole.finish();
  std::vector<std::int16_t> repaired(whole.ready().begin(), whole.ready().end());
  whole.take(repaired.size());
  if (data.size() % 2 != 0) repaired.push_back(data.back());
  std::vector<WideRegion> regions;
  whole.takeRegions(regions);

  std::vector<bool> covered(data.size(), false);
  for (const WideRegion& g : regions) {
    require(g.start >= 0 && g.start < g.end && 2 * g.end <= static_cast<std::int64_t>(data.size()), "region bounds");
    for (std::int64_t f = g.start; f < g.end; ++f) {
      const auto i = static_cast<std::size_t>(2 * f + g.channel);
      covered[i] = true;
      require(g.before[static_cast<std::size_t>(f - g.start)] == data[i], "a region's before is not the input");
      require(g.after[static_cast<std::size_t>(f - g.start)] == repaired[i], "a region's after is not the output");
    }
  }
  for (std::size_t i = 0; i < data.size(); ++i) {
    require(covered[i] || repaired[i] == data[i], "a sample changed outside the regions");
  }

  ::unlink(outputPath.c_str());  // the spike removal's
  std::vector<std::uint8_t> bytes;
  std::int32_t counts[2] = {};
  for (PassMode mode : {PassMode::Detect, PassMode::Remove}) {
    Recorder ui;
    Regions heard;
    PassRequest request{mode, inputPath, outputPath, sensitivity};
    request.repair = RepairMode::Wide;
    request.clicks = &heard;
    request.differencePath = differencePath;
    const PassResult result = runPass(request, [] { return false; }, ui, ui);
    counts[mode == PassMode::Remove] = result.count;
    require(lowestFreeDescriptor() == freeDescriptor, "a wide pass left a descriptor open");
    require(result.outcome == PassOutcome::Completed, "a wide pass did not run to its end");
    require(ui.messages == std::vector<std::string>{text::kFinished}, "wide end messages");
    require(ui.ranges == 1 && ui.range == static_cast<std::int32_t>(data.size()), "wide setRange");
    require(result.count == static_cast<std::int32_t>(regions.size()) && ui.lastCount == result.count, "region count");
    require(sameRegions(heard.regions, regions), "the pass's regions are not the whole repairer's");
    require(ui.positions == expectedPositionReports(static_cast<std::int64_t>(data.size())), "wide position reports");
    require(ui.lastPosition == static_cast<std::int32_t>(data.size()), "the wide pass's last position");
    const bool outputExists = readFile(outputPath, bytes);
    if (mode == PassMode::Detect) {
      require(!outputExists && !readFile(differencePath, bytes), "a wide detection made a file");
      continue;
    }
    require(outputExists && bytes.size() == header.size() + 2 * data.size(), "wide output length");
    require(std::equal(header.begin(), header.end(), bytes.begin()), "wide output header");
    require(samplesAfter(bytes, header.size()) == repaired, "wide output is not the repairer's samples");
    const std::vector<std::uint8_t> output = bytes;
    require(readFile(differencePath, bytes) && bytes.size() == output.size(), "difference length");
    require(std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(header.size()), output.begin()),
            "the difference's header is not the output's");
    const std::vector<std::int16_t> difference = samplesAfter(bytes, header.size());
    for (std::size_t i = 0; i < data.size(); ++i) {
      require(difference[i] == differenceOf(data[i], repaired[i]), "the difference is not input minus output");
    }
  }
  require(counts[0] == counts[1], "wide detection and removal counted differently");
  ::unlink(differencePath.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  struct stat st {};
  std::string pattern = (::stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) ? "/dev/shm" : "/tmp");
  pattern += "/vantelo-fuzz-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  require(::mkdtemp(name.data()) != nullptr, "cannot make a private folder");
  workDir = name.data();
  inputPath = workDir + "/in.wav";
  outputPath = workDir + "/out.wav";
  differencePath = workDir + "/diff.wav";
  std::atexit(removeWorkDir);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t control = data[0];
  constexpr Sensitivity kSensitivities[] = {Sensitivity::Low, Sensitivity::Mid, Sensitivity::High, Sensitivity::High};
  const Sensitivity sensitivity = kSensitivities[control & 3];
  const bool straddle = (control & 4) != 0;
  const std::size_t secondStart = static_cast<std::size_t>(kBlockSamples) - 1 - (control >> 3);
  // Kept from one input to the next: a fresh block-sized buffer for every
  // input would cost more than the passes themselves.
  static std::vector<std::uint8_t> file, bytes, expectedOutput;
  static std::vector<std::int16_t> samples, expected;
  if (straddle) {
    makeStraddlingFile(file, secondStart, data + 1, size - 1);
  } else {
    file.assign(data + 1, data + size);
  }

  // What the passes must do, from the header reader and the plain engine.
  MemoryByteSource source{std::span<const std::uint8_t>(file)};
  WaveInfo info;
  const bool accepted = parseWaveHeader(source, info);
  expectedOutput.clear();
  std::int32_t expectedCount = 0;
  if (accepted) {
    const ClickThresholds thresholds = thresholdsFor(sensitivity);
    samples.clear();
    const std::size_t wholeCount = straddle ? (size - 1) / 2 : static_cast<std::size_t>(info.sampleCount);
    for (std::size_t i = 0; i < wholeCount; ++i) {
      const std::uint8_t* p = file.data() + info.dataOffset + 2 * i;
      samples.push_back(static_cast<std::int16_t>(p[0] | p[1] << 8));
    }
    if (straddle) {
      // The zeros between the two copies settle the engine back to where it
      // starts, so each copy is worked out on its own and the long run of
      // zeros between them need not be.
      const test::ReferenceResult second = test::referenceRemove(samples, thresholds);
      samples.resize(samples.size() + kSettle, 0);
      const test::ReferenceResult first = test::referenceRemove(samples, thresholds);
      require(std::all_of(first.repaired.end() - 42, first.repaired.end(), [](std::int16_t v) { return v == 0; }),
              "the zeros after the first copy did not settle");
      expected = first.repaired;
      expected.resize(secondStart, 0);
      expected.insert(expected.end(), second.repaired.begin(), second.repaired.end());
      expectedCount = first.count + second.count;
    } else {
      const test::ReferenceResult whole = test::referenceRemove(samples, thresholds);
      expected = whole.repaired;
      expectedCount = whole.count;
    }
    expectedOutput.assign(info.headerBytes.begin(), info.headerBytes.end());
    expectedOutput.insert(expectedOutput.end(), info.fmtBody.begin(), info.fmtBody.end());
    expectedOutput.insert(expectedOutput.end(), info.dataHeader.begin(), info.dataHeader.end());
    for (std::int16_t s : expected) putLe16(expectedOutput, static_cast<std::uint16_t>(s));
    // The header states what the output holds: the RIFF size is its length
    // less 8, the data size the sample bytes behind the data chunk header.
    const std::size_t dataStart = 28 + info.fmtBody.size();
    const auto setLe32 = [&](std::size_t at, std::size_t v) {
      for (int b = 0; b < 4; ++b) expectedOutput[at + b] = static_cast<std::uint8_t>(v >> (8 * b));
    };
    setLe32(4, expectedOutput.size() - 8);
    setLe32(dataStart - 4, expectedOutput.size() - dataStart);
  }

  writeFile(inputPath, file);
  const int freeDescriptor = lowestFreeDescriptor();
  std::int32_t counts[2] = {};
  for (PassMode mode : {PassMode::Detect, PassMode::Remove}) {
    Recorder ui;
    PassRequest request{mode, inputPath, outputPath, sensitivity};
    // Millions of passes: waiting for the disk at each would slow them, and
    // no power is cut here.
    request.flushOutput = false;
    const PassResult result = runPass(request, [] { return false; }, ui, ui);
    counts[mode == PassMode::Remove] = result.count;
    require(ui.mode == mode, "setMode gave another mode");
    require(lowestFreeDescriptor() == freeDescriptor, "a descriptor was left open");
    require(readFile(inputPath, bytes) && bytes == file, "the input was changed");
    const bool outputExists = readFile(outputPath, bytes);

    if (!accepted) {
      require(result.outcome == PassOutcome::Refused, "a refused header did not end as refused");
      require(ui.messages == std::vector<std::string>{text::kUnsupportedWave}, "refusal messages");
      require(ui.calls == 1, "a refused pass reported more than its mode");
      require(!outputExists, "a refused pass made an output");
      continue;
    }
    require(result.outcome == PassOutcome::Completed, "an accepted file did not run to its end");
    require(ui.messages == std::vector<std::string>{text::kFinished}, "end messages");
    require(ui.ranges == 1 && ui.range == info.sampleCount, "setRange is not the sample count, once");
    require(result.count == expectedCount && ui.lastCount == expectedCount, "click count");
    require(ui.positions == expectedPositionReports(info.sampleCount), "number of position reports");
    require(ui.lastPosition == info.sampleCount, "the last position is not the sample count");
    if (mode == PassMode::Detect) {
      require(!outputExists, "detection made an output");
    } else {
      require(outputExists, "removal made no output");
      require(bytes.size() == 28 + std::size_t{info.fmtSize()} + 2 * std::size_t(info.sampleCount),
              "output length is not 28 + fmtSize + 2 * sampleCount");
      require(bytes == expectedOutput, "output is not the header copy and the repaired samples");
    }
  }
  require(counts[0] == counts[1], "detection and removal counted differently");
  // The wide passes cost some ten times the spike passes on a small file
  // under the sanitizers, and a thousand times on one that straddles a block
  // end: half of the small ones (bit 3) and, of those that straddle, only
  // those with every control bit set go through them, so that the spike
  // passes keep some pace (the wide pass's own tests cover its block ends).
  if (accepted && (straddle ? control == 0xFF : (control & 8) != 0)) {
    // The whole data as the file holds it, both copies and the zeros between.
    std::vector<std::int16_t> data(static_cast<std::size_t>(info.sampleCount));
    for (std::size_t i = 0; i < data.size(); ++i) {
      const std::uint8_t* p = file.data() + info.dataOffset + 2 * i;
      data[i] = static_cast<std::int16_t>(p[0] | p[1] << 8);
    }
    // The header parts with the sizes of a whole output, as the spike pass's.
    const std::vector<std::uint8_t> header(expectedOutput.begin(),
                                           expectedOutput.begin() + 28 + static_cast<std::ptrdiff_t>(info.fmtBody.size()));
    checkWidePasses(data, sensitivity, header, freeDescriptor);
  }
  ::unlink(outputPath.c_str());
  ::unlink(inputPath.c_str());
  return 0;
}
