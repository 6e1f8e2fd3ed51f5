#include "cli/options.h"

namespace vantelo::cli {
namespace {

std::optional<Sensitivity> parseSensitivity(const std::string& value) {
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

}  // namespace

std::string usageText() {
  return "Usage: vantelo-cli detect [-s low|mid|high] [--trace] FILE...\n"
         "       vantelo-cli remove [-s low|mid|high] [-o OUTPUT] [-y | -n] [--trace] FILE...\n"
         "\n"
         "Finds (detect) or removes (remove) click noise in 16-bit PCM stereo WAV files.\n"
         "\n"
         "  -s, --sensitivity LEVEL  low, mid (default) or high\n"
         "  -o, --output OUTPUT      where remove writes (one FILE only); by default the\n"
         "                           input's name with its extension replaced by _won.wav\n"
         "  -y, --yes                overwrite an existing output without asking\n"
         "  -n, --no                 never overwrite an existing output\n"
         "      --trace              print every report of the pass on standard output\n"
         "      --help               show this text\n"
         "      --version            show the version\n"
         "\n"
         "Without -y or -n, an existing output is overwritten only after a yes at the\n"
         "terminal. Prints the click count and the file for each pass that ran to its end.\n"
         "Exit status: 0 all passes ran to their end, 1 otherwise, 2 usage error,\n"
         "130 stopped by Ctrl-C.\n";
}

ParseResult parseOptions(const std::vector<std::string>& args) {
  ParseResult result;
  Options& o = result.options;
  bool haveCommand = false;
  bool saidYes = false;
  bool saidNo = false;
  bool optionsEnded = false;

  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (!optionsEnded && a.size() > 1 && a[0] == '-') {
      if (a == "--") {
        optionsEnded = true;
        continue;
      }
      if (a == "--help" || a == "-h") {
        result.kind = ParseResult::Kind::Help;
        return result;
      }
      if (a == "--version") {
        result.kind = ParseResult::Kind::Version;
        return result;
      }
      // Options that take a value: "-s VALUE", "-sVALUE", "--sensitivity=VALUE".
      auto takeValue = [&](const std::string& shortName, const std::string& longName,
                           std::string& value) -> std::optional<bool> {
        if (a == shortName || a == longName) {
          if (i + 1 >= args.size()) return false;
          value = args[++i];
          return true;
        }
        if (a.rfind(longName + "=", 0) == 0) {
          value = a.substr(longName.size() + 1);
          return true;
        }
        if (a.size() > 2 && a.rfind(shortName, 0) == 0) {
          value = a.substr(2);
          return true;
        }
        return std::nullopt;
      };
      std::string value;
      if (auto got = takeValue("-s", "--sensitivity", value)) {
        if (!*got) return usageError("option -s needs a value: low, mid or high");
        auto s = parseSensitivity(value);
        if (!s) return usageError("bad sensitivity '" + value + "': use low, mid or high");
        o.sensitivity = *s;
        continue;
      }
      if (auto got = takeValue("-o", "--output", value)) {
        if (!*got) return usageError("option -o needs a file name");
        o.output = value;
        continue;
      }
      if (a == "-y" || a == "--yes") {
        saidYes = true;
        continue;
      }
      if (a == "-n" || a == "--no") {
        saidNo = true;
        continue;
      }
      if (a == "--trace") {
        o.trace = true;
        continue;
      }
      return usageError("unknown option '" + a + "'");
    }
    if (!haveCommand) {
      if (a == "detect") {
        o.mode = PassMode::Detect;
      } else if (a == "remove") {
        o.mode = PassMode::Remove;
      } else {
        return usageError("unknown command '" + a + "': use detect or remove");
      }
      haveCommand = true;
      continue;
    }
    o.files.push_back(a);
  }

  if (!haveCommand) return usageError("no command given");
  if (o.files.empty()) return usageError("no FILE given");
  if (o.mode == PassMode::Detect && (o.output || saidYes || saidNo)) {
    return usageError("-o, -y and -n belong to remove");
  }
  if (saidYes && saidNo) return usageError("-y and -n exclude each other");
  if (o.output && o.files.size() > 1) return usageError("-o takes one FILE only");
  if (saidYes) o.overwrite = OverwritePolicy::Yes;
  if (saidNo) o.overwrite = OverwritePolicy::No;
  result.kind = ParseResult::Kind::Run;
  return result;
}

}  // namespace vantelo::cli
