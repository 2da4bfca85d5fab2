// The colours of a linear gradient, worked out apart from GDI so they can be checked anywhere.
#pragma once

#include <cstdint>
#include <vector>

struct TRgb {
  uint8_t R, G, B;
  bool operator==(const TRgb& o) const { return R == o.R && G == o.G && B == o.B; }
};

// One stretch of equal colour along the gradient.
struct TGradientRun {
  int Start;
  int Length;
  TRgb Colour;
};

// Pixel i of Length gets From + i * (To - From) / Length per channel, truncated toward zero;
// neighbours of equal colour are merged into one run.
std::vector<TGradientRun> GradientRuns(TRgb From, TRgb To, int Length);
