/*
 * Checks the two rules on file names, both of which work from the last dot in the whole path:
 * whether a name counts as a wave file, and which output name is made from an input name.
 */
#include <gtest/gtest.h>

#include "wave/output_file.h"
#include "wave/wave_reader.h"

namespace vantelo {
namespace {

TEST(WaveFileName, LooksAtTheFourCharactersFromTheLastDot) {
  struct Case {
    const char* path;
    bool expected;
  };
  constexpr Case cases[] = {
      {"/music/take1.wav", true},
      {"/music/TAKE1.WAV", true},
      {"/music/Take1.WaV", true},
      {"/music/take1.wave", true},   // only four characters count
      {"/music/clip.wav1", true},
      {"/music/take1.wa", false},
      {"/music/clip.wav.bak", false},
      {"/music/take1", false},       // no dot at all
      {"", false},
      {"/music.wav/take1", true},    // the last dot lies in a folder name
      {"/music/take1.mp3", false},
      {"/music/.wav", true},
      {"/music/take.w", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(isWaveFileName(c.path), c.expected);
  }
}

TEST(DerivedOutputPath, ReplacesEverythingFromTheLastDot) {
  struct Case {
    const char* input;
    const char* output;
  };
  // Only the last dot counts, so "live.2.wav" keeps its ".2" and the dot in the folder "a.b" is
  // left alone. The new ending is lower case even for "TAKE.WAV".
  constexpr Case cases[] = {
      {"/music/take1.wav", "/music/take1_won.wav"},
      {"/x.wav", "/x_won.wav"},
      {"/music/TAKE.WAV", "/music/TAKE_won.wav"},
      {"/a.b/live.2.wav", "/a.b/live.2_won.wav"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(derivedOutputPath(c.input), c.output);
  }
}

}  // namespace
}  // namespace vantelo
