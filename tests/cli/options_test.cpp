#include <gtest/gtest.h>

#include "cli/options.h"

namespace vantelo::cli {
namespace {

using Kind = ParseResult::Kind;

TEST(CliOptions, UsageErrors) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"detect"},
      {"remove"},
      {"scan", "a.wav"},
      {"detect", "--frobnicate", "a.wav"},
      {"detect", "-s", "medium", "a.wav"},
      {"detect", "-s"},
      {"remove", "-o", "out.wav", "a.wav", "b.wav"},
      {"remove", "-y", "-n", "a.wav"},
      {"detect", "-o", "out.wav", "a.wav"},
      {"detect", "-y", "a.wav"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(::testing::PrintToString(args));
    const ParseResult r = parseOptions(args);
    EXPECT_EQ(r.kind, Kind::UsageError);
    EXPECT_FALSE(r.error.empty());
  }
}

TEST(CliOptions, Runs) {
  ParseResult r = parseOptions({"remove", "-s", "high", "-o", "out.wav", "-y", "--trace", "a.wav"});
  ASSERT_EQ(r.kind, Kind::Run);
  EXPECT_EQ(r.options.mode, PassMode::Remove);
  EXPECT_EQ(r.options.sensitivity, Sensitivity::High);
  EXPECT_EQ(r.options.output, "out.wav");
  EXPECT_EQ(r.options.overwrite, OverwritePolicy::Yes);
  EXPECT_TRUE(r.options.trace);
  EXPECT_EQ(r.options.files, std::vector<std::string>{"a.wav"});

  r = parseOptions({"detect", "a.wav", "--sensitivity=low", "--", "-b.wav"});
  ASSERT_EQ(r.kind, Kind::Run);
  EXPECT_EQ(r.options.sensitivity, Sensitivity::Low);
  EXPECT_EQ(r.options.files, (std::vector<std::string>{"a.wav", "-b.wav"}));

  r = parseOptions({"remove", "-n", "a.wav", "b.wav"});
  ASSERT_EQ(r.kind, Kind::Run);
  EXPECT_EQ(r.options.sensitivity, Sensitivity::Mid);
  EXPECT_EQ(r.options.overwrite, OverwritePolicy::No);
  EXPECT_FALSE(r.options.output.has_value());

  EXPECT_EQ(parseOptions({"--help"}).kind, Kind::Help);
  EXPECT_EQ(parseOptions({"detect", "--version"}).kind, Kind::Version);
}

}  // namespace
}  // namespace vantelo::cli
