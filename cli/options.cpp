/*
 * Turns the command line into a ParseResult in two stages. parseOptions lets getopt_long take the
 * options one by one and returns at once on help, version or a bad option; then it reads the
 * command and the files, which must be known before conflicts can judge the combination. The yes
 * and no options stay in local flags until that check has passed, because the overwrite policy can
 * hold only one of them. The scan runs on getopt's global variables, so two parses must not run at
 * the same time.
 */
#include "cli/options.h"

#include <getopt.h>

#include <algorithm>

namespace vantelo::cli {
namespace {

// Long options without a short form.
enum : int { kTrace = 256, kJson, kClicks, kLabels, kAnyLayout, kVersion, kMode, kDifference, kSkipDone, kNoSync };

// The last field is what getopt_long returns: a letter leads to the same case as the short option,
// and values from 256 up cannot be mistaken for a character. Unique abbreviations are accepted
// too, so --diff stands for --difference, while --s fits both --sensitivity and --skip-done and is
// refused. A new name can therefore break an abbreviation that worked before. The row of zeros
// ends the table.
constexpr option kLongOptions[] = {
    {"sensitivity", required_argument, nullptr, 's'},
    {"output", required_argument, nullptr, 'o'},
    {"yes", no_argument, nullptr, 'y'},
    {"force", no_argument, nullptr, 'f'},
    {"no", no_argument, nullptr, 'n'},
    {"quiet", no_argument, nullptr, 'q'},
    {"help", no_argument, nullptr, 'h'},
    {"trace", no_argument, nullptr, kTrace},
    {"json", no_argument, nullptr, kJson},
    {"clicks", required_argument, nullptr, kClicks},
    {"labels", required_argument, nullptr, kLabels},
    {"any-layout", no_argument, nullptr, kAnyLayout},
    {"skip-done", no_argument, nullptr, kSkipDone},
    {"no-sync", no_argument, nullptr, kNoSync},
    {"version", no_argument, nullptr, kVersion},
    {"mode", required_argument, nullptr, kMode},
    {"difference", required_argument, nullptr, kDifference},
    {nullptr, 0, nullptr, 0},
};
// The leading ":" tells a missing value from an unknown option.
constexpr const char* kShortOptions = ":s:o:yfnqh";

// Maps only A to Z, so the result does not depend on the locale: HIGH becomes high, and the bytes
// of any other character pass unchanged.
std::string lowerCase(std::string value) {
  std::transform(value.begin(), value.end(), value.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return value;
}

// Whole words only: "Mid" is taken, while "med" or an empty value gives nullopt, which the caller
// turns into a usage error.
std::optional<Sensitivity> parseSensitivity(const std::string& word) {
  const std::string value = lowerCase(word);
  if (value == "low") return Sensitivity::Low;
  if (value == "mid") return Sensitivity::Mid;
  if (value == "high") return Sensitivity::High;
  return std::nullopt;
}

std::optional<RepairMode> parseRepair(const std::string& word) {
  const std::string value = lowerCase(word);
  if (value == "spike") return RepairMode::Spike;
  if (value == "wide") return RepairMode::Wide;
  return std::nullopt;
}

// Starts from a fresh ParseResult, so nothing that was parsed before the error reaches the caller.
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
  // For --clicks=a.txt this keeps --clicks. Without an equals sign find returns npos, and substr
  // then takes the whole word.
  if (w.rfind("--", 0) == 0) return w.substr(0, w.find('='));
  if (shortName > 0 && shortName < 256) return std::string("-") + static_cast<char>(shortName);
  return w;
}

// The rules between options and files, once all are read. Empty when they hold.
std::string conflicts(const Options& o, bool saidYes, bool saidNo) {
  // The first broken rule is the one reported, so the order below decides which message a user
  // with several mistakes sees.
  const bool removing = o.mode == PassMode::Remove;
  if (!removing && (o.output || saidYes || saidNo)) return "-o, -y and -n belong to remove";
  // A detection writes nothing; the difference is what a removal takes out.
  if (!removing && o.difference) return "--difference belongs to remove";
  // An optional that was never set compares unequal to the name, so this rule is silent when
  // --difference was not given.
  if (o.difference == kStandardStream) return "--difference writes a file, not standard output (-)";
  if (o.difference && o.files.size() > 1) return "--difference takes one FILE only";
  if (!removing && o.skipDone) return "--skip-done belongs to remove";
  if (!removing && !o.sync) return "--no-sync belongs to remove";
  // The two flags are passed in separately for this test; once they are folded into one policy,
  // the contradiction could no longer be seen.
  if (saidYes && saidNo) return "-y and -n exclude each other";
  // One output name cannot serve several inputs, as each pass would write to the same file. The
  // limits on --difference, --clicks and --labels have the same ground.
  if (o.output && o.files.size() > 1) return "-o takes one FILE only";
  if ((o.clicks || o.labels) && o.files.size() > 1) return "--clicks and --labels take one FILE only";
  const auto stdinCount = std::count(o.files.begin(), o.files.end(), kStandardStream);
  if (stdinCount > 1) return "standard input (-) can be read only once";
  // The default output name is made from the input's name and folder, and standard input has
  // neither.
  if (stdinCount == 1 && removing && !o.output) return "remove reads standard input (-) only with -o OUTPUT";
  return standardOutputConflict(o);
}

}  // namespace

std::string standardOutputConflict(const Options& o) {
  // Each entry is one use of standard output, and two or more would mix in one stream. So --json
  // with --labels - counts two and is refused, while --json with --labels=a.txt counts one and
  // passes. A new option that writes there needs an entry here.
  const bool toStdout[] = {o.trace, o.json, o.clicks == kStandardStream, o.labels == kStandardStream,
                           o.output == kStandardStream};
  if (std::count(std::begin(toStdout), std::end(toStdout), true) > 1) {
    return "only one of --trace, --json, --clicks -, --labels - and -o - can use standard output";
  }
  return "";
}

// Nothing ties this text to the option table, the defaults or the exit codes, so a change to any
// of them has to be repeated here by hand. The adjacent literals join into one string, and each
// line needs its own line end.
std::string usageText() {
  return "Usage: vantelo-cli detect [OPTION]... FILE...\n"
         "       vantelo-cli remove [OPTION]... [-o OUTPUT] [-y | -n] FILE...\n"
         "\n"
         "Finds (detect) or removes (remove) click noise in 16-bit PCM stereo WAV files.\n"
         "A FILE of - reads a wave file from standard input.\n"
         "\n"
         "      --mode=MODE          spike (default): the one-sample ticks of dust and\n"
         "                           digital errors, exact and fast, and nothing else\n"
         "                           changed; wide: also the clicks, pops and crackle of\n"
         "                           a worn or scratched record, up to a few hundred\n"
         "                           samples wide, rebuilt from the music around them\n"
         "  -s, --sensitivity=LEVEL  low, mid (default) or high\n"
         "  -o, --output=OUTPUT      where remove writes (one FILE only); by default the\n"
         "                           input's name with its extension replaced by _won.wav,\n"
         "                           in the input's folder\n"
         "  -y, --yes                overwrite an existing output without asking\n"
         "  -f, --force              the same as -y\n"
         "  -n, --no                 never overwrite an existing output\n"
         "      --skip-done          skip a FILE whose output is already its complete\n"
         "                           repair; any other output is overwritten or kept\n"
         "                           as -y, -n or the answer says\n"
         "      --no-sync            do not wait for each output to reach the disk before\n"
         "                           it takes its name (faster; a power cut may leave it\n"
         "                           empty or partial)\n"
         "      --any-layout         accept any RIFF chunks before the data chunk\n"
         "      --clicks=FILE        list every click found, tab-separated (- for\n"
         "                           standard output; one FILE only)\n"
         "      --labels=FILE        write the clicks as a label track for audio editors\n"
         "                           (one FILE only; in the wide mode, each repaired\n"
         "                           stretch as a span)\n"
         "      --difference=FILE    remove: also write the input minus the output as a\n"
         "                           wave file, to listen to what was taken out (one FILE\n"
         "                           only; asked about like OUTPUT)\n"
         "      --json               print one JSON object per file instead of the count\n"
         "  -q, --quiet              no progress bar, no end message per file and no\n"
         "                           summary\n"
         "      --trace              print every report of the pass on standard output\n"
         "  -h, --help               show this text\n"
         "      --version            show the version\n"
         "\n"
         "Without -y or -n, an existing output is overwritten only after a yes at the\n"
         "terminal; with either, the question is not shown. Prints the click count and\n"
         "the file for each pass that ran to its end (stopped or skipped in place of the\n"
         "count for a stopped or skipped file); in the wide mode the count is of repaired\n"
         "stretches, one per channel. A call with more than one FILE ends with a summary\n"
         "line on standard error.\n"
         "Exit status: 0 all passes ran to their end (or were skipped), 1 otherwise,\n"
         "2 usage error, 75 a file was busy (another process's pass held it) and no\n"
         "other failed, 128+N stopped by signal N (130 Ctrl-C, 143 SIGTERM, 129 SIGHUP),\n"
         "141 standard output closed.\n"
         "For benchmarks, VANTELO_KERNEL=avx512|avx2|vector128|portable forces a scanning kernel.\n";
}

std::string usageHint() { return "Try 'vantelo-cli --help' for more information."; }

// The trace and the JSON lines do not count as data: they are the program's own reports, whereas
// these three put the contents of a requested file on the stream.
bool standardOutputCarriesData(const Options& options) {
  return options.clicks == kStandardStream || options.labels == kStandardStream ||
         options.output == kStandardStream;
}

ParseResult parseOptions(const std::vector<std::string>& args) {
  // getopt_long works on a C argument vector, which it reorders.
  std::vector<std::string> words{"vantelo-cli"};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers are taken only once the list of words is complete, because adding a word later
  // could move the strings and leave argv dangling. The closing null pointer is what C expects and
  // is not counted in argc.
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(words.size());

  ParseResult result;
  Options& o = result.options;
  bool saidYes = false;
  bool saidNo = false;
  // Zero, rather than the usual 1, also makes getopt drop its hidden position inside a word, so a
  // second call of parseOptions does not resume where an earlier one returned.
  optind = 0;  // starts the scan afresh
  opterr = 0;  // errors are ours to word
  for (;;) {
    // Words that are not options are moved behind the options, so "detect a.wav --json" reads like
    // "detect --json a.wav", unless POSIXLY_CORRECT is set. A lone - counts as such a word and so
    // reaches the files, and after -- even a name that starts with a dash does.
    const int c = getopt_long(argc, argv.data(), kShortOptions, kLongOptions, nullptr);
    if (c == -1) break;
    switch (c) {
      // A repeated option overwrites the earlier value, so -s low -s high ends as high, but a bad
      // value is refused even if a good one follows.
      case 's': {
        const auto s = parseSensitivity(optarg);
        if (!s) return usageError("bad sensitivity '" + std::string(optarg) + "': use low, mid or high");
        o.sensitivity = *s;
        break;
      }
      case 'o': o.output = optarg; break;
      case 'y':
      case 'f': saidYes = true; break;
      case 'n': saidNo = true; break;
      case 'q': o.quiet = true; break;
      case kTrace: o.trace = true; break;
      case kJson: o.json = true; break;
      case kClicks: o.clicks = optarg; break;
      case kLabels: o.labels = optarg; break;
      case kAnyLayout: o.anyLayout = true; break;
      case kMode: {
        const auto r = parseRepair(optarg);
        if (!r) return usageError("bad mode '" + std::string(optarg) + "': use spike or wide");
        o.repair = *r;
        break;
      }
      case kDifference: o.difference = optarg; break;
      case kSkipDone: o.skipDone = true; break;
      case kNoSync: o.sync = false; break;
      // Returning here leaves the rest unread: a missing command or a bad option after --help is
      // not reported, while a bad option before it is.
      case 'h': result.kind = ParseResult::Kind::Help; return result;
      case kVersion: result.kind = ParseResult::Kind::Version; return result;
      // Reached only when the line ends after the option. In "-o --json" the next word is taken as
      // the value, whatever it looks like.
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

  // optind now stands at the first word that is not an option. That word has to be the command, so
  // "a.wav detect" is refused with a.wav as an unknown command.
  if (optind >= argc) return usageError("no command given: use detect or remove");
  const std::string command = argv[optind++];
  if (command == "detect") {
    o.mode = PassMode::Detect;
  } else if (command == "remove") {
    o.mode = PassMode::Remove;
  } else {
    return usageError("unknown command '" + command + "': use detect or remove");
  }
  // The range ends at argc and not at argv.end(), which would take in the null pointer as a file
  // name.
  o.files.assign(argv.begin() + optind, argv.begin() + argc);
  if (o.files.empty()) return usageError("no FILE given");
  if (const std::string conflict = conflicts(o, saidYes, saidNo); !conflict.empty()) return usageError(conflict);
  // At most one of the flags is set after the check above, so the order of these two lines does
  // not matter. With neither, the policy keeps its default.
  if (saidYes) o.overwrite = OverwritePolicy::Yes;
  if (saidNo) o.overwrite = OverwritePolicy::No;
  result.kind = ParseResult::Kind::Run;
  return result;
}

}  // namespace vantelo::cli
