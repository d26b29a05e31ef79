// Particle kinematics and root solvers; beams through solved fields: a uniform field bends the
// electrons into the analytic parabola, a radial field keeps kinetic plus potential energy.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "data/kinds/item_codes.h"
#include "data/records/label_records.h"
#include "platform/gfx/recording_dc.h"
#include "post/beams/point_source_beam.h"
#include "post/generaldoc/tests/solved_problem.h"

namespace {

using namespace kv::post;
using namespace kv::post::beams;
using namespace solver_testing;

// At 1000 m/s the relativistic correction is about 0.75 v²/c², or 8e-12 of the energy. That is far
// above the few rounding units EXPECT_DOUBLE_EQ allows, so slow speeds have to go through the
// classical formula.
TEST(Kinematics, SpeedAndEnergyInBothRegimes) {
  const double m = 9.109e-31;
  EXPECT_DOUBLE_EQ(EnergyFromSpeed(1000, m), 1000 * 0.5 * (m * 1000));
  const double c = kSpeedOfLight;
  // At half the speed of light the factor 1/sqrt(0.75) - 1 is 0.1547, giving about 1.27e-14 J. The
  // classical formula would give 0.125 m c², about 1.02e-14 J, and fail.
  EXPECT_NEAR(EnergyFromSpeed(0.5 * c, m), m * 8.987551787368176e16 * (1 / std::sqrt(0.75) - 1), 1e-25);
  for (double v : {1000.0, 5.93e5, 0.1 * c, 0.5 * c, 0.99 * c})
    EXPECT_NEAR(SpeedFromEnergy(EnergyFromSpeed(v, m), m), v, 1e-6 * v) << v;
  // 1 eV electron: about 5.93e5 m/s.
  EXPECT_NEAR(SpeedFromEnergy(kElementaryCharge, kElectronMass), 5.93e5, 1e3);
}

TEST(Roots, QuadraticAndCubic) {
  double r1 = 0, r2 = 0, r3 = 0;
  // Coefficients go from the constant term upwards: 2 - 3x + x² has the roots 1 and 2. Read the
  // other way round, the same numbers would give 0.5 and 1.
  EXPECT_EQ(SolveQuadratic(2, -3, 1, r1, r2, false), 2);
  EXPECT_DOUBLE_EQ(r1, 1);
  EXPECT_DOUBLE_EQ(r2, 2);
  EXPECT_EQ(SolveQuadratic(2, -3, 1, r1, r2, true), 2);
  EXPECT_DOUBLE_EQ(r1, 1);
  // x² + 1 has no real root. The return value -2 marks a complex pair, with the real part 0 in r1
  // and the imaginary part 1 in r2.
  EXPECT_EQ(SolveQuadratic(1, 0, 1, r1, r2, false), -2);
  EXPECT_DOUBLE_EQ(r1, 0);
  EXPECT_DOUBLE_EQ(r2, 1);
  // The roots of (x - 1)(x - 2)(x - 3) are expected as 3, 1, 2, so a caller must not take them to
  // be sorted.
  EXPECT_EQ(SolveCubic(-6, 11, -6, 1, r1, r2, r3), 3);
  EXPECT_NEAR(r1, 3, 1e-9);
  EXPECT_NEAR(r2, 1, 1e-9);
  EXPECT_NEAR(r3, 2, 1e-9);
  EXPECT_EQ(SolveCubic(-1, 0, 0, 1, r1, r2, r3), 1);
  EXPECT_NEAR(r1, 1, 1e-12);
  // A triple root is counted with its multiplicity, hence 3 and not 1.
  EXPECT_EQ(SolveCubic(-8, 12, -6, 1, r1, r2, r3), 3);  // (x - 2)³
  EXPECT_NEAR(r1, 2, 1e-9);
}

bool Near(double a, double b) { return std::fabs(a - b) < 1e-9; }

/// A 2 m x 1 m plate, U = 0 at x = 0 and U = 1 V at x = 2: E = (-0.5, 0) V/m everywhere.
struct UniformField {
  // Declared before the solved problem that is built from it, so it is destroyed after it.
  SolverCase c{"beam-uniform", 0};
  std::unique_ptr<post_test::SolvedProblem> solved;
  // Geometry comes first, then the labels that pick areas and edges by position, then the data for
  // those labels, and the solve last. The top and bottom edges get no fixed potential, so the
  // field can run parallel to them.
  UniformField() {
    c.model.Polygon({{0, 0}, {2, 0}, {2, 1}, {0, 1}}, 0.1f);
    c.model.LabelArea({1, 0.5}, "Vacuum");
    c.model.LabelEdges([](Point a, Point b) { return Near(a.x, 0) && Near(b.x, 0); }, "Low");
    c.model.LabelEdges([](Point a, Point b) { return Near(a.x, 2) && Near(b.x, 2); }, "High");
    LabelFile::Pair(c.Block("Vacuum"), ItemCode::kMaterial, StoredPermittivityPair(1));
    // The first number is the potential in volts: 0 on Low, 1 on High.
    LabelFile::Floats(c.Edge("Low"), ItemCode::kEdgeFixed, {0, 0, 0});
    LabelFile::Floats(c.Edge("High"), ItemCode::kEdgeFixed, {1, 0, 0});
    solved = std::make_unique<post_test::SolvedProblem>(c);
  }
};

TEST(PointSourceBeam, UniformFieldGivesTheParabola) {
  UniformField field;
  // The first star opens the unique_ptr, the second asks the SolvedProblem for its document.
  ResultsDocument& doc = **field.solved;
  PointSourceBeam beam(doc);
  beam.settings.trajectoryCount = 3;
  // The fan spans about 69° to 109°, on both sides of the vertical. A 1 eV electron sent straight
  // up needs about 1.6 µs for the 0.95 m to the top edge and drifts about 0.11 m towards +x on the
  // way, so the bend is far larger than the 1e-6 tolerance below.
  beam.settings.azimuthFirst = 1.2, beam.settings.azimuthLast = 1.9;
  const double x0 = 0.55, y0 = 0.05;
  ASSERT_TRUE(beam.SetSource(x0, y0));
  int drawn = 0;
  beam.Compute([&](const Piece&) { ++drawn; });
  ASSERT_TRUE(beam.Computed());
  ASSERT_EQ(beam.Trajectories().size(), 3u);
  EXPECT_GT(drawn, 10);
  // The electron's acceleration q E / m along +x (the field points to -x).
  const PointRecord mid = doc.RecordAt(doc.LocateInMesh(1, 0.5), 1, 0.5);
  // A negative charge times a field of -0.5 V/m gives a positive acceleration, about 8.8e10 m/s².
  const double ax = beam.settings.charge * mid.V[0] / beam.settings.mass;
  EXPECT_GT(ax, 0);
  for (int i = 0; i < 3; ++i) {
    const Trajectory& t = beam.Trajectories()[static_cast<std::size_t>(i)];
    ASSERT_GT(t.pieces.size(), 5u) << i;
    const double phi = beam.Azimuth(i), v = beam.settings.speed;
    double time = 0;
    for (const Piece& p : t.pieces) {
      // A piece's duration counts from its own start, so the sum gives the time since launch that
      // the closed formula needs. Checking each piece end also catches an error that builds up
      // from triangle to triangle.
      time += p.duration;
      const double x = x0 + v * std::cos(phi) * time + ax * time * time / 2, y = y0 + v * std::sin(phi) * time;
      EXPECT_NEAR(p.endPos[0], x, 1e-6) << "trajectory " << i << " t " << time;
      EXPECT_NEAR(p.endPos[1], y, 1e-6) << "trajectory " << i << " t " << time;
    }
    // It ends on the plate's boundary.
    const Vec3& end = t.pieces.back().endPos;
    // The distance to the nearest of the four sides: an end at (0.7, 1) gives min(0.7, 1.3, 1, 0)
    // = 0.
    const double border = std::min({end[0], 2 - end[0], end[1], 1 - end[1]});
    EXPECT_NEAR(border, 0, 1e-6);
  }
  // Picking: the nearest point of the nearest trajectory, with its time and path.
  const Trajectory& middle = beam.Trajectories()[1];
  const Piece& piece = middle.pieces[middle.pieces.size() / 2];
  // With no index given the whole fan is searched, so the pick also has to name the right
  // trajectory.
  const std::optional<BeamPick> pick = beam.PickNearest(piece.endPos);
  ASSERT_TRUE(pick);
  EXPECT_EQ(pick->trajectory, 1);
  EXPECT_LT(pick->distance, 1e-9);
  double time = 0;
  for (const Piece& p : middle.pieces) {
    time += p.duration;
    // The comparison is by address. It works because piece is a reference into this same vector;
    // with a copy the loop would run to the end and sum the whole flight.
    if (&p == &piece) break;
  }
  EXPECT_NEAR(pick->timeToPoint, time, 1e-9 * time + 1e-15);
  EXPECT_GT(pick->pathToPoint, 0);
  // Drawing: 19 segments per piece.
  kv::gfx::RecordingDC dc;
  // Index 1 limits the drawing to the middle trajectory, so the number of recorded lines must
  // match its pieces alone.
  beam.Draw(dc, 400, 10, 10, 1);
  const auto lines = dc.OfKind(kv::gfx::Primitive::Kind::Line);
  ASSERT_EQ(lines.size(), middle.pieces.size());
  EXPECT_EQ(lines.front()->points.size(), 20u);
}

TEST(PointSourceBeam, SourcesOutsideOrOnTheMeshAreRefused) {
  UniformField field;
  PointSourceBeam beam(**field.solved);
  ASSERT_TRUE(beam.SetSource(0.55, 0.05));
  EXPECT_FALSE(beam.SetSource(3, 0.5));    // outside
  EXPECT_FALSE(beam.SetSource(-0.1, 0.5));
  EXPECT_FALSE(beam.SetSource(0, 0));      // a mesh vertex
  // The refused calls above must leave the first accepted source in place.
  EXPECT_DOUBLE_EQ(beam.settings.source[0], 0.55);
}

TEST(PointSourceBeam, RadialFieldKeepsTheEnergy) {
  // A coaxial gap: U = 100 V on r = 1, 0 V on r = 5.
  SolverCase c("beam-radial", 0);
  c.model.Circle(0, 0, 5, 0.2f);
  c.model.Circle(0, 0, 1, 0.05f);
  c.model.LabelArea({3, 0}, "Gap");
  // Both ends of an edge must lie within the limit. A radius of 1.5 separates the circle at 1 from
  // the one at 5, and 4.5 does the same from the other side.
  c.model.LabelEdges([](Point p, Point q) { return std::hypot(p.x, p.y) < 1.5 && std::hypot(q.x, q.y) < 1.5; }, "Inner");
  c.model.LabelEdges([](Point p, Point q) { return std::hypot(p.x, p.y) > 4.5 && std::hypot(q.x, q.y) > 4.5; }, "Outer");
  LabelFile::Pair(c.Block("Gap"), ItemCode::kMaterial, StoredPermittivityPair(1));
  LabelFile::Floats(c.Edge("Inner"), ItemCode::kEdgeFixed, {100, 0, 0});
  LabelFile::Floats(c.Edge("Outer"), ItemCode::kEdgeFixed, {0, 0, 0});
  post_test::SolvedProblem solved(c);
  ResultsDocument& doc = *solved;
  struct Case {
    double electronVolts;
  } cases[] = {{5}, {40}};
  for (const Case& k : cases) {
    PointSourceBeam beam(doc);
    beam.settings.kineticEnergy = k.electronVolts * kElementaryCharge;
    // Energy and speed are separate fields that nothing in the settings keeps in step, so both are
    // set.
    beam.settings.speed = SpeedFromEnergy(beam.settings.kineticEnergy, beam.settings.mass);
    beam.settings.trajectoryCount = 5;
    beam.settings.azimuthFirst = 0.3, beam.settings.azimuthLast = 1.2;
    ASSERT_TRUE(beam.SetSource(3.01, 0.013));
    beam.Compute();
    const double u0 = *doc.ValueAt(0, 3.01, 0.013);
    // The potential near r = 3.01 is 100 ln(5 / 3.01) / ln 5, about 31.5 V. A 5 eV electron
    // therefore starts with a total of about -26.5 eV, and this sum should stay constant along its
    // path.
    const double total0 = beam.settings.kineticEnergy + beam.settings.charge * u0;
    int checked = 0;
    for (const Trajectory& t : beam.Trajectories()) {
      ASSERT_GT(t.pieces.size(), 10u);
      for (const Piece& p : t.pieces) {
        const std::optional<double> u = doc.ValueAt(0, p.endPos[0], p.endPos[1]);
        // A piece may end on the border of the mesh, where no value need be found. Such ends are
        // skipped, and the count after the loops makes sure that enough were really compared.
        if (!u) continue;
        const double v2 = p.endVel[0] * p.endVel[0] + p.endVel[1] * p.endVel[1] + p.endVel[2] * p.endVel[2];
        const double total = 0.5 * beam.settings.mass * v2 + beam.settings.charge * *u;
        // Linear elements and a cubic per triangle: within a percent of the 100 eV gap.
        EXPECT_NEAR(total, total0, 0.01 * 100 * kElementaryCharge) << k.electronVolts << " eV";
        ++checked;
      }
    }
    EXPECT_GT(checked, 50);
  }
}

}  // namespace
