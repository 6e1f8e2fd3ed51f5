#include "cli/options.h"

#include <getopt.h>

#include <algorithm>

namespace vantelo::cli {
namespace {

// Long options without a short form.
enum : int { kTrace = 256, kJson, kClicks, kLabels, kAnyLayout, kNoSync, kVersion };

constexpr option kLongOptions[] = {
    {"sensitivity", required_argument, nullptr, 's'},
    {"output", required_argument, nullptr, 'o'},
    {"yes", no_argument, nullptr, 'y'},
    {"no", no_argument, nullptr, 'n'},
    {"quiet", no_argument, nullptr, 'q'},
    {"help", no_argument, nullptr, 'h'},
    {"trace", no_argument, nullptr, kTrace},
    {"json", no_argument, nullptr, kJson},
    {"clicks", required_argument, nullptr, kClicks},
    {"labels", required_argument, nullptr, kLabels},
    {"any-layout", no_argument, nullptr, kAnyLayout},
    {"no-sync", no_argument, nullptr, kNoSync},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};
// The leading ":" tells a missing value from an unknown option.
constexpr const char* kShortOptions = ":s:o:ynqh";

std::optional<Sensitivity> parseSensitivity(std::string value) {
  std::transform(value.begin(), value.end(), value.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  if (value == "low") return Sensitivity::Low;
  if (value == "mid") return Sensitivity::Mid;
  if (value == "high") return Sensitivity::High;
  return std::nullopt;
}

ParseResult usageError(std::string message) {
  ParseResult r;
  r.kind = ParseResult::Kind::UsageError;
  r.error = std::move(message);
  return r;
}

// The option as the user wrote it, for an error about it: the long name
// (without a value), or the one letter of a short option.
std::string optionText(int shortName, const char* word) {
  const std::string w = word;
  if (w.rfind("--", 0) == 0) return w.substr(0, w.find('='));
  if (shortName > 0 && shortName < 256) return std::string("-") + static_cast<char>(shortName);
  return w;
}

// The rules between options and files, once all are read. Empty when they hold.
std::string conflicts(const Options& o, bool saidYes, bool saidNo) {
  const bool removing = o.mode == PassMode::Remove;
  if (!removing && (o.output || saidYes || saidNo)) return "-o, -y and -n belong to remove";
  if (!removing && !o.sync) return "--no-sync belongs to remove";
  if (saidYes && saidNo) return "-y and -n exclude each other";
  if (o.output && o.files.size() > 1) return "-o takes one FILE only";
  if ((o.clicks || o.labels) && o.files.size() > 1) return "--clicks and --labels take one FILE only";
  const auto stdinCount = std::count(o.files.begin(), o.files.end(), kStandardStream);
  if (stdinCount > 1) return "standard input (-) can be read only once";
  if (stdinCount == 1 && removing && !o.output) return "remove reads standard input (-) only with -o OUTPUT";
  const bool toStdout[] = {o.trace, o.json, o.clicks == kStandardStream, o.labels == kStandardStream,
                           o.output == kStandardStream};
  if (std::count(std::begin(toStdout), std::end(toStdout), true) > 1) {
    return "only one of --trace, --json, --clicks -, --labels - and -o - can use standard output";
  }
  return "";
}

}  // namespace

std::string usageText() {
  return "Usage: vantelo-cli detect [OPTION]... FILE...\n"
         "       vantelo-cli remove [OPTION]... [-o OUTPUT] [-y | -n] FILE...\n"
         "\n"
         "Finds (detect) or removes (remove) click noise in 16-bit PCM stereo WAV files.\n"
         "A FILE of - reads a wave file from standard input.\n"
         "\n"
         "  -s, --sensitivity=LEVEL  low, mid (default) or high\n"
         "  -o, --output=OUTPUT      where remove writes (one FILE only); by default the\n"
         "                           input's name with its extension replaced by _won.wav,\n"
         "                           in the input's folder\n"
         "  -y, --yes                overwrite an existing output without asking\n"
         "  -n, --no                 never overwrite an existing output\n"
         "      --no-sync            do not wait for each output to reach the disk before\n"
         "                           it takes its name (faster; a power cut may leave it\n"
         "                           empty or partial)\n"
         "      --any-layout         accept any RIFF chunks before the data chunk\n"
         "      --clicks=FILE        list every click found, tab-separated (- for\n"
         "                           standard output; one FILE only)\n"
         "      --labels=FILE        write the clicks as a label track for audio editors\n"
         "                           (one FILE only)\n"
         "      --json               print one JSON object per file instead of the count\n"
         "  -q, --quiet              no progress bar and no end message per file\n"
         "      --trace              print every report of the pass on standard output\n"
         "  -h, --help               show this text\n"
         "      --version            show the version\n"
         "\n"
         "Without -y or -n, an existing output is overwritten only after a yes at the\n"
         "terminal. Prints the click count and the file for each pass that ran to its end.\n"
         "Exit status: 0 all passes ran to their end, 1 otherwise, 2 usage error,\n"
         "128+N stopped by signal N (130 Ctrl-C, 143 SIGTERM, 129 SIGHUP), 141 standard\n"
         "output closed.\n"
         "For benchmarks, VANTELO_KERNEL=avx512|avx2|vector128|portable forces a scanning kernel.\n";
}

std::string usageHint() { return "Try 'vantelo-cli --help' for more information."; }

bool standardOutputCarriesData(const Options& options) {
  return options.clicks == kStandardStream || options.labels == kStandardStream ||
         options.output == kStandardStream;
}

ParseResult parseOptions(const std::vector<std::string>& args) {
  // getopt_long works on a C argument vector, which it reorders.
  std::vector<std::string> words{"vantelo-cli"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(words.size());

  ParseResult result;
  Options& o = result.options;
  bool saidYes = false;
  bool saidNo = false;
  optind = 0;  // starts the scan afresh
  opterr = 0;  // errors are ours to word
  for (;;) {
    const int c = getopt_long(argc, argv.data(), kShortOptions, kLongOptions, nullptr);
    if (c == -1) break;
    switch (c) {
      case 's': {
        const auto s = parseSensitivity(optarg);
        if (!s) return usageError("bad sensitivity '" + std::string(optarg) + "': use low, mid or high");
        o.sensitivity = *s;
        break;
      }
      case 'o': o.output = optarg; break;
      case 'y': saidYes = true; break;
      case 'n': saidNo = true; break;
      case 'q': o.quiet = true; break;
      case kTrace: o.trace = true; break;
      case kJson: o.json = true; break;
      case kClicks: o.clicks = optarg; break;
      case kLabels: o.labels = optarg; break;
      case kAnyLayout: o.anyLayout = true; break;
      case kNoSync: o.sync = false; break;
      case 'h': result.kind = ParseResult::Kind::Help; return result;
      case kVersion: result.kind = ParseResult::Kind::Version; return result;
      case ':': return usageError("option '" + optionText(optopt, argv[optind - 1]) + "' needs a value");
      default: {
        // getopt has stepped past the word it stopped at. A known long
        // option lands here only when given a value it does not take.
        const char* word = argv[optind - 1];
        if (optopt != 0 && std::string(word).rfind("--", 0) == 0) {
          return usageError("option '" + optionText(optopt, word) + "' takes no value");
        }
        return usageError("unknown option '" + optionText(optopt, word) + "'");
      }
    }
  }

  if (optind >= argc) return usageError("no command given: use detect or remove");
  const std::string command = argv[optind++];
  if (command == "detect") {
    o.mode = PassMode::Detect;
  } else if (command == "remove") {
    o.mode = PassMode::Remove;
  } else {
    return usageError("unknown command '" + command + "': use detect or remove");
  }
  o.files.assign(argv.begin() + optind, argv.begin() + argc);
  if (o.files.empty()) return usageError("no FILE given");
  if (const std::string conflict = conflicts(o, saidYes, saidNo); !conflict.empty()) return usageError(conflict);
  if (saidYes) o.overwrite = OverwritePolicy::Yes;
  if (saidNo) o.overwrite = OverwritePolicy::No;
  result.kind = ParseResult::Kind::Run;
  return result;
}

}  // namespace vantelo::cli
