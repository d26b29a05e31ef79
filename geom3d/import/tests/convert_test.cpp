// STEP fixtures of our own imported into the user map: entity counts, Euler characteristics,
// beta links, glued touching faces, cavities and nesting.

#include "geom3d/import/convert.h"
#include "geom3d/import/tests/step_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <map>
#include <set>

namespace kv::geom3d {
namespace {

using test::box;
using test::countsOf;
using test::importSolids;
using test::MapCounts;

std::size_t faceCells(const UserModel& m) { return m.number_of_attributes<2>(); }

std::size_t dartsWithBeta(UserModel& m, unsigned i) {
  std::size_t n = 0;
  for (auto it = m.darts().begin(); it != m.darts().end(); ++it) {
    const bool linked = i == 2 ? !m.is_free<2>(it) : !m.is_free<3>(it);
    if (linked) ++n;
  }
  return n;
}

struct SingleSolidCase {
  const char* name;
  std::shared_ptr<kernel::Solid> (*make)();
  MapCounts counts;
  std::size_t loops;  // face cells
  int genus;
};

std::shared_ptr<kernel::Solid> makeBoxSolid() { return box(0, 0, 0, 10, 20, 30); }
std::shared_ptr<kernel::Solid> makeBoxWithHole() {
  auto b = box(0, 0, 0, 10, 10, 10);
  auto c = kernel::makeCylinder({5, 5, -1}, 2, 12);
  return kernel::cut(*b, *c);
}
std::shared_ptr<kernel::Solid> makeCylinderSolid() { return kernel::makeCylinder({0, 0, 0}, 5, 10); }
std::shared_ptr<kernel::Solid> makeSphereSolid() { return kernel::makeSphere({0, 0, 0}, 5); }

TEST(ConvertModel, SingleSolidsGiveTheirCellsAndEulerCharacteristic) {
  const SingleSolidCase cases[] = {
      // 6 faces of 4 darts.
      {"box", makeBoxSolid, {24, 8, 12, 6, 1}, 6, 0},
      // 4 sides, top and bottom with two loops each, the hole's face with its seam.
      {"box with a hole", makeBoxWithHole, {30, 10, 15, 7, 1}, 9, 1},
      // The side with its seam (two circles, the seam twice), top and bottom of one dart.
      {"cylinder", makeCylinderSolid, {6, 2, 3, 3, 1}, 3, 0},
      // The seam twice between the poles; the pole edges make no dart.
      {"sphere", makeSphereSolid, {2, 2, 1, 1, 1}, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto solid = c.make();
    ASSERT_TRUE(solid);
    Model model;
    importSolids({solid}, model);
    UserModel& m = model.userModel();
    EXPECT_EQ(countsOf(m), c.counts);
    EXPECT_EQ(faceCells(m), c.loops);
    // Euler-Poincare over vertices, edges, faces and their loops: V - E + F - (L - F) = 2 (1 - g).
    const long v = static_cast<long>(m.vertices().size()), e = static_cast<long>(m.edges().size()),
               f = static_cast<long>(m.faces().size()), l = static_cast<long>(c.loops);
    EXPECT_EQ(v - e + f - (l - f), 2 * (1 - c.genus));
    // A closed solid: every dart has its beta2, none a beta3.
    EXPECT_EQ(dartsWithBeta(m, 2), m.number_of_darts());
    EXPECT_EQ(dartsWithBeta(m, 3), 0u);
    EXPECT_TRUE(m.is_valid());
    EXPECT_EQ(model.stage(), 1);
  }
}

TEST(ConvertModel, EveryEntityStandsForItsKernelItem) {
  Model model;
  importSolids({makeCylinderSolid()}, model);
  UserModel& m = model.userModel();
  for (auto* v : m.vertices()) EXPECT_NE(v->kernelObject(), nullptr);
  for (auto* e : m.edges()) EXPECT_NE(e->kernelObject(), nullptr);
  for (auto* f : m.faces()) EXPECT_NE(f->kernelObject(), nullptr);
  ASSERT_EQ(m.regions().size(), 1u);
  EXPECT_NEAR(solidVolume(*m.regions()[0]), std::numbers::pi * 25 * 10 * 1e-9, 1e-14);
  // The seam edge is met twice by its face: its two darts are each other's beta2.
  const UserEdge* seam = nullptr;
  for (auto* e : m.edges())
    if (e->kernelObject()->isSeam()) seam = e;
  ASSERT_NE(seam, nullptr);
  const UserDart d = seam->cellDarts().front();
  ASSERT_FALSE(m.is_free<2>(d));
  EXPECT_EQ(m.info(d).face, m.info(m.beta<2>(d)).face);
  EXPECT_EQ(m.info(d).sense, -m.info(m.beta<2>(d)).sense);
}

TEST(ConvertModel, TwoBoxesSharingAFaceShareOneFaceEntity) {
  Model model;
  importSolids({box(0, 0, 0, 10, 10, 10), box(10, 0, 0, 10, 10, 10)}, model);
  UserModel& m = model.userModel();
  // 12 vertices, 20 edges, 11 faces; the shared face's 4 + 4 darts glued by beta3.
  EXPECT_EQ(countsOf(m), (MapCounts{48, 12, 20, 11, 2}));
  EXPECT_EQ(dartsWithBeta(m, 3), 8u);
  EXPECT_EQ(dartsWithBeta(m, 2), 48u);
  std::size_t shared = 0;
  for (UserFace* f : m.faces()) {
    std::set<UserEntity*> regions;
    for (UserDart d : f->cellDarts()) {
      regions.insert(m.entityOf(d, 3));
      if (!m.is_free<3>(d)) regions.insert(m.entityOf(m.beta<3>(d), 3));
    }
    if (regions.size() != 2) continue;
    ++shared;
    // The darts of the other kernel face lie on side -1.
    const UserDart d = f->cellDarts().front();
    const UserDart own = m.info(d).face == f->kernelObject() ? d : m.beta<3>(d);
    EXPECT_EQ(m.info(own).side, 1);
    EXPECT_EQ(m.info(m.beta<3>(own)).side, -1);
    EXPECT_EQ(m.info(m.beta<3>(own)).sense, -m.info(own).sense);
  }
  EXPECT_EQ(shared, 1u);
}

TEST(ConvertModel, SmallBoxOnBigBoxIsImprintedIntoTheBigFace) {
  Model model;
  importSolids({box(0, 0, 0, 10, 10, 10), box(4, 4, 10, 2, 2, 2)}, model);
  UserModel& m = model.userModel();
  // The big top face splits into the inner square (shared) and a ring of two loops.
  EXPECT_EQ(m.regions().size(), 2u);
  EXPECT_EQ(m.faces().size(), 12u);
  EXPECT_EQ(dartsWithBeta(m, 3), 8u);
  EXPECT_EQ(m.vertices().size(), 16u);
  EXPECT_EQ(m.edges().size(), 24u);
}

TEST(ConvertModel, SolidsApartAreNotGlued) {
  Model model;
  importSolids({box(0, 0, 0, 10, 10, 10), box(20, 0, 0, 10, 10, 10)}, model);
  UserModel& m = model.userModel();
  EXPECT_EQ(countsOf(m), (MapCounts{48, 16, 24, 12, 2}));
  EXPECT_EQ(dartsWithBeta(m, 3), 0u);
}

TEST(ConvertModel, ABoxAcrossTwoBoxesIsImprintedIntoBoth) {
  // A and B side by side; C lies across the tops of both, so every pair is split.
  Model model;
  importSolids({box(0, 0, 0, 10, 10, 10), box(10, 0, 0, 10, 10, 10), box(5, 0, 10, 10, 10, 2)}, model);
  UserModel& m = model.userModel();
  ASSERT_EQ(m.regions().size(), 3u);
  // Glued: A with B, A with C, B with C; four darts on either side of each.
  EXPECT_EQ(dartsWithBeta(m, 3), 3u * 8u);
  std::map<std::set<UserEntity*>, int> shared;
  for (UserFace* f : m.faces()) {
    const UserDart d = f->cellDarts().front();
    if (m.is_free<3>(d)) continue;
    ++shared[{m.entityOf(d, 3), m.entityOf(m.beta<3>(d), 3)}];
  }
  EXPECT_EQ(shared.size(), 3u);
  for (const auto& [pair, n] : shared) EXPECT_EQ(n, 1);
  for (UserRegion* r : m.regions()) EXPECT_GT(r->kernelObject()->volume(), 0.0);
}

TEST(RegionNesting, BoxInsideBoxGetsMirrorFaces) {
  Model model;
  importSolids({box(0, 0, 0, 10, 10, 10), box(4, 4, 4, 2, 2, 2)}, model);
  UserModel& m = model.userModel();
  ASSERT_EQ(m.regions().size(), 2u);
  // The big box is the second region by size; it gains a second volume cell.
  UserRegion* big = nullptr;
  UserRegion* small = nullptr;
  for (UserRegion* r : m.regions()) (r->kernelObject()->volume() > 100 ? big : small) = r;
  ASSERT_TRUE(big && small);
  EXPECT_EQ(big->cellCount(), 2u);
  EXPECT_EQ(small->cellCount(), 1u);
  // Six mirror faces of 4 darts; each shares its face, edge and vertex entities with the small box.
  std::size_t mirrored = 0;
  for (auto it = m.darts().begin(); it != m.darts().end(); ++it) {
    if (!m.info(it).mirrored) continue;
    ++mirrored;
    ASSERT_FALSE(m.is_free<3>(it));
    const UserDart q = m.beta<3>(it);
    EXPECT_EQ(m.entityOf(it, 3), big);
    EXPECT_EQ(m.entityOf(q, 3), small);
    EXPECT_EQ(m.entityOf(it, 2), m.entityOf(q, 2));
    EXPECT_EQ(m.entityOf(it, 1), m.entityOf(q, 1));
    EXPECT_EQ(m.entityOf(it, 0), m.entityOf(m.beta<1>(q), 0));
    EXPECT_FALSE(m.is_free<2>(it));
  }
  EXPECT_EQ(mirrored, 24u);
  EXPECT_EQ(m.faces().size(), 12u);
  EXPECT_EQ(m.vertices().size(), 16u);
}

TEST(RegionNesting, ConcentricSpheresNestInTheNextLarger) {
  Model model;
  importSolids({kernel::makeSphere({0, 0, 0}, 30), kernel::makeSphere({0, 0, 0}, 10),
                kernel::makeSphere({0, 0, 0}, 20)},
               model);
  UserModel& m = model.userModel();
  ASSERT_EQ(m.regions().size(), 3u);
  std::map<int, UserRegion*> byRadius;
  for (UserRegion* r : m.regions())
    byRadius[static_cast<int>(std::lround(std::cbrt(r->kernelObject()->volume() * 3 / (4 * std::numbers::pi))))] = r;
  ASSERT_EQ(byRadius.size(), 3u);
  // Every mirror dart lies in the next larger sphere, glued to a dart of the next smaller.
  std::map<UserEntity*, std::set<UserEntity*>> inside;
  for (auto it = m.darts().begin(); it != m.darts().end(); ++it)
    if (m.info(it).mirrored) inside[m.entityOf(it, 3)].insert(m.entityOf(m.beta<3>(it), 3));
  EXPECT_EQ(inside[byRadius[30]], (std::set<UserEntity*>{byRadius[20]}));
  EXPECT_EQ(inside[byRadius[20]], (std::set<UserEntity*>{byRadius[10]}));
  EXPECT_EQ(inside.count(byRadius[10]), 0u);
  EXPECT_EQ(byRadius[30]->cellCount(), 2u);
  EXPECT_EQ(byRadius[20]->cellCount(), 2u);
  EXPECT_EQ(byRadius[10]->cellCount(), 1u);
  // Three sphere faces; the mirrors share them.
  EXPECT_EQ(m.faces().size(), 3u);
}

TEST(RegionNesting, BoxTouchingTheInsideWallIsNotNested) {
  Model model;
  importSolids({box(0, 0, 0, 10, 10, 10), box(0, 4, 4, 2, 2, 2)}, model);
  UserModel& m = model.userModel();
  for (auto it = m.darts().begin(); it != m.darts().end(); ++it) EXPECT_EQ(m.info(it).mirrored, 0);
  // The faces touch with the same orientation: nothing glued either. The big wall's ring of
  // two loops parts the big box's darts into two volume cells of the one region.
  for (auto it = m.darts().begin(); it != m.darts().end(); ++it) EXPECT_TRUE(m.is_free<3>(it));
  ASSERT_EQ(m.regions().size(), 2u);
  EXPECT_EQ(m.regions()[0]->cellCount() + m.regions()[1]->cellCount(), 3u);
}

TEST(ConvertModel, CavityIsFilledByARegionOfItsOwn) {
  auto outer = box(0, 0, 0, 10, 10, 10);
  auto cavity = box(4, 4, 4, 2, 2, 2);
  auto hollow = kernel::cut(*outer, *cavity);
  ASSERT_TRUE(hollow);
  ASSERT_EQ(hollow->shell().shellCount(), 2u);
  Model model;
  importSolids({hollow}, model);
  UserModel& m = model.userModel();
  // The cavity's reversed shell is added to the kernel model and becomes a region.
  EXPECT_EQ(model.kernel().itemCount(), 2u);
  ASSERT_EQ(m.regions().size(), 2u);
  std::size_t mirrored = 0;
  for (auto it = m.darts().begin(); it != m.darts().end(); ++it) {
    if (!m.info(it).mirrored) continue;
    ++mirrored;
    EXPECT_FALSE(m.is_free<3>(it));
    EXPECT_FALSE(m.is_free<2>(it));
  }
  EXPECT_EQ(mirrored, 24u);
  EXPECT_EQ(m.faces().size(), 12u);
}

TEST(ConvertModel, AssemblyOfNestedPartsIsFlattenedToItsSolids) {
  // An assembly holding a solid and a sub-assembly of a placed solid and another solid.
  auto sub = std::make_shared<kernel::Assembly>();
  auto placed = std::make_shared<kernel::Instance>();
  placed->item = box(0, 0, 0, 1, 2, 3);
  placed->placement = kernel::Matrix3D::translation(100, 0, 0);
  sub->items.push_back(placed);
  sub->items.push_back(kernel::makeCylinder({0, 50, 0}, 1, 4));
  auto top = std::make_shared<kernel::Assembly>();
  top->items.push_back(box(-50, 0, 0, 2, 2, 2));
  top->items.push_back(sub);
  kv::test::TempFolder folder;
  C3dModel writer;
  writer.addItem(top, kernel::kProgramItemName);
  const std::string path = (folder / "nested.step").string();
  ASSERT_TRUE(writer.writeStep(path));

  Model model;
  std::string message;
  ASSERT_TRUE(model.kernel().importStep(path, model, &message)) << message;
  const auto solids = model.kernel().placedSolids();
  ASSERT_EQ(solids.size(), 3u);
  EXPECT_EQ(model.kernel().itemCount(), 3u);
  std::multiset<long> volumes;
  for (const auto& ps : solids) volumes.insert(std::lround(ps.solid->volume() * 1000));
  EXPECT_EQ(volumes, (std::multiset<long>{6000, 8000, std::lround(std::numbers::pi * 4 * 1000)}));
  // The placed box lies where its instance put it.
  const auto b = model.kernel().box();
  EXPECT_NEAR(b.pmax.x, 0.101, 1e-9);
  EXPECT_EQ(model.userModel().regions().size(), 3u);
}

TEST(ConvertItem, TankAroundTwoRegionsNestsBoth) {
  Model model;
  importSolids({box(0, 0, 0, 10, 10, 10), box(20, 0, 0, 10, 10, 10)}, model);
  UserModel& m = model.userModel();
  m.regions()[1]->label = "copper";
  m.faces()[3]->label = "ground";
  const UserFace* labelled = m.faces()[3];
  const std::size_t faces = m.faces().size();
  ASSERT_TRUE(model.addTank(0.5));
  // The existing entities stay, labels and all; the tank adds its own six faces.
  EXPECT_EQ(m.regions()[1]->label, "copper");
  EXPECT_EQ(m.faces()[3], labelled);
  EXPECT_EQ(m.faces()[3]->label, "ground");
  EXPECT_EQ(m.faces().size(), faces + 6);
  ASSERT_EQ(m.regions().size(), 3u);
  UserRegion* tank = m.regions()[static_cast<std::size_t>(model.tank().regionIndex)];
  // The tank's own volume cell and one inner boundary per box.
  EXPECT_EQ(tank->cellCount(), 3u);
  EXPECT_EQ(m.regions()[0]->cellCount(), 1u);
  EXPECT_EQ(m.regions()[1]->cellCount(), 1u);
}

TEST(ConvertItem, TankAroundTwoTouchingRegionsGetsOneInnerBoundary) {
  Model model;
  importSolids({box(0, 0, 0, 10, 10, 10), box(10, 0, 0, 10, 10, 10)}, model);
  ASSERT_TRUE(model.addTank(1.0));
  UserModel& m = model.userModel();
  ASSERT_EQ(m.regions().size(), 3u);
  EXPECT_EQ(m.regions()[static_cast<std::size_t>(model.tank().regionIndex)]->cellCount(), 2u);
}

}  // namespace
}  // namespace kv::geom3d
