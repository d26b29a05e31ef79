// The kernel container and the kernel's own answers: boxes, extra vertices, tessellation,
// containment and measures.

#include "geom3d/import/tessellation.h"
#include "geom3d/kernel/c3d_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace kv::geom3d {
namespace {

// The container answers in metres while the kernel model's gabarit is in millimetres, hence the
// factor 0.001. The y side checks the scale against a known size: 30 mm must come out as 0.030.
TEST(C3dModel, BoxIsEmptyWithoutKernelModelAndInMetresWithOne) {
  C3dModel c;
  EXPECT_TRUE(c.box().isEmpty());
  EXPECT_TRUE(c.isEmpty());
  EXPECT_EQ(c.itemCount(), 0u);
  c.addItem(kernel::makeBox({-10, 0, 5}, 20, 30, 40), kernel::kProgramItemName);
  const kernel::Cube b = c.box();
  const kernel::Cube g = c.kernelModel()->gabarit();
  EXPECT_DOUBLE_EQ(b.pmin.x, g.pmin.x * 0.001);
  EXPECT_DOUBLE_EQ(b.pmax.z, g.pmax.z * 0.001);
  EXPECT_NEAR(b.pmax.y - b.pmin.y, 0.030, 1e-9);
}

// Asking twice without a kernel model shows that a failed request leaves nothing behind. Resetting
// the kernel model then gives an empty one, which is enough for a tessellation with no meshes, and
// the repeated call must return the same object.
TEST(C3dModel, TessellationIsMadeOnceAndOnlyWithAKernelModel) {
  C3dModel c;
  EXPECT_EQ(c.tessellation(), nullptr);
  EXPECT_EQ(c.tessellation(), nullptr);
  c.resetKernelModel();
  import::C3Dtessellation* t = c.tessellation();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->meshCount(), 0u);
  EXPECT_EQ(c.tessellation(), t);
}

TEST(C3dModel, IsSingleAssemblyOnlyForOneAssembly) {
  C3dModel c;
  EXPECT_FALSE(c.isSingleAssembly());
  c.addItem(kernel::makeBox({0, 0, 0}, 1, 1, 1), kernel::kProgramItemName);
  EXPECT_FALSE(c.isSingleAssembly());
  // Clears out the box, so that the assembly added next is the sole root item; a second assembly
  // then makes the answer false again.
  c.resetKernelModel();
  c.addItem(std::make_shared<kernel::Assembly>(), kernel::kProgramItemName);
  EXPECT_TRUE(c.isSingleAssembly());
  c.addItem(std::make_shared<kernel::Assembly>(), kernel::kProgramItemName);
  EXPECT_FALSE(c.isSingleAssembly());
}

TEST(C3dModel, RemovingTheMiddleExtraVertexKeepsTheOthersInOrder) {
  C3dModel c;
  kernel::Vertex* a = c.addVertex(0.001, 0, 0);
  kernel::Vertex* b = c.addVertex(0.002, 0, 0);
  kernel::Vertex* d = c.addVertex(0.003, 0, 0);
  // addVertex takes metres and the vertex keeps millimetres, so 0.002 reads back as 2.0.
  EXPECT_DOUBLE_EQ(b->point().x, 2.0);
  c.removeVertex(b);
  ASSERT_EQ(c.extraVertices().size(), 2u);
  EXPECT_EQ(c.extraVertices()[0].get(), a);
  EXPECT_EQ(c.extraVertices()[1].get(), d);
}

// The replacement must take over both the old item's place among the roots and its simpleName,
// here 7, which the caller doesn't pass again. The old pointer isn't read after the call.
TEST(C3dModel, ReplaceItemKeepsTheSimpleName) {
  C3dModel c;
  kernel::Item* old = c.addItem(kernel::makeBox({0, 0, 0}, 1, 1, 1), 7);
  kernel::Item* repl = c.replaceItem(old, kernel::makeBox({0, 0, 0}, 2, 2, 2));
  ASSERT_EQ(c.itemCount(), 1u);
  EXPECT_EQ(c.rootItems()[0], repl);
  EXPECT_EQ(repl->simpleName, 7u);
}

TEST(C3dModel, SolidContainsNeedsTheInnerStrictlyInside) {
  C3dModel c;
  auto big = kernel::makeBox({0, 0, 0}, 10, 10, 10);
  struct Case {
    const char* name;
    std::shared_ptr<kernel::Solid> inner;
    bool contained;
  };
  // The outer box spans 0 to 10 on each axis. The third box starts at z = 8 and is 2 high, so its
  // top lies exactly on the wall at 10 although its lower corners are well inside: testing a
  // single vertex would not be enough.
  const Case cases[] = {
      {"inside, apart", kernel::makeBox({4, 4, 4}, 2, 2, 2), true},
      {"first vertex on the boundary", kernel::makeBox({0, 0, 0}, 2, 2, 2), false},
      {"touching the wall from inside", kernel::makeBox({4, 4, 8}, 2, 2, 2), false},
      {"outside", kernel::makeBox({20, 0, 0}, 2, 2, 2), false},
      {"sphere inside", kernel::makeSphere({5, 5, 5}, 2), true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    ASSERT_TRUE(k.inner);
    // The tolerance grows with the outer box: a diagonal of about 17.3 mm gives roughly 1.7e-5 mm.
    EXPECT_EQ(c.solidContains(*big, *k.inner, 1e-6 * big->box().diagonal()), k.contained);
  }
}

TEST(Kernel, MeasuresOfMadeSolids) {
  auto cyl = kernel::makeCylinder({0, 0, 0}, 2, 5);
  ASSERT_TRUE(cyl);
  EXPECT_NEAR(cyl->volume(), std::numbers::pi * 4 * 5, 1e-9);
  // The side face is recognised by its one loop of four edges: two circles and the seam, which is
  // run once in each direction. Starting from 0 makes the area check fail if no face matches.
  double lateral = 0;
  for (const kernel::Face* f : cyl->shell().faces)
    if (f->loopCount() == 1 && f->loop(0)->edgeCount() == 4) lateral = f->area();
  EXPECT_NEAR(lateral, 2 * std::numbers::pi * 2 * 5, 1e-9);
  for (const kernel::Edge* e : cyl->shell().edges)
    if (e->isSeam()) {
      EXPECT_NEAR(e->length(), 5, 1e-12);
    }
  auto sphere = kernel::makeSphere({0, 0, 0}, 3);
  std::size_t poles = 0;
  // A sphere's surface shrinks to a point at each pole, where the shell still holds an edge, so
  // two are expected.
  for (const kernel::Edge* e : sphere->shell().edges) poles += e->isPole() ? 1 : 0;
  EXPECT_EQ(poles, 2u);
}

TEST(Kernel, MakePrismRefusesOpenOutlines) {
  std::string message;
  // Two segments run from (0,0) over (1,0) to (1,1) and never return to the start, so there is no
  // closed area to extrude.
  const kernel::Outline open = {{{0, 0, 1, 0, 0}, {1, 0, 1, 1, 0}}};
  EXPECT_EQ(kernel::makePrism(open, 0, 1, message), nullptr);
  EXPECT_FALSE(message.empty());
  const kernel::Outline square = {{{0, 0, 1, 0, 0}, {1, 0, 1, 1, 0}, {1, 1, 0, 1, 0}, {0, 1, 0, 0, 0}}};
  message.clear();
  // Equal lower and upper heights leave no thickness, so even a closed outline yields null. From 0
  // to 3 the unit square gives a volume of 3.
  EXPECT_EQ(kernel::makePrism(square, 1, 1, message), nullptr);
  auto prism = kernel::makePrism(square, 0, 3, message);
  ASSERT_TRUE(prism) << message;
  EXPECT_NEAR(prism->volume(), 3, 1e-12);
}

// ---- tessellation ----

double distanceToSphere(const kernel::Point& p, double r) { return std::abs(std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z) - r); }

TEST(Tessellation, SphereGridsLieWithinTheSag) {
  C3dModel c;
  const double r = 50;
  c.addItem(kernel::makeSphere({0, 0, 0}, r), kernel::kProgramItemName);
  import::C3Dtessellation* t = c.tessellation();
  ASSERT_NE(t, nullptr);
  // One thousandth of the model's diagonal, in millimetres.
  EXPECT_NEAR(t->sag(), c.kernelModel()->gabarit().diagonal() / 1000, 1e-12);
  const kernel::Solid* s = c.placedSolids()[0].solid;
  for (const kernel::Face* f : s->shell().faces) {
    const kernel::Grid* g = t->grid(f);
    ASSERT_NE(g, nullptr);
    ASSERT_FALSE(g->triangles.empty());
    ASSERT_EQ(g->points.size(), g->normals.size());
    for (const auto& p : g->points) EXPECT_LT(distanceToSphere(p, r), 1e-6);
    // The triangles are a flat list of indices into points, three for each triangle.
    for (std::size_t i = 0; i < g->triangles.size(); i += 3) {
      const auto& a = g->points[g->triangles[i]];
      const auto& b = g->points[g->triangles[i + 1]];
      const auto& d = g->points[g->triangles[i + 2]];
      const kernel::Point m{(a.x + b.x + d.x) / 3, (a.y + b.y + d.y) / 3, (a.z + b.z + d.z) / 3};
      // The grid points lie on the sphere, so a flat triangle departs from it in its interior, and
      // the centroid stands in for the deepest spot. With r = 50 the sag is about 0.173 mm; the
      // factor leaves five percent on top.
      EXPECT_LE(distanceToSphere(m, r), t->sag() * 1.05);
      // Counter-clockwise seen from outside: the triangle's normal points away from the centre.
      const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z, vx = d.x - a.x, vy = d.y - a.y, vz = d.z - a.z;
      const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
      // The sphere is centred on the origin, so the centroid itself serves as the outward
      // direction. Zero is accepted, which lets a triangle without area pass.
      EXPECT_GE(nx * m.x + ny * m.y + nz * m.z, 0.0);
    }
    for (const auto& n : g->normals) EXPECT_NEAR(n.x * n.x + n.y * n.y + n.z * n.z, 1.0, 1e-9);
  }
  for (const kernel::Edge* e : s->shell().edges) {
    const kernel::Polygon3D* p = t->polygon(e);
    ASSERT_NE(p, nullptr);
    // This covers the pole edges too: they need a polygon of at least two points although they
    // have no extent.
    EXPECT_GE(p->points.size(), 2u);
  }
}

TEST(Tessellation, EmptyModelTwoSolidsAndARebuild) {
  C3dModel c;
  c.resetKernelModel();
  kernel::Face unknown;
  EXPECT_EQ(c.tessellation()->grid(&unknown), nullptr);
  // The lookup above already made a tessellation of the empty model; after the drop, the next
  // request builds one from both solids.
  c.dropTessellation();
  c.addItem(kernel::makeBox({0, 0, 0}, 10, 10, 10), kernel::kProgramItemName);
  c.addItem(kernel::makeCylinder({30, 0, 0}, 5, 10), kernel::kProgramItemName);
  import::C3Dtessellation* t = c.tessellation();
  ASSERT_EQ(t->meshCount(), 2u);
  const kernel::Solid* second = c.placedSolids()[1].solid;
  const kernel::Face* face = second->shell().faces[0];
  const kernel::Grid* g = t->grid(face);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->topItem, face);
  // Dropped and rebuilt: found again through the new maps.
  c.dropTessellation();
  // Grids and the tessellation pointer obtained earlier are not used past the drop; the face
  // belongs to the solid, so it still serves as the key.
  ASSERT_NE(c.tessellation()->grid(face), nullptr);
  // A solid added later under the index it is given.
  auto later = kernel::makeBox({0, 50, 0}, 1, 1, 1);
  // Indices 0 and 1 belong to the two solids of the model, so 2 is the next one. This box is never
  // added to the model, and the local pointer keeps it alive for the lookup.
  c.tessellation()->addSolid(*later, 2);
  EXPECT_NE(c.tessellation()->grid(later->shell().faces[3]), nullptr);
}

}  // namespace
}  // namespace kv::geom3d
