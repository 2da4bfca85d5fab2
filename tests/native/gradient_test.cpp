/*
 * Checks that GradientRuns cuts a strip of pixels into runs of one colour that follow each other
 * without a gap. Each channel is stepped in integers and truncated toward zero, so the last pixel
 * stops just short of the end colour, and neighbours that truncate to the same colour share a run.
 */
#include <gtest/gtest.h>

#include "ui/gradient.h"

TEST(Gradient, StartsAtFromAndStopsShortOfTo) {
  const TRgb Face{212, 208, 200};
  const TRgb White{255, 255, 255};
  const auto Runs = GradientRuns(Face, White, 100);
  ASSERT_FALSE(Runs.empty());
  EXPECT_EQ(Runs.front().Start, 0);
  EXPECT_EQ(Runs.front().Colour, Face);
  // Pixel 99 of 100: 212 + 99 * 43 / 100 = 254 (truncated).
  EXPECT_EQ(Runs.back().Colour, (TRgb{254, 254, 254}));
  // Covered is where the next run has to start, so a gap or an overlap fails at the run that
  // causes it.
  int Covered = 0;
  for (const auto& Run : Runs) {
    EXPECT_EQ(Run.Start, Covered);
    Covered += Run.Length;
  }
  EXPECT_EQ(Covered, 100);
}

TEST(Gradient, EqualNeighboursFormOneRun) {
  // 0 to 1 over 10 pixels: nine pixels of 0, then one of 0 + 9 / 10 = 0 as well.
  const auto Runs = GradientRuns(TRgb{0, 0, 0}, TRgb{1, 1, 1}, 10);
  ASSERT_EQ(Runs.size(), 1u);
  EXPECT_EQ(Runs[0].Length, 10);
}

TEST(Gradient, FallingChannelsTruncateTowardZero) {
  // 255 down to 0 over 2 pixels: 255, then 255 + 1 * (-255) / 2 = 255 - 127 = 128.
  const auto Runs = GradientRuns(TRgb{255, 0, 0}, TRgb{0, 0, 0}, 2);
  ASSERT_EQ(Runs.size(), 2u);
  EXPECT_EQ(Runs[1].Colour.R, 128);
}

TEST(Gradient, NothingForAnEmptyLength) { EXPECT_TRUE(GradientRuns(TRgb{1, 2, 3}, TRgb{4, 5, 6}, 0).empty()); }
