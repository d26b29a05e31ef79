// The final layer's check before it is written: every value must survive the writer's rounding
// to single precision, wherever in its array it lies.
#include "post/processing/general_post.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <limits>
#include <vector>

#include "core/progress/exception.h"
#include "results/results_records.h"

namespace {

using namespace kv::post;

// A finite layer must pass; after that each case spoils one element and expects a throw, so a
// check that misses one of these places fails under that case's name.
TEST(FinalLayerStorable, RefusesAValueThatDoesNotFitSinglePrecisionInAnyArrayAtAnyPlace) {
  constexpr std::size_t kNodes = 300000, kVectors = 2 * kNodes, kBlocks = 1000;
  const auto finiteLayer = [] {
    GeneralFinalLayer layer;
    layer.U.assign(kNodes, 1.5);
    layer.X.assign(kNodes, -2.0);
    layer.Q.assign(kBlocks, 3.0);
    layer.V.assign(kVectors, {0.25, -0.5});
    // Both numbers lie within float's normal range, roughly 1.2e-38 to 3.4e38 in magnitude, so
    // rounding costs them digits but leaves them finite and nonzero.
    layer.W.assign(kVectors, {1e30, -1e-30});
    return layer;
  };
  EXPECT_NO_THROW(CheckFinalLayerStorable(finiteLayer()));

  const double tooLarge = 1e39;  // finite as a double, infinite as a float
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    std::function<void(GeneralFinalLayer&)> spoil;
  };
  // The places inside the arrays work out as 150007 in X, 200000 in V and 560000 in W, well away
  // from either end.
  const Case cases[] = {
      {"U, first", [&](GeneralFinalLayer& l) { l.U[0] = tooLarge; }},
      {"U, last", [&](GeneralFinalLayer& l) { l.U[kNodes - 1] = nan; }},
      {"X, inside", [&](GeneralFinalLayer& l) { l.X[kNodes / 2 + 7] = -tooLarge; }},
      {"Q, last", [&](GeneralFinalLayer& l) { l.Q[kBlocks - 1] = std::numeric_limits<double>::infinity(); }},
      {"V, x inside", [&](GeneralFinalLayer& l) { l.V[kVectors / 3].x = tooLarge; }},
      {"V, y last", [&](GeneralFinalLayer& l) { l.V[kVectors - 1].y = nan; }},
      {"W, y inside", [&](GeneralFinalLayer& l) { l.W[kVectors - 40000].y = -tooLarge; }},
  };
  for (const Case& c : cases) {
    // A fresh layer per case keeps an earlier spoiled value from causing this case's throw.
    GeneralFinalLayer layer = finiteLayer();
    c.spoil(layer);
    EXPECT_THROW(CheckFinalLayerStorable(layer), kv::lib::MessageError) << c.what;
  }
}

}  // namespace
