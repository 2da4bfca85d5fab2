#include "gradient.h"

namespace {

uint8_t Channel(int From, int To, int i, int Length) {
  return static_cast<uint8_t>((From + i * (To - From) / Length) & 0xFF);
}

}  // namespace

std::vector<TGradientRun> GradientRuns(TRgb From, TRgb To, int Length) {
  std::vector<TGradientRun> Runs;
  for (int i = 0; i < Length; ++i) {
    const TRgb c{Channel(From.R, To.R, i, Length), Channel(From.G, To.G, i, Length), Channel(From.B, To.B, i, Length)};
    if (!Runs.empty() && Runs.back().Colour == c)
      ++Runs.back().Length;
    else
      Runs.push_back(TGradientRun{i, 1, c});
  }
  return Runs;
}
