// Variations and the changes applied to generated problems: ranges, normalising, texts,
// random draws with a fixed seed, optimisation parameters and the archive forms, the oldest
// format included.
#include <gtest/gtest.h>

#include <cmath>

#include "variation/model/properties.h"
#include "variation/model/tool_texts.h"
#include "variation/model/variations.h"
#include "variation/tests/fakes.h"

namespace tvl_test {
namespace {

// The upper limit comes first and the lower one last, so Property(10, true, true, -5) runs from
// -5% to +10%. Left out, the lower limit is 0, which the normalising test relies on.
CLVariation Property(double maximum, bool percent, bool relative, double minimum = 0) {
  CLVariation v;
  v.kind = kPropertyChange;
  v.propertyId = 205;
  v.maximum = maximum;
  v.minimum = minimum;
  v.percent = percent;
  v.relative = relative;
  v.labels = {CLLabel("PTFE", 3, 0)};
  return v;
}

// No limits are set here, so each test fills in the ones it needs. The first three numbers are the
// upper x, y and angle or factor, and the fourth to sixth are their lower counterparts.
CLVariation Geometric(int kind, bool any = false) {
  CLVariation v;
  v.kind = kGeometric;
  v.geometricKind = kind;
  v.anyDirection = any;
  v.labels = {CLLabel("Inner conductor", 2, 0)};
  return v;
}

// Answers with the same value whatever label and property are asked for, so a test controls the
// nominal value alone.
CurrentValueReader Current(double value) {
  return [value](const CLLabel&, int) { return std::optional<double>(value); };
}
// An empty optional means the current value could not be read, which is different from a value of
// 0.
const CurrentValueReader kUnreadable = [](const CLLabel&, int) { return std::optional<double>(); };

TEST(Variations, Ranges) {
  double lo = 0, hi = 0;
  // With a negative nominal value the percentages swap ends: -50 plus 10% is -55 and -50 minus 10%
  // is -45. The range must still come back with the smaller number in lo.
  Property(10, true, true, -10).GetRange(lo, hi, Current(-50));
  EXPECT_DOUBLE_EQ(lo, -55);
  EXPECT_DOUBLE_EQ(hi, -45);
  // Without a readable nominal value a relative range has no meaning, so both ends become the
  // marker -123456 and nothing is thrown.
  Property(10, true, false, -10).GetRange(lo, hi, kUnreadable);
  EXPECT_EQ(lo, -123456);
  EXPECT_EQ(hi, -123456);
  CLVariation empty = Property(10, true, false);
  // The reader would supply a value here, so the exception comes from the missing labels alone.
  empty.labels.clear();
  EXPECT_THROW(empty.GetRange(lo, hi, Current(1)), std::invalid_argument);
  CLVariation any = Geometric(kMove, true);
  any.first = 2;
  // One limit of 2 gives the symmetric range -2 to 2. Geometric ranges need no current value, so
  // an empty reader is enough.
  any.GetRange(lo, hi, {});
  EXPECT_EQ(lo, -2);
  EXPECT_EQ(hi, 2);
  // A move along a fixed segment is described by its position on that segment, 0 at the start and
  // 1 at the end, whatever the distances are.
  Geometric(kMove).GetRange(lo, hi, {});
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 1);
  CLVariation scale = Geometric(kScale);
  scale.third = 2;
  scale.sixth = 0.5;
  scale.GetRange(lo, hi, {});
  EXPECT_EQ(lo, 0.5);
  EXPECT_EQ(hi, 2);
}

TEST(Variations, NormalisingFillsTheLowerLimit) {
  CLVariation scale = Geometric(kScale);
  scale.third = 2;
  // The lower limit of a scale is the reciprocal, 1 / 2 = 0.5, because a negated factor would be
  // no counterpart. Angles and distances are mirrored by sign instead.
  scale.Normalize();
  EXPECT_EQ(scale.sixth, 0.5);
  CLVariation rotate = Geometric(kRotate);
  rotate.third = 15;
  rotate.Normalize();
  EXPECT_EQ(rotate.sixth, -15);
  CLVariation move = Geometric(kMove);
  move.first = 1;
  move.second = 2;
  move.Normalize();
  EXPECT_EQ(move.fourth, -1);
  EXPECT_EQ(move.fifth, -2);
  CLVariation p = Property(3, false, false);
  // Normalising also turns an absolute property change into a relative one, so the limit 3 becomes
  // -3 to +3 around the nominal value.
  p.Normalize();
  EXPECT_TRUE(p.relative);
  EXPECT_EQ(p.minimum, -3);
}

TEST(Variations, RowsOfTheVariationsListAndColumnsOfTheResultsList) {
  Registry().kind = 0;
  RecordingList list({200, 150});
  CLVariationList variations;
  variations.list = &list;
  int refills = 0;
  variations.refillResults = [&] { ++refills; };
  CLVariation p = Property(10, true, true, -5);
  p.UpdateDescription(kOptimisationStudy);
  p.shortText = "eps";
  CLVariation move = Geometric(kMove, true);
  move.UpdateDescription(kOptimisationStudy);
  move.shortText = "move";
  ASSERT_TRUE(variations.Add(p, kOptimisationStudy));
  ASSERT_TRUE(variations.Add(move, kOptimisationStudy));
  ASSERT_EQ(variations.items.size(), 2u);
  EXPECT_EQ(refills, 2);
  EXPECT_EQ(list.shown, 1);
  EXPECT_EQ(list.rows[0], (std::vector<std::string>{p.description, "Nominal -5%  --  Nominal +10%"}));
  EXPECT_EQ(list.rows[1][0], move.description);
  EXPECT_EQ(list.images, (std::vector<int>{1, 2})) << "a block label, an edge label";
  // Results columns after the row column: a move in any direction is wider (two numbers).
  list.columns = {{"Step", false, 40, ""}};
  // The index counts variations, not columns: 0 lands at column 1 because the row column is
  // already there.
  variations.items[0].InsertColumn(list, 0);
  variations.items[1].InsertColumn(list, 1);
  EXPECT_EQ(list.columns, (std::vector<RecordingList::Column>{
                              {"Step", false, 40, ""}, {"eps", true, 70, p.description}, {"move", true, 105, move.description}}));
}

TEST(Variations, TextsAndParameters) {
  Registry().kind = 0;
  CLVariation p = Property(10, true, true, -5);
  p.UpdateDescription(kOptimisationStudy);
  EXPECT_EQ(p.description, "Change Electric permittivity X for PTFE");
  EXPECT_EQ(p.GetRangeText(kOptimisationStudy), "Nominal -5%  --  Nominal +10%");
  // A tolerance study shows the upper limit alone, so the -5% does not appear, and a serial study
  // has no range text.
  EXPECT_EQ(p.GetRangeText(kToleranceStudy), "10%");
  EXPECT_EQ(p.GetRangeText(kSerialStudy), "");
  CLVariation move = Geometric(kMove, true);
  move.UpdateDescription(kToleranceStudy);
  EXPECT_EQ(move.description, "Move Inner conductor in random direction");
  move.UpdateDescription(kOptimisationStudy);
  EXPECT_EQ(move.description, "Move Inner conductor in any direction");
  EXPECT_EQ(move.shortText, "Move Inner conductor");
  EXPECT_EQ(move.GetParameterName(true), "Offset for Y for Inner conductor");
  CLVariationList list;
  list.items = {p, move};
  // The property takes one parameter and the free move two, x and y. Counted from 0, parameter 2
  // is therefore the second one of item 1, and 3 is already past the end.
  EXPECT_EQ(list.ParameterCount(), 3);
  EXPECT_EQ(list.VariationOfParameter(2), std::make_pair(1, true));
  EXPECT_THROW(list.VariationOfParameter(3), std::invalid_argument);
  CLVariation source;
  source.labels = {CLLabel("U1", 3, kCircuitElement)};
  EXPECT_EQ(source.GetImage(), 10);
}

TEST(Variations, TheOldestFormatReadsAsRelativeWithoutLowerLimits) {
  CLVariation back;
  RoundTrip(
      [](Archive& ar) {
        // The order and width of these values are the record layout, so they must match what
        // Serialize reads. The angle or factor (3) stands before the x and y distances (1 and 2).
        ar << std::int32_t{1} << std::int32_t{205} << 10.0 << std::int32_t{0} << 3.0 << 1.0 << 2.0;
        ar.WriteString("long");
        ar.WriteString("short");
        ar << std::int32_t{1} << std::int32_t{0};
        ar.WriteCount(1);
        CLLabel("PTFE", 3, 0).Serialize(ar);
      },
      [&](Archive& ar) { back.Serialize(ar, kOldestStudyFormat); });
  EXPECT_TRUE(back.relative);
  EXPECT_TRUE(back.percent);
  // Lower limits that the record lacks stay 0 on reading. They are not mirrored from the maximum
  // of 10.
  EXPECT_EQ(back.minimum, 0);
  EXPECT_EQ(back.sixth, 0);
  EXPECT_EQ(back.description, "long");
  EXPECT_EQ(back.labels.at(0).name, "PTFE");

  // The same oldest record as a change: the applied values are the variation's maxima.
  CLChange change;
  RoundTrip(
      [](Archive& ar) {
        ar << std::int32_t{0} << std::int32_t{0} << 10.0 << std::int32_t{0} << 3.0 << 1.0 << 2.0;
        ar.WriteString("");
        ar.WriteString("");
        ar << std::int32_t{0} << std::int32_t{0};
        ar.WriteCount(0);
      },
      [&](Archive& ar) { change.Serialize(ar, kOldestStudyFormat); });
  EXPECT_EQ(change.dx, 1);
  EXPECT_EQ(change.dy, 2);
  EXPECT_EQ(change.angleOrFactor, 3);
  EXPECT_EQ(change.propertyValue, 10);
  EXPECT_EQ(change.parameter, 0);

  CLChange full(Property(4, false, true, -4));
  full.propertyValue = 1.5;
  full.parameter = 0.25;
  CLChange again;
  RoundTrip([&](Archive& ar) { full.Serialize(ar); }, [&](Archive& ar) { again.Serialize(ar); });
  EXPECT_EQ(again.propertyValue, 1.5);
  EXPECT_EQ(again.parameter, 0.25);
  EXPECT_EQ(again.variation.minimum, -4);
  EXPECT_EQ(again.baseValue, -123456) << "the base value is never stored";
}

TEST(RandomDraws, AFixedSeedGivesTheSameDraws) {
  RandomSource a(7), b(7);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(a.Normal(), b.Normal());
  RandomSource first(1);
  EXPECT_EQ(first.Next(), 41);  // the classic generator's first number for seed 1
  EXPECT_EQ(first.Next(), 18467);
  // The normal deviates have the right spread.
  RandomSource r(12345);
  double sum = 0, squares = 0;
  const int n = 20000;
  for (int i = 0; i < n; ++i) {
    const double x = r.Normal();
    sum += x;
    squares += x * x;
  }
  // The mean of 20000 draws has a standard error near 0.007 and the mean square one near 0.01, so
  // these tolerances leave four to five standard errors.
  EXPECT_NEAR(sum / n, 0, 0.03);
  EXPECT_NEAR(squares / n, 1, 0.05);
}

TEST(RandomDraws, ChangesDrawWithinTheirRules) {
  RandomSource r(3), copy(3);
  CLChange percent(Property(10, true, false));
  percent.DrawRandom(r, Current(2));
  // The copy has the same seed and so repeats the draw. Dividing by 3 puts the limit at three
  // standard deviations: a deviate of 3 gives 2 * 0.01 * 1 * 10 = 0.2, which is 10% of the base
  // value 2.
  const double a = copy.Normal() / 3;
  EXPECT_DOUBLE_EQ(percent.propertyValue, 2 * 0.01 * a * 10);
  EXPECT_EQ(percent.baseValue, 2);
  // Without the base value nothing is drawn.
  CLChange kept(Property(10, true, false));
  kept.propertyValue = 9;
  RandomSource untouched(3);
  kept.DrawRandom(untouched, kUnreadable);
  EXPECT_EQ(kept.propertyValue, 9);
  // Comparing with a fresh source of the same seed shows that the skipped draw used up no random
  // number.
  EXPECT_EQ(untouched.Next(), RandomSource(3).Next());
  CLVariation scale = Geometric(kScale);
  scale.third = 1.1;
  RandomSource s(11);
  for (int i = 0; i < 50; ++i) {
    CLChange c(scale);
    c.DrawRandom(s, {});
    EXPECT_GT(c.angleOrFactor, 0);
  }
}

TEST(OptimisationParameters, SetAndBaseValues) {
  CLVariation any = Geometric(kMove, true);
  any.first = 1;
  CLChange c(any);
  // The first number lies just under 1e-4 and is taken as exactly 0. The returned pointer stands
  // behind the two values used, ready for the next change.
  const double values[] = {0.99999999e-4, 0.5};
  EXPECT_EQ(c.SetParameter(values, false), values + 2);
  EXPECT_EQ(c.dx, 0);
  EXPECT_EQ(c.dy, 0.5);
  CLVariation segment = Geometric(kMove);
  // The segment runs from x = -1 to x = 1, so the unmoved position 0 lies halfway, at 0.5.
  segment.fourth = -1;
  segment.first = 1;
  CLChange s(segment);
  s.SetBaseParameter({});
  EXPECT_DOUBLE_EQ(s.parameter, 0.5);
  CLVariation off = Geometric(kMove);
  // This segment from (1, 1) to (2, 2) does not pass through the unmoved position, so no base
  // parameter exists and the marker is set.
  off.fourth = 1, off.fifth = 1, off.first = 2, off.second = 2;
  CLChange o(off);
  o.SetBaseParameter({});
  EXPECT_EQ(o.parameter, -123456);
  const double offset[] = {0.5};
  // As an offset, 0.5 moves the parameter from its base 0.5 to 0.75, not to 1. The distance
  // follows as -1 + 0.75 * 2 = 0.5.
  s.SetParameter(offset, true);
  EXPECT_DOUBLE_EQ(s.parameter, 0.75);
  EXPECT_DOUBLE_EQ(s.dx, 0.5);
  CLChange p(Property(3, false, false));
  p.SetBaseParameter(Current(2.25));
  EXPECT_EQ(p.parameter, 2.25);
  p.SetBaseParameter(kUnreadable);
  EXPECT_EQ(p.parameter, -123456);
  CLChange scale(Geometric(kScale));
  // The neutral value of a scale is the factor 1, not 0.
  scale.Reset();
  EXPECT_EQ(scale.angleOrFactor, 1);
  EXPECT_TRUE(scale.IsNoChange());
  CLChange mv(Geometric(kMove));
  mv.dx = 1.5;
  mv.dy = -2;
  EXPECT_EQ(mv.FormatValue(), "1.5, -2");
  EXPECT_EQ(mv.GetValue(1), -2);
}

}  // namespace
}  // namespace tvl_test
