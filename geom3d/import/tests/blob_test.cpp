// Item ids, the kernel blob and the name index: numbering, round trips and refused blobs.

#include "geom3d/import/convert.h"
#include "geom3d/import/diagnostics.h"
#include "geom3d/import/item_ids.h"
#include "geom3d/import/name_index.h"
#include "geom3d/import/tests/step_fixtures.h"
#include "platform/base/services/trace.h"

#include <gtest/gtest.h>

#include <string>

namespace kv::geom3d {
namespace {

using import::itemIdOf;

/// A triangular prism: 5 faces, 9 edges, 6 vertices.
std::shared_ptr<kernel::Solid> wedge() {
  std::string message;
  // Each row starts where the row before ended: (0,0) to (4,0), on to (0,4) and back to (0,0).
  // Three walls and two caps make the 5 faces.
  return kernel::makePrism({{{0, 0, 4, 0, 0}, {4, 0, 0, 4, 0}, {0, 4, 0, 0, 0}}}, 0, 2, message);
}

// Uses two solids with different face counts, so that a counter restarted per solid or advanced by
// a fixed amount would show up.
TEST(ItemIds, SolidsThenFacesEdgesVerticesOnOneCounter) {
  C3dModel c;
  c.addItem(kernel::makeBox({0, 0, 0}, 1, 1, 1), kernel::kProgramItemName);
  c.addItem(wedge(), kernel::kProgramItemName);
  import::assignItemIds(c);
  const auto solids = c.placedSolids();
  ASSERT_EQ(solids.size(), 2u);
  EXPECT_EQ(itemIdOf(solids[0].solid, 2), 0);
  EXPECT_EQ(itemIdOf(solids[1].solid, 2), 1);
  const kernel::Shell& a = solids[0].solid->shell();
  const kernel::Shell& b = solids[1].solid->shell();
  ASSERT_EQ(a.faces.size(), 6u);
  ASSERT_EQ(b.faces.size(), 5u);
  // The solids take 0 and 1, so the box has faces 2 to 7, edges 8 to 19 and vertices 20 to 27.
  EXPECT_EQ(itemIdOf(a.faces.front(), 2), 2);
  EXPECT_EQ(itemIdOf(a.faces.back(), 2), 7);
  EXPECT_EQ(itemIdOf(a.edges.front(), 2), 8);
  EXPECT_EQ(itemIdOf(a.vertices.front(), 2), 8 + 12);
  EXPECT_EQ(itemIdOf(a.vertices.back(), 2), 8 + 12 + 7);
  // The wedge carries on from 28: faces 28 to 32, edges 33 to 41, vertices 42 to 47.
  EXPECT_EQ(itemIdOf(b.faces.front(), 2), 28);
  EXPECT_EQ(itemIdOf(b.vertices.back(), 2), 28 + 5 + 9 + 5);
  // Numbering again leaves one id per item.
  import::assignItemIds(c);
  // One attribute is left because setItemId removes the old id before adding the new; merely
  // adding would give 2 here.
  EXPECT_EQ(a.faces[3]->attributes(import::kItemIdType, import::kItemIdSubtype).size(), 1u);
  EXPECT_EQ(itemIdOf(nullptr, 2), -1);
  kernel::Vertex bare({0, 0, 0});
  EXPECT_EQ(itemIdOf(&bare, 2), -1);
}

TEST(ItemIds, VersionChoosesFirstOrLastIdAttribute) {
  kernel::Vertex v({0, 0, 0});
  v.addAttribute({import::kItemIdType, import::kItemIdSubtype, import::kItemIdPrompt, true, 11});
  v.addAttribute({import::kItemIdType, import::kItemIdSubtype, import::kItemIdPrompt, true, 22});
  // Same type but another subtype: this one must be neither read as an id nor removed by
  // setItemId.
  v.addAttribute({import::kItemIdType, 999, "other", true, 33});
  EXPECT_EQ(itemIdOf(&v, 1), 11);
  EXPECT_EQ(itemIdOf(&v, 2), 22);
  import::setItemId(v, 5);
  EXPECT_EQ(itemIdOf(&v, 1), 5);
  // Ids 11 and 22 give way to the single id 5, and the foreign attribute stays, which makes 2.
  EXPECT_EQ(v.allAttributes().size(), 2u);
}

// Without solids the common counter is never used; the extra vertices have their own, starting at
// kExtraVertexIdBase.
TEST(ItemIds, ExtraVerticesOfAnEmptyModel) {
  C3dModel c;
  kernel::Vertex* a = c.addVertex(0, 0, 0);
  kernel::Vertex* b = c.addVertex(1, 0, 0);
  import::assignItemIds(c);
  EXPECT_EQ(itemIdOf(a, 2), 10000000);
  EXPECT_EQ(itemIdOf(b, 2), 10000001);
}

/// Ids and names of every item of a container, by kind.
std::vector<std::pair<std::int32_t, std::string>> idsAndNames(const C3dModel& c) {
  // The order of the entries matters, since the tests compare whole vectors: per solid its own
  // entry, then faces, edges and vertices, and the extra vertices last. A container whose items
  // were read back in another order would therefore differ.
  std::vector<std::pair<std::int32_t, std::string>> out;
  for (const auto& ps : c.placedSolids()) {
    out.emplace_back(itemIdOf(ps.solid, 2), std::to_string(ps.solid->simpleName));
    const kernel::Shell& s = ps.solid->shell();
    for (const auto* f : s.faces) out.emplace_back(itemIdOf(f, 2), f->name());
    for (const auto* e : s.edges) out.emplace_back(itemIdOf(e, 2), e->name());
    for (const auto* v : s.vertices) out.emplace_back(itemIdOf(v, 2), v->name());
  }
  for (const auto& v : c.extraVertices()) out.emplace_back(itemIdOf(v.get(), 2), v->name());
  return out;
}

std::vector<std::uint8_t> blobOfImportedModel(Model& model) {
  // Two boxes meeting in the plane x = 10 and a cylinder standing apart give the blob both
  // touching and curved shapes.
  test::importSolids({test::box(0, 0, 0, 10, 10, 10), test::box(10, 0, 0, 10, 10, 10),
                      kernel::makeCylinder({40, 0, 0}, 3, 8)},
                     model);
  // An extra vertex belongs to no solid, so it tests a separate part of the blob. Ids are assigned
  // after it is added, so that it gets one too.
  model.kernel().addVertex(0.001, 0.002, 0.003);
  import::assignItemIds(model.kernel());
  return import::writeKernelBlob(model.kernel());
}

// Compares the read container with the original at several levels: item count, ids with names,
// volumes, the extra vertex, look-up by name, a second round trip and finally the conversion to a
// user model.
TEST(KernelBlob, RoundTripKeepsItemsIdsNamesAndShapes) {
  Model model;
  const auto blob = blobOfImportedModel(model);
  C3dModel read;
  std::string message;
  ASSERT_TRUE(import::readKernelBlob(read, blob, &message)) << message;
  EXPECT_EQ(read.itemCount(), model.kernel().itemCount());
  EXPECT_EQ(idsAndNames(read), idsAndNames(model.kernel()));
  const auto a = model.kernel().placedSolids(), b = read.placedSolids();
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i].solid->volume(), b[i].solid->volume(), 1e-9);
  ASSERT_EQ(read.extraVertices().size(), 1u);
  // addVertex was given 0.003, and the stored point holds the thousandfold, 3.0: metres going in,
  // millimetres inside.
  EXPECT_DOUBLE_EQ(read.extraVertices()[0]->point().z, 3.0);
  // The names of the read items find them again.
  KernelNameIndex index(read);
  for (const auto& ps : read.placedSolids()) {
    EXPECT_EQ(index.solidByName(ps.solid->simpleName), ps.solid);
    for (kernel::Face* f : ps.solid->shell().faces) EXPECT_EQ(index.faceByName(f->name()), f);
    for (kernel::Edge* e : ps.solid->shell().edges) EXPECT_EQ(index.edgeByName(e->name()), e);
  }
  // Written and read again, it still holds the same.
  C3dModel again;
  ASSERT_TRUE(import::readKernelBlob(again, import::writeKernelBlob(read), &message)) << message;
  // Compares with the first model, not with the one read in between, so a loss in either pass
  // would show.
  EXPECT_EQ(idsAndNames(again), idsAndNames(model.kernel()));
  // The read model converts like the original.
  UserModel user;
  import::convertModel(read, user);
  // Equal dart and face counts show that the conversion finds in the read model the topology it
  // needs.
  EXPECT_EQ(user.number_of_darts(), model.userModel().number_of_darts());
  EXPECT_EQ(user.faces().size(), model.userModel().faces().size());
}

TEST(KernelBlob, CutOrDamagedBlobsAreRefusedAndChangeNothing) {
  Model model;
  const auto blob = blobOfImportedModel(model);
  C3dModel target;
  // The target already holds a recognisable item, a sphere with simpleName 3, so that a partial
  // change by a failed read can be noticed.
  target.addItem(kernel::makeSphere({0, 0, 0}, 1), 3);
  // True when the read fails, gives a reason and leaves the sphere as the single root item. The
  // cut lengths below run one by one up to 64 and then in steps of 97, and stop short of the full
  // blob, which would be accepted.
  auto refused = [&](const std::vector<std::uint8_t>& bytes) {
    std::string message;
    const bool ok = import::readKernelBlob(target, bytes, &message);
    return !ok && !message.empty() && target.itemCount() == 1 && target.rootItems()[0]->simpleName == 3;
  };
  // Every cut of the blob.
  for (std::size_t n = 0; n < blob.size(); n += (n < 64 ? 1 : 97)) EXPECT_TRUE(refused({blob.begin(), blob.begin() + static_cast<long>(n)})) << "cut at " << n;
  // Every byte changed, now and then.
  for (std::size_t i = 0; i < blob.size(); i += 61) {
    auto bad = blob;
    // XOR with a non-zero value is certain to change the byte.
    bad[i] ^= 0x5a;
    std::string message;
    // Some damaged blobs still read and are then installed, so each attempt needs a container of
    // its own.
    C3dModel fresh;
    if (import::readKernelBlob(fresh, bad, &message)) {
      // A change that the framing cannot see (a name's or an attribute's bytes) still reads.
      EXPECT_EQ(fresh.itemCount(), model.kernel().itemCount()) << "byte " << i;
    } else {
      EXPECT_FALSE(message.empty());
    }
  }
  auto trailing = blob;
  // Even one byte left over after a complete blob must cause a refusal.
  trailing.push_back(0);
  EXPECT_TRUE(refused(trailing));
  auto huge = blob;
  // The count now promises far more root items than the remaining bytes can hold, and the reader
  // has to refuse it with a message.
  huge[8] = 0xff;  // the root item count
  huge[9] = 0xff;
  EXPECT_TRUE(refused(huge));
}

TEST(KernelNameIndex, FindsImportedItemsByName) {
  Model model;
  test::importSolids({test::box(0, 0, 0, 10, 10, 10), kernel::makeSphere({50, 0, 0}, 5)}, model);
  KernelNameIndex index(model.kernel());
  EXPECT_EQ(index.solids().size(), 2u);
  const auto solids = model.kernel().placedSolids();
  for (const auto& ps : solids) {
    EXPECT_EQ(index.solidByName(ps.solid->simpleName), ps.solid);
    for (kernel::Face* f : ps.solid->shell().faces) EXPECT_EQ(index.faceByName(f->name()), f);
    for (kernel::Edge* e : ps.solid->shell().edges) EXPECT_EQ(index.edgeByName(e->name()), e);
    // The index meets vertices through edges, so this also shows that each vertex of these solids
    // is an end of some indexed edge.
    for (kernel::Vertex* v : ps.solid->shell().vertices) EXPECT_EQ(index.vertexByName(v->name()), v);
  }
  EXPECT_EQ(index.faceByName("no such face"), nullptr);
  // Six faces of the box and one of the sphere, with no two sharing a name, as a shared name would
  // lower the count.
  EXPECT_EQ(index.faces().size(), 6u + 1u);
  EXPECT_EQ(itemNameText(nullptr), "NONE");
  EXPECT_EQ(nameText(nullptr, true), "");
  // The quoted form begins with a blank, which lets the dumps append it directly after "name=".
  EXPECT_EQ(nameText(solids[0].solid->shell().faces[0], true), " '0:f0'");
}

TEST(KernelNameIndex, DuplicateFaceNamesKeepTheFirstAndAreReported) {
  C3dModel c;
  auto a = kernel::makeBox({0, 0, 0}, 1, 1, 1);
  // Distinct names for all faces of both boxes leave the pair named "same" below as the one clash,
  // which the count of trace lines relies on.
  for (std::size_t i = 0; i < 6; ++i) a->shell().faces[i]->setName("a" + std::to_string(i));
  a->shell().faces[0]->setName("same");
  a->shell().faces[1]->setName("same");
  c.addItem(a, 1);
  // An instance's solid is indexed as if it stood at the top.
  auto inst = std::make_shared<kernel::Instance>();
  inst->item = kernel::makeBox({5, 0, 0}, 1, 1, 1);
  // The simpleName 9 is set on the solid inside the instance; the instance itself is added under
  // 2. Finding 9 later shows that the walk went through the instance.
  inst->item->simpleName = 9;
  for (std::size_t i = 0; i < 6; ++i) static_cast<kernel::Solid&>(*inst->item).shell().faces[i]->setName("b" + std::to_string(i));
  c.addItem(inst, 2);
  std::vector<std::string> lines;
  // The sink writes into the local vector, so the previous sink is put back right after the index
  // is built, before an ASSERT could leave the test early.
  auto previous = kv::base::SetTraceSink([&](std::string_view line) { lines.emplace_back(line); });
  KernelNameIndex index(c);
  kv::base::SetTraceSink(previous);
  // Face 0 comes before face 1 in the walk and so keeps the name; face 1 yields the one reported
  // line.
  EXPECT_EQ(index.faceByName("same"), a->shell().faces[0]);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("Face name 'same' is not unique"), std::string::npos);
  EXPECT_NE(index.solidByName(9), nullptr);
  KernelNameIndex empty{C3dModel{}};
  EXPECT_TRUE(empty.faces().empty());
}

TEST(Diagnostics, DumpsOfAnEmptyModelAndOfATwoPartShell) {
  C3dModel empty;
  EXPECT_NE(dumpModelSummary(empty, "empty").find("empty nSolids=0"), std::string::npos);
  const std::string full = dumpModel(empty, "empty");
  // The totals are written even when there is nothing to walk.
  EXPECT_NE(full.find(" solids:0 faces:0 oriented edges:0 edges:0 vertices:0"), std::string::npos);

  C3dModel c;
  // The small box lies from 4 to 6 inside the cube from 0 to 10 and touches none of its faces, so
  // the cut leaves a closed cavity: two shell parts of 6 faces each.
  auto hollow = kernel::cut(*kernel::makeBox({0, 0, 0}, 10, 10, 10), *kernel::makeBox({4, 4, 4}, 2, 2, 2));
  ASSERT_TRUE(hollow);
  c.addItem(hollow, 0);
  const std::string text = dumpModel(c, "hollow");
  EXPECT_NE(text.find(" faces:12 shells:2"), std::string::npos) << text;
  // Face numbers start at 0 and run on from the outer part into the cavity, so the twelfth face is
  // #11.
  EXPECT_NE(text.find(" face #11 "), std::string::npos);
  EXPECT_NE(dumpModelSummary(c, "s").find("nFaces:12 nShells:2"), std::string::npos);
}

}  // namespace
}  // namespace kv::geom3d
