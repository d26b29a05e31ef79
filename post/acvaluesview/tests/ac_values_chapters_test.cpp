// The harmonic Values window's engine on a solved copper wire with skin effect (the geometry
// of the skin-effect example): the impedance page against the Kelvin-function values and the
// engine, the losses over the region inside a drawn contour, local values at typed points at
// several phases, the phase refresh of open integrals; the typed-point rule, the ellipse of a
// complex vector and the drawn contour's arcs, closure and areas.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <numbers>

#include "common/resource_texts.h"
#include "core/numerics/physical_constants.h"
#include "data/kinds/item_codes.h"
#include "data/records/label_records.h"
#include "post/acvalues/ac_evaluator.h"
#include "post/acvalues/tests/ac_fixture.h"
#include "post/acvaluesview/ac_values_chapters.h"
#include "post/acvaluesview/ac_wizard_pages.h"

namespace {

using namespace ac_values_testing;
using namespace DavuZaduzEddy;
constexpr double kPi = std::numbers::pi;
constexpr double kA = 2e-3, kR = 6e-3, kSigma = 5.8e7, kF = 1e4;

Phasor BesselJ(int n, Phasor z) {
  Phasor term = 1, sum = 0;
  for (int k = 1; k <= n; ++k) term *= z / (2.0 * k);
  for (int m = 0; m < 80; ++m) {
    sum += term;
    term *= -(z * z / 4.0) / (static_cast<double>(m + 1) * (m + 1 + n));
  }
  return sum;
}

/// The wire solved once: copper of radius a carrying 1 A, air to R where A = 0.
Solved& Wire() {
  static std::unique_ptr<Solved> solved = [] {
    InstallAcLocalEvaluator();
    SolverCase c("acvv-wire", 6);
    UseEddySolver(c, kF);
    c.model.Circle(0, 0, kA, static_cast<float>(kA / 16));
    c.model.Circle(0, 0, kR, static_cast<float>(kA / 6));
    c.model.LabelArea({0, 0}, "Copper");
    c.model.LabelArea({0, (kA + kR) / 2}, "Air");
    c.model.LabelEdges([&](Point p, Point) { return std::fabs(std::hypot(p.x, p.y) - kR) < 1e-6; }, "Far");
    LabelData& cu = c.Block("Copper");
    LabelFile::Pair(cu, ItemCode::kMaterial, StoredReluctivityPair(1));
    LabelFile::Floats(cu, ItemCode::kSecondMaterial, {static_cast<float>(kSigma)});
    LabelFile::Floats(cu, ItemCode::kConductorSource, {1, 0});
    LabelFile::Pair(c.Block("Air"), ItemCode::kMaterial, StoredReluctivityPair(1));
    LabelFile::Floats(c.Edge("Far"), ItemCode::kEdgeFixed, {0, 0, 0, 0});
    return std::make_unique<Solved>(c);
  }();
  return *solved;
}

/// A closed circle of radius r about the origin drawn as two half arcs.
void DrawCircle(AcContour& k, double r) {
  k.AddPart({r, 0}, {}, {-r, 0}, {}, kPi);
  k.AddPart({-r, 0}, {}, {r, 0}, {}, kPi);
  k.Update(1e-6);
}

TEST(AcValuesWizards, ImpedancePageGivesTheKelvinResistanceAndInternalInductance) {
  ShowDoc& doc = Wire().doc;
  AcContour contour;
  AcValuesModel model(doc, contour);
  ASSERT_NE(model.Impedance(), nullptr);
  AcImpedancePage page(doc, model.Impedance());
  ASSERT_EQ(page.Listed().size(), 1u);
  EXPECT_EQ(page.Listed()[0]->name, "Copper");
  const ImpedanceResult z = page.Update(page.Listed());
  const double omega = SolverSpaceEddy::AngularFrequency(static_cast<float>(kF));
  const Phasor k = Phasor(1, -1) * std::sqrt(omega * kv::physics::kMu0 * kSigma / 2);
  const Phasor Zi = k * BesselJ(0, k * kA) / (2 * kPi * kA * kSigma * BesselJ(1, k * kA));
  const double Lext = kv::physics::kMu0 / (2 * kPi) * std::log(kR / kA);
  EXPECT_NEAR(z.resistance, Zi.real(), 0.02 * Zi.real());
  EXPECT_NEAR(z.inductance - Lext, Zi.imag() / omega, 0.02 * Zi.imag() / omega);
  // The same as the engine's impedance, and shown in the chapter.
  const ImpedanceResult engine = ComputeImpedance(page.Listed(), doc.Props().frequency);
  EXPECT_EQ(z.resistance, engine.resistance);
  EXPECT_EQ(z.inductance, engine.inductance);
  const vv::ValuesItem* r = model.Impedance()->FindItem(WizardItems::kResistance);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->value, z.resistance);
  EXPECT_EQ(r->parent, model.Impedance()->FindItem(WizardItems::kImpedance));
  EXPECT_EQ(model.Impedance()->FindItem(WizardItems::kInductance)->value, z.inductance);
  // A phase change drops the wizard's results.
  model.OnUpdate(AcHints::kPhase | AcHints::kSecondPass);
  EXPECT_EQ(model.Impedance()->ItemCount(), 1u);
}

TEST(AcValuesWizards, InductanceByEnergyFromTheCurrentAndTheFieldEnergy) {
  ShowDoc& doc = Wire().doc;
  AcContour contour;
  AcValuesModel model(doc, contour);
  AcInductanceWizard w(doc, contour, model.Inductance());
  w.ChooseMethod(true);
  EXPECT_EQ(w.Next(AcInductanceWizard::kWelcome), AcInductanceWizard::kEnergy);
  EXPECT_EQ(w.Back(AcInductanceWizard::kCurrent), AcInductanceWizard::kEnergy);
  const double W = w.ComputeEnergy();
  unsigned turns = 1;
  const double I = w.UpdateCurrent(w.CurrentEntries(), turns);
  EXPECT_NEAR(I, 1, 1e-3);
  const double L = w.Complete();
  EXPECT_DOUBLE_EQ(L, 4 * W / (I * I));
  // Whole-field inductance: internal plus external.
  const double omega = SolverSpaceEddy::AngularFrequency(static_cast<float>(kF));
  const Phasor k = Phasor(1, -1) * std::sqrt(omega * kv::physics::kMu0 * kSigma / 2);
  const Phasor Zi = k * BesselJ(0, k * kA) / (2 * kPi * kA * kSigma * BesselJ(1, k * kA));
  const double expected = Zi.imag() / omega + kv::physics::kMu0 / (2 * kPi) * std::log(kR / kA);
  EXPECT_NEAR(L, expected, 0.02 * expected);
  // The results hang under the method's item; reopening at the result item finds its page.
  const vv::ValuesItem* result = model.Inductance()->FindItem(WizardItems::kEnergyResult);
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(result->parent->id, WizardItems::kByEnergy);
  AcInductanceWizard again(doc, contour, model.Inductance());
  EXPECT_EQ(again.PageForItem(WizardItems::kEnergyResult), AcInductanceWizard::kComplete);
  EXPECT_TRUE(again.energyMethod);
}

TEST(AcValuesChapters, LossesInsideADrawnContourEqualTheLabelIntegral) {
  ShowDoc& doc = Wire().doc;
  AcContour contour;
  AcValuesModel model(doc, contour);
  model.Integral().Fill();
  EXPECT_NE(model.Integral().FindItem(AcItems::kNoContour), nullptr);
  // The wire is a plane problem: its integrals are for its z length.
  EXPECT_EQ(model.Integral().Root()->name, "Integral values (for a depth of 1 m)");
  DrawCircle(contour, 1.5 * kA);
  ASSERT_TRUE(contour.EnclosesArea());
  model.OnUpdate(AcHints::kContour);
  AcIntegralSubtree* joule = model.Integral().FindSubtree(21);
  ASSERT_NE(joule, nullptr);
  EXPECT_TRUE(joule->children.empty());
  model.ActivateItem(*joule, false);
  ASSERT_FALSE(joule->children.empty());
  const int copper = doc.BlockLabelIndex(static_cast<std::size_t>(doc.Model().FindBlockAt(0, 0)));
  const double P = IntegrateOverLabel(doc, 21, copper).value[4] / 2;
  ASSERT_NE(joule->slotItems.count(1), 0u);
  EXPECT_NEAR(joule->slotItems[1]->value, P, 1e-3 * P);  // the mean
  // The area of the contour's region in the geometric group: pi r^2 less the chords' loss.
  AcIntegralSubtree* area = model.Integral().FindSubtree(103);
  ASSERT_NE(area, nullptr);
  model.ActivateItem(*area, false);
  EXPECT_NEAR(area->slotItems[0]->value, kPi * 2.25 * kA * kA, 0.01 * kPi * 2.25 * kA * kA);
  // An open contour offers no region quantity.
  AcContour open;
  open.AddPart({0, 0}, {}, {kA, 0}, {}, 0);
  open.Update(1e-6);
  AcValuesModel other(doc, open);
  other.Integral().Fill();
  EXPECT_NE(other.Integral().FindSubtree(100), nullptr);
  EXPECT_EQ(other.Integral().FindSubtree(103), nullptr);
  EXPECT_EQ(other.Integral().FindSubtree(21), nullptr);
  EXPECT_NE(other.Integral().FindSubtree(3), nullptr);
}

TEST(AcValuesChapters, OpenComplexIntegralFollowsThePhaseOnly) {
  ShowDoc& doc = Wire().doc;
  AcContour contour;
  DrawCircle(contour, 1.5 * kA);
  AcValuesModel model(doc, contour);
  model.Integral().Fill();
  AcIntegralSubtree* current = model.Integral().FindSubtree(18);
  ASSERT_NE(current, nullptr);
  model.ActivateItem(*current, false);
  const double modulus = current->slotItems[0]->value, re = current->slotItems[2]->value, im = current->slotItems[3]->value;
  EXPECT_NEAR(modulus, 1, 0.01);
  for (double phase : {0.0, 30.0, 90.0}) {
    doc.SetPhase(phase);
    model.OnUpdate(AcHints::kPhase);
    EXPECT_NEAR(current->slotItems[4]->value, re * std::cos(phase * kPi / 180) + im * std::sin(phase * kPi / 180), 1e-9) << phase;
    EXPECT_EQ(current->slotItems[0]->value, modulus);
  }
  doc.SetPhase(0);
  // The first pass of a hint changes nothing.
  const int before = model.Integral().Computations();
  model.OnUpdate(AcHints::kPhase | AcHints::kFirstPass);
  EXPECT_EQ(model.Integral().Computations(), before);
}

TEST(AcValuesChapters, LocalValuesAtTypedPointsAtSeveralPhases) {
  ShowDoc& doc = Wire().doc;
  AcContour contour;
  AcValuesModel model(doc, contour);
  AcLocalChapter& local = model.Local();
  local.Fill();
  const vv::ValuesItem* x = local.FindItem(AcItems::kX);
  ASSERT_NE(x, nullptr);
  const int jAt = MakeQuantityCode(8, 0, doc.Kind());  // total current density at the phase
  const int jMod = AcItems::kModulus + jAt, jArg = AcItems::kArgument + jAt;
  for (double phase : {0.0, 45.0, 120.0}) {
    doc.SetPhase(phase);
    model.OnUpdate(AcHints::kPhase | AcHints::kSecondPass);
    ASSERT_TRUE(local.EndLabelEdit(*x, "0.0015 : 0.0005")) << phase;
    EXPECT_DOUBLE_EQ(local.FindItem(AcItems::kX)->value, 0.0015f);
    const double modulus = local.FindItem(jMod)->value, argument = local.FindItem(jArg)->value;
    EXPECT_GT(modulus, 0);
    EXPECT_NEAR(local.FindItem(jAt)->value, modulus * std::cos((phase - argument) * kPi / 180), 1e-4 * modulus) << phase;
    const LocalValues direct = AcEvaluator(doc).EvaluateAt(0.0015f, 0.0005f);
    EXPECT_EQ(local.FindItem(jAt)->value, direct[static_cast<std::size_t>(jAt)]);
  }
  // Polar: radius 1 mm at 90 degrees is the point (0, 1 mm).
  ASSERT_TRUE(local.EndLabelEdit(*local.FindItem(AcItems::kAngle), "0.001 : 90"));
  EXPECT_EQ(local.FindItem(AcItems::kX)->value, 0);
  EXPECT_FLOAT_EQ(static_cast<float>(local.FindItem(AcItems::kY)->value), 0.001f);
  EXPECT_EQ(*local.BeginLabelEdit(*local.FindItem(AcItems::kRadius)), "0.001 : 90");
  // Outside the model: the message instead of the values, the point kept.
  EXPECT_FALSE(local.UpdateValuesAt(1, 1));
  EXPECT_NE(local.FindItem(AcItems::kNoPointValues), nullptr);
  EXPECT_FLOAT_EQ(static_cast<float>(local.StoredPoint().y), 0.001f);
  doc.SetPhase(0);
}

TEST(AcValuesChapters, VectorOfAQuantityForTheVectorCommand) {
  ShowDoc& doc = Wire().doc;
  AcContour contour;
  AcValuesModel model(doc, contour);
  struct Case {
    int q, vector;
  } cases[] = {{2, 0}, {3, 0}, {4, 0}, {5, 1}, {7, 1}, {13, 2}, {15, 2}, {16, 3}, {17, 3}, {18, 3}, {0, -1}, {8, -1}, {11, -1}};
  for (const Case& c : cases)
    for (int component : {0, 1, 2}) {
      const int code = MakeQuantityCode(c.q, component, doc.Kind());
      if (code < 0) continue;
      EXPECT_EQ(model.VectorOfCode(code), c.vector) << c.q << "." << component;
    }
  EXPECT_EQ(model.VectorOfCode(-1), -1);
  EXPECT_EQ(model.VectorOfCode(60), -1);
}

TEST(AcValuesChapters, TypedPointRule) {
  struct Case {
    const char* text;
    bool ok;
    double x, y;
  } cases[] = {{"12.5 7", true, 12.5, 7},   {"  12.5   7 ", true, 12.5, 7}, {"12.5 : 7", true, 12.5, 7},
               {"12.5;7", true, 12.5, 7},   {"12.5x7", true, 12.5, 7},      {"12.5 - 7", true, 12.5, 7},
               {"12.5 7 8", true, 12.5, 8}, {"12.5 77 8", false, 0, 0},     {"12.5", false, 0, 0},
               {"1 : 2 :", false, 0, 0},    {"", false, 0, 0}};
  for (const Case& c : cases) {
    const auto p = ParseAcPointLabel(c.text);
    EXPECT_EQ(p.has_value(), c.ok) << c.text;
    if (p && c.ok) {
      EXPECT_FLOAT_EQ(static_cast<float>(p->first), static_cast<float>(c.x)) << c.text;
      EXPECT_FLOAT_EQ(static_cast<float>(p->second), static_cast<float>(c.y)) << c.text;
    }
  }
}

TEST(AcValuesChapters, EllipseAndIntegralClasses) {
  // A circular vector: axis ratio of magnitude 1, maximum at phase 0.
  const auto circle = PolarizationEllipse({1, 0}, {0, 1});
  EXPECT_DOUBLE_EQ(std::fabs(circle[2]), 1);
  EXPECT_EQ(circle[3], 0);
  // A linear vector along x with a phase of 90 degrees: the maximum at 90 degrees, ratio 0.
  const auto line = PolarizationEllipse({0, 0}, {2, 0});
  EXPECT_NEAR(std::fabs(line[0]), 2, 1e-12);
  EXPECT_NEAR(line[2], 0, 1e-12);
  EXPECT_NEAR(std::fabs(line[3]), 90, 1e-9);
  IntegralValue s;
  s[4] = -4, s[5] = 3, s[6] = 4;
  const AcIntegralResult q = FormatIntegralResult(s, 0x412, 0);
  EXPECT_DOUBLE_EQ(q[1], -2);   // mean
  EXPECT_DOUBLE_EQ(q[2], 2.5);  // oscillation amplitude
  EXPECT_DOUBLE_EQ(q[3], -4.5); // the peak of a negative mean lies below it
  EXPECT_DOUBLE_EQ(q[4], -0.5); // at phase 0: (s4 + s5) / 2
  IntegralValue z;
  const AcIntegralResult zero = FormatIntegralResult(z, 0x212, 30);
  EXPECT_EQ(zero[0], 0);
  EXPECT_EQ(zero[1], 0);
}

TEST(AcContourModel, ArcsClosureAreasAndStates) {
  AcContour k;
  EXPECT_EQ(k.GetState(), 1);
  const AcContourPart& up = k.AddPart({0, 0}, {}, {1, 0}, {}, kPi / 2);
  EXPECT_NEAR(up.centre.x, 0.5, 1e-12);
  EXPECT_NEAR(up.centre.y, 0.5, 1e-12);
  EXPECT_NEAR(up.radius, std::sqrt(0.5), 1e-12);
  EXPECT_FALSE(up.clockwise);
  AcContour c;
  const AcContourPart& down = c.AddPart({0, 0}, {}, {1, 0}, {}, -kPi / 2);
  EXPECT_NEAR(down.centre.y, -0.5, 1e-12);
  EXPECT_TRUE(down.clockwise);
  // A unit square drawn counter-clockwise, its last point near the start: it snaps and closes.
  AcContour sq;
  sq.AddPart({0, 0}, {}, {1, 0}, {}, 0);
  EXPECT_EQ((sq.Update(0.01), sq.GetState()), 3);
  sq.AddPart({1, 0}, {}, {1, 1}, {}, 0);
  sq.AddPart({1, 1}, {}, {0, 1}, {}, 0);
  sq.AddPart({0, 1}, {}, {0.005, 0.01}, {}, 0);
  sq.Update(0.01);
  ASSERT_TRUE(sq.Branches()[0].closed);
  EXPECT_EQ(sq.Branches()[0].parts.back().end.x, 0);
  EXPECT_NEAR(sq.TotalArea(), 1, 1e-12);
  EXPECT_TRUE(sq.EnclosesArea());
  EXPECT_EQ(sq.GetState(), 0);
  sq.Reverse();
  EXPECT_NEAR(sq.TotalArea(), -1, 1e-12);
  EXPECT_FALSE(sq.EnclosesArea());
  // A circle of two half arcs: the area of the disc.
  AcContour disc;
  DrawCircle(disc, 2);
  EXPECT_NEAR(disc.TotalArea(), 4 * kPi, 1e-9);
  EXPECT_NEAR(disc.TotalLength(), 4 * kPi, 1e-9);
  // A start at a model vertex closes only at the same vertex.
  AcContour v;
  v.AddPart({0, 0}, {2, 7}, {1, 0}, {}, 0);
  v.AddPart({1, 0}, {}, {0, 0.001}, {}, 0);
  v.Update(0.01);
  EXPECT_FALSE(v.Branches()[0].closed);
  // Undo removes the parts one by one, then the branch.
  EXPECT_TRUE(v.RemoveLastStep());
  EXPECT_TRUE(v.RemoveLastStep());
  EXPECT_TRUE(v.Empty());
  EXPECT_FALSE(v.RemoveLastStep());
}

}  // namespace

TEST(AcWizardPageFonts, FontTextsGiveFaceSizeAndStylesOrNoFont) {
  struct Case {
    const char* text;
    bool made;
    const char* face;
    int points;
    bool bold, italic, underline, strikeOut;
  };
  const Case cases[] = {
      {"Arial\n14\nb", true, "Arial", 14, true, false, false, false},
      {"Times New Roman\n10\nius", true, "Times New Roman", 10, false, true, true, true},
      {"Courier\n9", true, "Courier", 9, false, false, false, false},  // no style line
      {"Courier\n9\nxb", true, "Courier", 9, true, false, false, false},  // unknown letters ignored
      {"Courier\r\n11pt\r\nb", true, "Courier", 11, true, false, false, false},
      {"", false, "", 0, false, false, false, false},
      {"Arial", false, "", 0, false, false, false, false},          // no size
      {"Arial\nbig\nb", false, "", 0, false, false, false, false},  // size not a number
      {"Arial\n0\nb", false, "", 0, false, false, false, false},
      {"\n12\nb", false, "", 0, false, false, false, false},  // no face
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto spec = DavuZaduzEddy::FontSpecFromText(c.text);
    ASSERT_EQ(spec.has_value(), c.made);
    if (!spec) continue;
    EXPECT_EQ(spec->face, c.face);
    EXPECT_EQ(spec->points, c.points);
    EXPECT_EQ(spec->bold, c.bold);
    EXPECT_EQ(spec->italic, c.italic);
    EXPECT_EQ(spec->underline, c.underline);
    EXPECT_EQ(spec->strikeOut, c.strikeOut);
  }
  EXPECT_FALSE(DavuZaduzEddy::FontSpecOfString(31999).has_value());  // a string no table holds
  const auto title = DavuZaduzEddy::FontSpecOfString(DavuZaduzEddy::kWizardTitleFont);
  ASSERT_TRUE(title.has_value());
  EXPECT_TRUE(title->bold);
}

namespace {

TEST(AcValuesChapters, TheFirstChapterDoesNotOpenWhileItsHeadingSaysItIsEmpty) {
  ShowDoc& doc = Wire().doc;
  AcContour contour;
  AcValuesModel model(doc, contour);
  vv::ValuesItem& local = *model.Local().Root();
  local.expanded = false;
  EXPECT_TRUE(model.AllowExpand(local, true));
  // The heading's text as the second line of 35050 says (any case): refused to open.
  const std::string empty = kv::common::GetLine(kv::common::LoadResString(35050), 1);
  ASSERT_FALSE(empty.empty());
  std::string upper = empty;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const std::string& name : {empty, upper}) {
    local.name = name;
    EXPECT_FALSE(model.AllowExpand(local, true)) << name;
    EXPECT_TRUE(model.AllowExpand(local, false)) << name;  // closing is always allowed
  }
  // Only the first chapter's heading is held back.
  vv::ValuesItem& integral = *model.Integral().Root();
  integral.name = empty;
  integral.expanded = false;
  EXPECT_TRUE(model.AllowExpand(integral, true));
}

}  // namespace
