// The optimiser on test functions with known minima: Brent's method in one dimension stays in
// its interval and meets the minimum to its tolerance, the simplex finds the minimum of a
// parabola and of Rosenbrock's valley; points are mirrored into the ranges; failed points and
// the problem limit end a search quietly.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "variation/model/generated_problem.h"
#include "variation/study/optimiser.h"

namespace tvl_test {
namespace {

using namespace tvl;

/// A study as a function: the base point x0, a limit on the evaluations (the maximum number of
/// problems), and every point it was asked for.
class FunctionStudy : public PointEvaluation {
public:
  FunctionStudy(std::function<double(const std::vector<double>&)> f, std::vector<double> x0, int limit = 100000)
      : f_(std::move(f)), x0_(std::move(x0)), limit_(limit) {}
  double EvaluatePoint(const std::vector<double>& x, bool base) override {
    if (base && baseDone_) return baseValue_;
    if (evaluations >= limit_) throw CCancelException();
    ++evaluations;
    const std::vector<double>& at = base ? x0_ : x;
    points.push_back(at);
    const double y = f_(at);
    if (base) baseDone_ = true, baseValue_ = y;
    if (y < best) best = y, bestPoint = at;
    return y;
  }
  int evaluations = 0;
  std::vector<std::vector<double>> points;
  double best = 1e300;
  std::vector<double> bestPoint;

private:
  std::function<double(const std::vector<double>&)> f_;
  std::vector<double> x0_;
  int limit_;
  bool baseDone_ = false;
  double baseValue_ = 0;
};

TEST(Optimiser, MirroringBringsAPointIntoItsRange) {
  struct Case {
    double value, lower, upper, expected;
  };
  const Case cases[] = {{25, 0, 10, 5}, {-3, 0, 10, 3}, {12, 0, 10, 8}, {4, 0, 10, 4}, {10, 0, 10, 10},
                        {-21, 0, 10, 1}, {7, 2, 2, 2}, {1, -1, 0, -1}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(MirrorIntoRange(c.value, c.lower, c.upper), c.expected) << c.value;
  // Far outside: still inside, no endless reflecting.
  const double far = MirrorIntoRange(1e300, 0, 10);
  EXPECT_GE(far, 0);
  EXPECT_LE(far, 10);
  EXPECT_EQ(MirrorIntoRange(std::nan(""), 0, 10), 0);

  // The evaluator mirrors the point it evaluates, not the caller's vector.
  FunctionStudy study([](const std::vector<double>& x) { return x[0]; }, {1, 1});
  COptimiserEvaluator evaluator(study, {0, 0}, {10, 10});
  const std::vector<double> outside{25, -3};
  EXPECT_DOUBLE_EQ(evaluator.EvaluateNow(outside), 5);
  EXPECT_EQ(study.points.back(), (std::vector<double>{5, 3}));
  EXPECT_EQ(outside, (std::vector<double>{25, -3}));
}

TEST(Optimiser, BrentMeetsTheMinimumOfAParabolaWithinItsTolerance) {
  struct Case {
    double minimum, lower, upper, start;
  };
  // Inside, near an end, and beyond the interval (the search ends at the nearer bound).
  const Case cases[] = {{3.7, 0, 10, 1}, {0.2, 0, 10, 9}, {-4, 0, 10, 5}, {1e-3, 0, 2e-3, 0}};
  for (const Case& c : cases) {
    FunctionStudy study([&](const std::vector<double>& x) { return (x[0] - c.minimum) * (x[0] - c.minimum) + 2; }, {c.start});
    RunOptimiser(study, {c.lower}, {c.upper}, [&] { return std::vector<double>{c.start}; }, *std::make_unique<RandomSource>(1));
    const double tol = 0.001 * (c.upper - c.lower);
    const double expected = std::clamp(c.minimum, c.lower, c.upper);
    EXPECT_NEAR(study.bestPoint[0], expected, 3 * tol) << c.minimum;
    // The first point is the base; no point leaves the interval.
    EXPECT_EQ(study.points.front()[0], c.start);
    for (const auto& p : study.points) {
      EXPECT_GE(p[0], c.lower);
      EXPECT_LE(p[0], c.upper);
    }
    EXPECT_LT(study.evaluations, 60) << c.minimum;
  }
}

TEST(Optimiser, TheSimplexFindsTheMinimumOfAParabola) {
  for (std::uint32_t seed : {1u, 7u, 12345u}) {
    FunctionStudy study([](const std::vector<double>& x) { return (x[0] - 1) * (x[0] - 1) + (x[1] + 2) * (x[1] + 2) + 1; }, {3, 3});
    RandomSource random(seed);
    RunOptimiser(study, {-5, -5}, {5, 5}, [] { return std::vector<double>{3, 3}; }, random);
    // The stop: values within 1 % and the simplex within 3 % of the ranges (0.3 here).
    EXPECT_NEAR(study.bestPoint[0], 1, 0.3) << seed;
    EXPECT_NEAR(study.bestPoint[1], -2, 0.3) << seed;
    EXPECT_LT(study.best, 1.05) << seed;
  }
}

TEST(Optimiser, TheSimplexFollowsRosenbrocksValleyToItsMinimum) {
  auto rosenbrock = [](const std::vector<double>& x) {
    return 100 * (x[1] - x[0] * x[0]) * (x[1] - x[0] * x[0]) + (1 - x[0]) * (1 - x[0]);
  };
  for (std::uint32_t seed : {1u, 3u, 99u, 2024u}) {
    FunctionStudy study(rosenbrock, {0, 0});
    RandomSource random(seed);
    RunOptimiser(study, {-2, -2}, {2, 2}, [] { return std::vector<double>{0, 0}; }, random);
    std::printf("seed %u: %d evaluations, best %.4g at %.4f, %.4f\n", seed, study.evaluations, study.best, study.bestPoint[0],
                study.bestPoint[1]);
    EXPECT_LT(study.best, 0.05) << seed;
    EXPECT_NEAR(study.bestPoint[0], 1, 0.25) << seed;
    EXPECT_NEAR(study.bestPoint[1], 1, 0.5) << seed;
  }
}

TEST(Optimiser, TheInitialSimplexMovesEachAxisBetweenFiveAndFifteenPercent) {
  FunctionStudy study([](const std::vector<double>& x) { return x[0] + x[1]; }, {0.5, 0.5}, 3);
  RandomSource random(42);
  RunOptimiser(study, {0, 0}, {1, 1}, [] { return std::vector<double>{0.5, 0.5}; }, random);
  ASSERT_EQ(study.points.size(), 3u);
  for (int k = 1; k <= 2; ++k) {
    const double moved = std::fabs(study.points[k][k - 1] - 0.5);
    EXPECT_GE(moved, 0.05 - 1e-12) << k;
    EXPECT_LT(moved, 0.15) << k;
    EXPECT_EQ(study.points[k][2 - k], 0.5) << k;
  }
}

TEST(Optimiser, ASearchOfFailedPointsEndsQuietly) {
  // Every point failing: the simplex contracts and shrinks until it is small, and stops.
  FunctionStudy failing([](const std::vector<double>&) { return kFailedScore; }, {0, 0});
  RandomSource random(5);
  EXPECT_NO_THROW(RunOptimiser(failing, {-1, -1}, {1, 1}, [] { return std::vector<double>{0, 0}; }, random));
  EXPECT_GT(failing.evaluations, 3);
  EXPECT_LT(failing.evaluations, 100);
  // The limit of problems reached inside a search ends it without an error.
  FunctionStudy limited([](const std::vector<double>& x) { return x[0] * x[0] + x[1] * x[1]; }, {0.7, 0.7}, 6);
  EXPECT_NO_THROW(RunOptimiser(limited, {-1, -1}, {1, 1}, [] { return std::vector<double>{0.7, 0.7}; }, random));
  EXPECT_EQ(limited.evaluations, 6);
  FunctionStudy one([](const std::vector<double>& x) { return x[0] * x[0]; }, {0.7}, 4);
  EXPECT_NO_THROW(RunOptimiser(one, {-1}, {1}, [] { return std::vector<double>{0.7}; }, random));
  EXPECT_EQ(one.evaluations, 4);
}

}  // namespace
}  // namespace tvl_test
