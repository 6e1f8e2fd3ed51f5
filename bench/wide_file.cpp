// Runs the wide repair over one 16-bit stereo wave file, for the quality and
// speed benchmarks: writes the input's header copy and the repaired samples,
// and prints the number of regions and the seconds spent to stderr.
// Usage: vantelo-wide-file [-s low|mid|high] [--set NAME=VALUE]... -o OUTPUT INPUT
// --set changes one of the sensitivity's settings (engine/wide_settings.h),
// for tuning.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/wide_repair.h"
#include "engine/wide_settings.h"
#include "platform/file.h"
#include "wave/wave_reader.h"

namespace {

using namespace vantelo;

// Handed to readWaveInfo, whose messages go to stderr. A box that asks a question gets No at once,
// so a benchmark run never waits for a user.
class StderrMessenger final : public Messenger {
public:
  Answer messageBox(const std::string& text, Buttons) override {
    std::fprintf(stderr, "%s\n", text.c_str());
    return Answer::No;
  }
};

struct Options {
  Sensitivity sensitivity = Sensitivity::Mid;
  // Kept as raw NAME=VALUE text in command-line order and applied only once the sensitivity's
  // settings exist, so --set may come before or after -s.
  std::vector<std::string> changes;
  std::string output;
  std::string input;
};

// Each option takes the next argument as its value, and a repeated -s or -o overrides the earlier
// one. An argument that matches no option becomes the input; a second such argument is refused.
bool parse(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "-s" && i + 1 < argc) {
      const std::string v = argv[++i];
      if (v == "low") o.sensitivity = Sensitivity::Low;
      else if (v == "mid") o.sensitivity = Sensitivity::Mid;
      else if (v == "high") o.sensitivity = Sensitivity::High;
      else return false;
    } else if (a == "--set" && i + 1 < argc) {
      o.changes.emplace_back(argv[++i]);
    } else if (a == "-o" && i + 1 < argc) {
      o.output = argv[++i];
    } else if (o.input.empty()) {
      o.input = a;
    } else {
      return false;
    }
  }
  return !o.output.empty() && !o.input.empty();
}

// Applies NAME=VALUE to the settings; false for an unknown name.
bool change(WideSettings& s, const std::string& assignment) {
  const auto eq = assignment.find('=');
  // Splits at the first equals sign: "mergeGap=12" gives the name "mergeGap" and the value 12.
  if (eq == std::string::npos) return false;
  const std::string name = assignment.substr(0, eq);
  const double v = std::strtod(assignment.c_str() + eq + 1, nullptr);
  // Exactly one of the three pointers is set in each row, and which one it is tells the type of
  // the setting.
  struct Field {
    const char* name;
    double* d;
    float* f;
    int* i;
  };
  // The pointers lead into the caller's settings, so the table is built anew on each call and a
  // write through it changes s itself.
  const Field fields[] = {{"flagMultiple", nullptr, &s.flagMultiple, nullptr},
                          {"matchedMultiple", nullptr, &s.matchedMultiple, nullptr},
                          {"matchedSingle", &s.matchedSingle, nullptr, nullptr},
                          {"mergeGap", nullptr, nullptr, &s.mergeGap},
                          {"maxWidth", nullptr, nullptr, &s.maxWidth},
                          {"baseGain", &s.baseGain, nullptr, nullptr},
                          {"gainPerSample", &s.gainPerSample, nullptr, nullptr},
                          {"minExplained", &s.minExplained, nullptr, nullptr},
                          {"minChangeOverError", &s.minChangeOverError, nullptr, nullptr},
                          {"crossBaseGain", &s.crossBaseGain, nullptr, nullptr},
                          {"crossGainPerSample", &s.crossGainPerSample, nullptr, nullptr},
                          {"levelDecileWeight", &s.levelDecileWeight, nullptr, nullptr},
                          {"orderPerSample", nullptr, nullptr, &s.orderPerSample},
                          {"tailGain", &s.tailGain, nullptr, nullptr},
                          {"extentPerSample", &s.extentPerSample, nullptr, nullptr},
                          {"crossTailGain", &s.crossTailGain, nullptr, nullptr},
                          {"ringGain", &s.ringGain, nullptr, nullptr},
                          {"pulseGain", &s.pulseGain, nullptr, nullptr}};
  for (const Field& f : fields) {
    if (name != f.name) continue;
    if (f.d != nullptr) *f.d = v;
    if (f.f != nullptr) *f.f = static_cast<float>(v);
    // The cast drops the fraction: 12.7 becomes 12.
    if (f.i != nullptr) *f.i = static_cast<int>(v);
    return true;
  }
  return false;
}

// With an item size of 1, fwrite returns the number of bytes taken, so a partial write shows as
// false and an empty piece counts as written.
bool writeAll(std::FILE* f, const void* data, std::size_t bytes) {
  return std::fwrite(data, 1, bytes, f) == bytes;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, o)) {
    std::fprintf(stderr, "usage: %s [-s low|mid|high] [--set NAME=VALUE]... -o OUTPUT INPUT\n", argv[0]);
    return 2;
  }
  StderrMessenger messenger;
  WaveInfo info;
  if (!readWaveInfo(o.input, info, messenger)) return 1;
  std::FILE* in = std::fopen(o.input.c_str(), "rb");
  std::FILE* out = std::fopen(o.output.c_str(), "wb");
  // The seek is tried only when both files are open, and leaves the input at its first sample.
  if (in == nullptr || out == nullptr || std::fseek(in, info.dataOffset, SEEK_SET) != 0) {
    std::perror("open");
    return 1;
  }
  // The three pieces go out unchanged and in file order. After a failure the rest is skipped, and
  // ok keeps the sample loop from starting.
  bool ok = writeAll(out, info.headerBytes.data(), info.headerBytes.size()) &&
            writeAll(out, info.fmtBody.data(), info.fmtBody.size()) &&
            writeAll(out, info.dataHeader.data(), info.dataHeader.size());

  // The time covers the settings, the reading, the repair and the writing of samples, but not the
  // header or the closing of the files.
  const auto t0 = std::chrono::steady_clock::now();
  // The sensitivity gives the base values and the changes go on top, so the last change to a name
  // wins.
  WideSettings settings = wideSettingsFor(o.sensitivity);
  for (const std::string& c : o.changes) {
    if (!change(settings, c)) {
      std::fprintf(stderr, "unknown setting %s\n", c.c_str());
      return 2;
    }
  }
  WideRepairer repairer(settings);
  std::vector<std::int16_t> block(65536);
  std::vector<WideRegion> regions;
  std::size_t regionCount = 0;
  // Takes from the repairer exactly as many samples as were just written. Clearing the regions
  // after counting keeps them from being counted again in the next round.
  auto drain = [&] {
    const auto ready = repairer.ready();
    ok = ok && writeAll(out, ready.data(), ready.size() * sizeof(std::int16_t));
    repairer.take(ready.size());
    repairer.takeRegions(regions);
    regionCount += regions.size();
    regions.clear();
  };
  // Counts single 16-bit samples, not stereo frames. With 150000 samples the blocks are 65536,
  // 65536 and 18928. A failed write ends the loop early.
  for (std::int64_t left = info.sampleCount; left > 0 && ok;) {
    const auto n = static_cast<std::size_t>(std::min<std::int64_t>(left, static_cast<std::int64_t>(block.size())));
    if (std::fread(block.data(), sizeof(std::int16_t), n, in) != n) {
      std::fprintf(stderr, "%s: short read\n", o.input.c_str());
      return 1;
    }
    repairer.push(std::span<const std::int16_t>(block.data(), n));
    drain();
    left -= static_cast<std::int64_t>(n);
  }
  // Samples and regions that become ready only at the end need this second drain to be written and
  // counted.
  repairer.finish();
  drain();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::fclose(in);
  // Closing flushes what stdio still buffers, so a full disk may show only here. It comes first in
  // the test so that the output is closed even after an earlier failure.
  if (std::fclose(out) != 0 || !ok) {
    std::fprintf(stderr, "%s: write failed\n", o.output.c_str());
    return 1;
  }
  std::fprintf(stderr, "regions %zu\nseconds %.3f\n", regionCount, seconds);
  return 0;
}
