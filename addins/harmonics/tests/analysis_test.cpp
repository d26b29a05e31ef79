// The harmonic analysis of contour values: one period built from the sections read, the
// coefficients from the exact integrals, the cleaned amplitudes and phases, and their texts.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "addins/harmonics/engine/contour_reader.h"
#include "addins/harmonics/engine/harmonic_analysis.h"
#include "platform/base/res/resource_module.h"
#include "res/ondrel.h"

namespace ondrel {
namespace {

// Holds the add-in's resource module in scope for the length of each test, while texts are made.
// The tests hand sections, sampled or set by hand, to Compute and then read the harmonics, where
// index 0 belongs to the mean and index n to sin(n x + phase).
class Analysis : public ::testing::Test {
protected:
  kv::base::ModuleScope scope_{kv::res::ondrel::Module()};
};

// f sampled at count unequal sections over 0..2*pi (each section's ends on the function).
std::vector<ContourSection> Sampled(const std::function<double(double)>& f, int count) {
  // One more point than sections, since neighbouring sections share a point.
  std::vector<double> x(static_cast<std::size_t>(count) + 1);
  for (int i = 0; i <= count; ++i) {
    const double t = static_cast<double>(i) / count;
    // The added term vanishes at t = 0 and t = 1, so the ends stay at 0 and 2*pi. The slope falls
    // from 1.3 to 0.7 and never reaches zero, which keeps the points in order. With two sections
    // the middle point is 1.15*pi rather than pi.
    x[static_cast<std::size_t>(i)] = 2 * kPi * (t + 0.3 * t * (1 - t));  // denser at the end
  }
  std::vector<ContourSection> sections(static_cast<std::size_t>(count));
  for (std::size_t i = 0; i < sections.size(); ++i) sections[i].Set(x[i], f(x[i]), x[i + 1], f(x[i + 1]));
  return sections;
}

std::vector<ContourSection> Constant(double c, int count) {
  return Sampled([c](double) { return c; }, count);
}

TEST_F(Analysis, ConstantsGiveTheirMeanAndNoOtherHarmonic) {
  for (double c : {2.5, -2.5}) {
    HarmonicAnalysis a;
    ASSERT_TRUE(a.Compute(Constant(c, 7)));
    ASSERT_EQ(a.Harmonics().size(), 1001u);
    // Harmonic 0 stores twice the mean, and its text halves it: an amplitude of 5 reads "2.5". Its
    // sign is kept, unlike the other harmonics, where a sign goes into the phase.
    EXPECT_EQ(a.Harmonics()[0].AmplitudeText(0), c > 0 ? "2.5" : "-2.5");
    for (int n = 1; n <= 1000; ++n) {
      const Harmonic& h = a.Harmonics()[static_cast<std::size_t>(n)];
      // Compared with exact zero, because the shown values have rounding residue removed; the raw
      // amplitude would need a tolerance.
      ASSERT_EQ(h.shownAmplitude, 0) << n;
      ASSERT_EQ(h.shownPhase, 0) << n;
    }
  }
}

TEST_F(Analysis, ARampHasAmplitudesVOverNPiAndPhase180) {
  const double v = 3;
  std::vector<ContourSection> ramp(1);
  // A single section covers the period, with the jump from 3 back to 0 at its end. The series is
  // v/2 minus the sum of v/(n*pi) sin(n x), and the minus sign is the phase of 180 degrees. For n
  // = 1 the amplitude is 3/pi, about 0.955. The tight tolerance holds only if the integrals are
  // exact over a section.
  ramp[0].Set(0, 0, 2 * kPi, v);
  HarmonicAnalysis a;
  a.Compute(ramp);
  EXPECT_EQ(a.Harmonics()[0].AmplitudeText(0), "1.5");
  for (int n : {1, 2, 7, 100, 1000}) {
    const Harmonic& h = a.Harmonics()[static_cast<std::size_t>(n)];
    EXPECT_NEAR(h.amplitude, v / (n * kPi), 1e-12) << n;
    EXPECT_EQ(h.PhaseText(), "180.0") << n;
  }
}

TEST_F(Analysis, HalfPeriodsExtendByTheirSymmetry) {
  // Five sections of value 1 fill half a period. Symmetries 1 and 3 continue them with -1, a
  // square wave; symmetry 2 continues them with 1, a constant.
  struct Case {
    int symm1;
    bool squareWave;
  } cases[] = {{1, true}, {3, true}, {2, false}};
  for (const Case& c : cases) {
    HarmonicAnalysis a;
    a.part = 2;
    a.symm1 = c.symm1;
    a.Compute(Constant(1, 5));
    ASSERT_EQ(a.Sections().size(), 10u);
    // The sections added for the other half must run on from the given ones, without a gap and in
    // rising order.
    for (std::size_t i = 1; i < a.Sections().size(); ++i)
      ASSERT_NEAR(a.Sections()[i].x0, a.Sections()[i - 1].x1, 1e-12) << c.symm1 << " " << i;
    if (c.squareWave) {
      EXPECT_EQ(a.Harmonics()[0].AmplitudeText(0), "0") << c.symm1;
      EXPECT_EQ(a.Harmonics()[1].AmplitudeText(1), "1.2732") << c.symm1;
      for (int n = 1; n < 40; ++n) {
        const Harmonic& h = a.Harmonics()[static_cast<std::size_t>(n)];
        if (n % 2 == 1) {
          // A square wave of height 1 has odd harmonics only, of size 4/(n*pi): 1.2732 for n = 1
          // and 0.4244 for n = 3.
          EXPECT_NEAR(h.amplitude, 4 / (n * kPi), 1e-12) << c.symm1 << " " << n;
          EXPECT_EQ(h.PhaseText(), "0.0") << c.symm1 << " " << n;
        } else {
          EXPECT_EQ(h.shownAmplitude, 0) << c.symm1 << " " << n;
        }
      }
    } else {
      EXPECT_EQ(a.Harmonics()[0].AmplitudeText(0), "1");
      for (int n = 1; n < 40; ++n) EXPECT_EQ(a.Harmonics()[static_cast<std::size_t>(n)].shownAmplitude, 0) << n;
    }
  }
}

// A field made of known harmonics: sum of A_n sin(n x + phi_n) sampled on fine unequal sections.
TEST_F(Analysis, KnownHarmonicsComeBackWithTheirAmplitudesAndPhases) {
  struct Term {
    int n;
    double amplitude, degrees;
  } terms[] = {{1, 2.0, 30.0}, {3, 0.5, -120.0}, {5, 0.25, 90.0}, {7, 0.125, 180.0}};
  const double mean = 0.75;
  auto f = [&](double x) {
    double v = mean;
    for (const Term& t : terms) v += t.amplitude * std::sin(t.n * x + t.degrees * kPi / 180);
    return v;
  };
  HarmonicAnalysis a;
  // The longest of the 4000 sections is about 0.002 radians, small enough even for the seventh
  // harmonic.
  a.Compute(Sampled(f, 4000));
  // Linear pieces of length h: errors of order h^2 n^2.
  EXPECT_NEAR(a.Harmonics()[0].amplitude / 2, mean, 1e-5);
  for (const Term& t : terms) {
    const Harmonic& h = a.Harmonics()[static_cast<std::size_t>(t.n)];
    // The tolerance grows with the square of n, as the error of linear pieces does: 0.0002 for n =
    // 1, about 0.01 for n = 7.
    EXPECT_NEAR(h.amplitude, t.amplitude, 2e-4 * t.n * t.n) << t.n;
    const double expected = t.degrees == 180.0 ? 180.0 : t.degrees;
    // Half a turn may come out as -180 or 180, which are the same angle, so both are read as 180.
    EXPECT_NEAR(std::fabs(h.shownPhase) == 180.0 ? 180.0 : h.shownPhase, expected, 0.05) << t.n;
  }
  for (int n : {2, 4, 6, 8, 9, 20}) EXPECT_LT(a.Harmonics()[static_cast<std::size_t>(n)].amplitude, 1e-4) << n;
  // Harmonic 7 is the highest in f, so the sum up to it must give f back.
  EXPECT_NEAR(a.Approximation(1.0, 7), f(1.0), 1e-3);
  EXPECT_NEAR(a.LargestAmplitude(), 2.0, 1e-3);
}

TEST_F(Analysis, JumpsAndSectionsOfNoLengthAreExact) {
  // 1 on the first half, -1 on the second, with a section of no length at the jump.
  std::vector<ContourSection> s(3);
  s[0].Set(0, 1, kPi, 1);
  // Start and end share one x while the value drops by 2, so a slope formed as height over length
  // would divide by zero.
  s[1].Set(kPi, 1, kPi, -1);
  s[2].Set(kPi, -1, 2 * kPi, -1);
  HarmonicAnalysis a;
  a.Compute(s);
  EXPECT_NEAR(a.Harmonics()[1].amplitude, 4 / kPi, 1e-12);
  EXPECT_EQ(a.Harmonics()[2].shownAmplitude, 0);
  EXPECT_NEAR(a.Norm(), 2, 1e-12);
}

TEST_F(Analysis, TextsOfHarmonics) {
  Harmonic h;
  struct Case {
    double phase;
    const char* text;
  } phases[] = {{-45.5, "-45.5"}, {180, "180.0"}, {0, "0.0"}, {3.14159, "3.1"}};
  for (const Case& c : phases) {
    h.shownPhase = c.phase;
    EXPECT_EQ(h.PhaseText(), c.text);
  }
  h.shownAmplitude = 1.23456789;
  h.shownPhase = -45.5;
  // Five significant digits are shown. The line of harmonic 0 halves the same amplitude,
  // 1.23456789 to 0.61728.
  EXPECT_EQ(h.LineText(3), "3\t1.2346\t-45.5\r\n");
  EXPECT_EQ(h.LineText(0), "0\t0.61728\t-45.5\r\n");
  EXPECT_EQ(h.InfoText(3), "Harmonic 3:   Amplitude: 1.2346   Phase: -45.5°");

  HarmonicAnalysis a;
  a.Compute(Constant(4, 3));
  const std::string table = a.TableText();
  EXPECT_EQ(table.substr(0, 16), "0\t4\t0.0\r\n1\t0\t0.0");
  std::size_t lines = 0;
  // Steps over both characters of each line end. The last line has one too, so the count equals
  // the number of harmonics, 0 to 1000.
  for (std::size_t at = table.find("\r\n"); at != std::string::npos; at = table.find("\r\n", at + 2)) ++lines;
  EXPECT_EQ(lines, 1001u);

  EXPECT_EQ(ContourPartText(1, 2), "Whole period");
  // Only the half period names its symmetry; the texts for the whole and the quarter leave it out.
  EXPECT_EQ(ContourPartText(2, 3), "Half period (Symmetry to the point O)");
  EXPECT_EQ(ContourPartText(4, 1), "Quarter period");
}

// The values array of the server: sections x (distance, value) x (start, end).
kv::com::SafeArrayPtr ValuesArray(const std::vector<std::array<double, 4>>& rows, std::uint32_t ids = 2) {
  const kv::com::Bound bounds[3] = {{0, static_cast<std::uint32_t>(rows.size())}, {0, ids}, {0, 2}};
  kv::com::SafeArrayPtr a = kv::com::SafeArray::Create(kv::com::VT_R8, bounds);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // Maps a row of start distance, start value, end distance, end value to its (quantity, end)
    // indices: the third entry, e = 2, goes to {0, 1}, the distance at the end.
    const int at[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int e = 0; e < 4; ++e) {
      const std::int32_t index[3] = {static_cast<std::int32_t>(i), at[e][0], at[e][1]};
      a->PutElement(index, kv::com::Variant::FromR8(rows[i][static_cast<std::size_t>(e)]));
    }
  }
  return a;
}

TEST_F(Analysis, ValuesArraysBecomeScaledChainsOrAreRefused) {
  const std::string notCalculated =
      "Sorry, field is not calculated for some points at the contour.\n\nPlease specify another contour.";
  // An overlap passes and so does a gap of 0.003, while a gap or a late start of 0.01 on a contour
  // of length 2 is refused.
  struct Case {
    const char* what;
    std::vector<std::array<double, 4>> rows;
    std::string failure;
  } cases[] = {
      {"chain", {{0, 1, 0.5, 2}, {0.5, 3, 2, 4}}, ""},
      {"overlap", {{0, 1, 0.5, 2}, {0.4, 3, 2, 4}}, ""},
      {"late start", {{0.01, 1, 0.5, 2}, {0.5, 3, 2, 4}}, notCalculated},
      {"gap", {{0, 1, 0.5, 2}, {0.51, 3, 2, 4}}, notCalculated},
      {"small gap", {{0, 1, 0.5, 2}, {0.5 + 0.003, 3, 2, 4}}, ""},
  };
  for (const Case& c : cases) {
    std::vector<ContourSection> sections;
    // An empty text means success. The temporary array lives until the whole statement ends, so
    // passing it by reference is valid here.
    EXPECT_EQ(SectionsFromValues(*ValuesArray(c.rows), &sections, nullptr), c.failure) << c.what;
    if (c.failure.empty()) {
      ASSERT_EQ(sections.size(), 2u);
      // Distances are scaled so that the contour's length becomes a full turn: 2 goes to 2*pi and
      // 0.5 to pi/2.
      EXPECT_DOUBLE_EQ(sections[1].x1, 2 * kPi);
      EXPECT_DOUBLE_EQ(sections[0].x1, kPi / 2);
      EXPECT_EQ(sections[1].y0, 3);
    }
  }
  std::vector<ContourSection> sections;
  // Three quantities per section instead of two: the shape is refused before any chain is built.
  EXPECT_EQ(SectionsFromValues(*ValuesArray({{0, 1, 1, 1}}, 3), &sections, nullptr),
            "Cannot get values at contour.\n\nValue cannot be calculated.");
  const kv::com::Bound bounds[2] = {{0, 2}, {0, 2}};
  // Only the fixed start of the message is compared, 63 characters long; what follows it is left
  // open.
  EXPECT_EQ(SectionsFromValues(*kv::com::SafeArray::Create(kv::com::VT_R8, bounds), &sections, nullptr).substr(0, 63),
            "Cannot get values at contour.\n\nError in method GetValuesArray:\n");
}

}  // namespace
}  // namespace ondrel
