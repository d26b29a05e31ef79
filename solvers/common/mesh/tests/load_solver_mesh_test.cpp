// The solver mesh read from model files that the model code writes: two meshed squares sharing
// an edge, their half-edge structure, a Laplace problem on the mesher's triangulation that a
// linear field solves exactly, and damaged or truncated files refused with a message.

#include "solvers/common/mesh/load_solver_mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <vector>

#include "model/file/model_file.h"
#include "model/file/model_file_records.h"
#include "model/mesh/area_mesh.h"
#include "model/tests/area_mesh_fixture.h"
#include "platform/base/io/file.h"
#include "platform/base/io/file_exception.h"
#include "solvers/common/elements/assemble_block.h"
#include "solvers/common/equations/interface_solver.h"
#include "solvers/common/factor/factor.h"
#include "solvers/common/mesh/solver_message.h"

namespace {

using namespace SolverSpace;
using kv::base::FileException;
using kv::base::ArchiveException;
using kv::base::MemFile;
using Bytes = std::vector<std::uint8_t>;

class SolverMeshFile : public model_test::MeshDocumentTest {
protected:
  /// Two unit squares side by side, meshed with spacing 0.25; the left one labelled.
  Bytes TwoSquares() {
    using namespace ModelSpace;
    auto n = Nodes({{0, 0}, {1, 0}, {2, 0}, {2, 1}, {1, 1}, {0, 1}}, 0.25f);
    Ring(n);
    NewEdge(n[1], n[4]);
    auto faces = Link();
    maLabel* label = doc->GetLabelPool().Alloc();
    std::strcpy(label->name, "SixteenCharsName");
    label->flags |= kLabelUsedByAreas;
    for (maArea* a : faces) {
      if (a->Contains({0.5f, 0.5f}) == 2) a->label = 0;
      Run(1, [&] { MeshAreaInDocument(*doc, a); });
    }
    MemFile file;
    file.SetFilePath("/models/two.mod");
    ModelOwnFormatWriter(*doc, file, 1000).Write();
    const auto d = file.Data();
    return Bytes(d.begin(), d.end());
  }

  static std::unique_ptr<MemFile> Open(const Bytes& b) {
    auto f = std::make_unique<MemFile>();
    f->Write(b.data(), b.size());
    f->SeekToBegin();
    f->SetFilePath("/models/two.mod");
    return f;
  }
};

/// The mesh data of every edge and block (as the solve step reads it), linked into the records.
void LoadMeshData(SolverMesh& mesh, kv::base::File& file) {
  for (SolverEdge& e : mesh.edges) {
    e.flags |= kEdgeUsed;
    e.AllocateInner(e.innerCount);
    for (std::int32_t k = 0; k < e.innerCount; ++k) {
      float xy[2];
      file.ReadExact(xy, sizeof xy);
      e.inner[k].x = xy[0];
      e.inner[k].y = xy[1];
    }
  }
  for (SolverNode& v : mesh.nodes) v.flags |= v.tip ? kNodeUsed : 0;
  for (SolverBlock& b : mesh.blocks) {
    if (!b.firstTip || b.itemCount == 0) continue;  // the outside face carries no mesh
    b.flags |= kBlockUsed;
    b.ring.assign(static_cast<std::size_t>(b.segmentCount), ChainNode{});
    std::int32_t k = 0;
    ForEachBoundaryNode(b, [&](ChainNode* node, EdgeEnd*, std::int32_t) {
      b.ring[static_cast<std::size_t>(k)].x = node->x;
      b.ring[static_cast<std::size_t>(k)].y = node->y;
      ++k;
    });
    std::vector<EdgeItem*> items;
    for (std::int32_t i = 0; i < b.itemCount; ++i) {
      EdgeItem* it = b.items.Alloc();
      it->half[1].side = 1;
      items.push_back(it);
    }
    for (std::int32_t i = 0; i < b.segmentCount; ++i) {
      items[static_cast<std::size_t>(i)]->half[0].far = &b.ring[static_cast<std::size_t>((i + 1) % b.segmentCount)];
      items[static_cast<std::size_t>(i)]->half[1].far = &b.ring[static_cast<std::size_t>(i)];
      b.ring[static_cast<std::size_t>(i)].ring = &items[static_cast<std::size_t>(i)]->half[0];
    }
    for (EdgeItem* it : items) {
      ModelSpace::ModelFileMeshEdge r;
      ModelSpace::ModelFileMeshEdge::Read(r, file);
      it->half[0].next = HalfEdgeAt(items, r.next0);
      it->half[1].next = HalfEdgeAt(items, r.next1);
    }
    b.inner.assign(static_cast<std::size_t>(b.innerCount), NodeCore{});
    for (NodeCore& n : b.inner) {
      ModelSpace::ModelFileMeshNode r;
      ModelSpace::ModelFileMeshNode::Read(r, file);
      n.x = r.x;
      n.y = r.y;
      n.ring = HalfEdgeAt(items, r.tip);
    }
    auto link = [&](NodeCore& n) {
      HalfEdge* h = n.ring;
      int guard = 0;
      do {
        TwinOf(h)->far = &n;
        h = h->next;
        ASSERT_LT(++guard, 1000);
      } while (h != n.ring);
    };
    for (NodeCore& n : b.inner) link(n);
    for (ChainNode& n : b.ring) link(n);
    ValidateBlockRings(b);
  }
}

TEST_F(SolverMeshFile, RecordsRingsAndLabelsOfTwoMeshedSquares) {
  const Bytes bytes = TwoSquares();
  auto owned = Open(bytes);
  MemFile& file = *owned;
  SolverMesh mesh;
  LoadSolverMesh(mesh, file, false);
  EXPECT_EQ(mesh.nodeCount, 6);
  EXPECT_EQ(mesh.edgeCount, 7);
  EXPECT_EQ(mesh.labelCount, 1);
  // Positioned after the area records: header 64, 7 edges, 6 nodes, the areas (narrow form).
  EXPECT_EQ(file.GetPosition(), 64u + 7 * 22 + 6 * 18 + static_cast<std::uint64_t>(mesh.blockCount) * 14);
  for (const SolverEdge& e : mesh.edges) {
    EXPECT_TRUE(e.flags & kEdgeStraight);
    ASSERT_NE(e.First(), nullptr);
    ASSERT_NE(e.Last(), nullptr);
    EXPECT_NE(e.First(), e.Last());
    EXPECT_EQ(e.innerCount, 3);  // length 1, spacing 0.25
  }
  int meshed = 0, labelled = 0;
  for (const SolverBlock& b : mesh.blocks) {
    if (!b.firstTip || b.itemCount == 0) continue;
    ++meshed;
    labelled += b.labelIndex == 0;
    // The boundary walk returns to its start and every end on it names this block.
    std::set<const SolverEdge*> edges;
    const EdgeEnd* e = b.firstTip;
    do {
      EXPECT_EQ(e->block, &b);
      edges.insert(e->edge);
      e = NextBoundaryEnd(e);
    } while (e != b.firstTip);
    EXPECT_EQ(edges.size(), 4u);
    EXPECT_EQ(b.segmentCount, 16);
  }
  EXPECT_EQ(meshed, 2);
  EXPECT_EQ(labelled, 1);
  EXPECT_STREQ(mesh.labels[0].name, "SixteenCharsName");
  EXPECT_EQ(mesh.labels[0].flags, 0x4);  // used by blocks
  EXPECT_EQ(mesh.labels[0].blockRecord, -1);
}

TEST_F(SolverMeshFile, LinearFieldOnTheMeshersTriangulationIsExact) {
  const Bytes bytes = TwoSquares();
  auto owned = Open(bytes);
  MemFile& file = *owned;
  SolverMesh mesh;
  LoadSolverMesh(mesh, file, false);
  LoadMeshData(mesh, file);
  // Prescribe V = 2x + 3y + 1 on the outer boundary; the shared edge stays free.
  auto exact = [](double x, double y) { return 2 * x + 3 * y + 1; };
  for (SolverEdge& e : mesh.edges) {
    const bool outer = !e.ends[0].block || !e.ends[1].block || !(e.ends[0].block->flags & kBlockUsed) ||
                       !(e.ends[1].block->flags & kBlockUsed);
    if (!outer) continue;
    e.flags |= kEdgePotential;
    for (std::int32_t k = 0; k < e.innerCount; ++k) {
      e.inner[k].fixed = 1;
      e.inner[k].work = exact(e.inner[k].x, e.inner[k].y);
    }
    for (SolverNode* v : {e.First(), e.Last()}) {
      v->fixed = 1;
      v->work = exact(v->x, v->y);
    }
  }
  // The compact layer pass of the numerical core on these records.
  for (SolverBlock& b : mesh.blocks) {
    if (!(b.flags & kBlockUsed)) continue;
    std::int32_t k = 0;
    std::vector<ChainNode*> nodes;
    ForEachBoundaryNode(b, [&](ChainNode* node, EdgeEnd*, std::int32_t) {
      ChainNode& r = b.ring[static_cast<std::size_t>(k++)];
      r.fixed = node->fixed;
      r.work = node->work;
      nodes.push_back(node);
    });
    BlockCoefficients c;
    c.flags = b.flags;
    c.kx = c.ky = 1;
    AssembleBlock(AssemblyContext{}, c, b);
    EliminateFixedBoundaryValues(b);
    // Only the shared edge is free on the ring: its nodes get the ring's sums.
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      if (nodes[i]->fixed) continue;
      nodes[i]->diagA += b.ring[i].diagA;
      nodes[i]->diagB += b.ring[i].diagB;
      nodes[i]->load += b.ring[i].load;
    }
    // Chain couplings of the shared edge (walked with it by one block, against by the other).
    k = 0;
    ForEachBoundaryNode(b, [&](ChainNode* node, EdgeEnd* end, std::int32_t i) {
      const ChainNode& r = b.ring[static_cast<std::size_t>(k++)];
      SolverEdge& e = *end->edge;
      if (e.flags & kEdgePotential) return;
      const std::int32_t n = e.innerCount;
      double* aux;
      double* op;
      if (end->side == 0) {
        aux = i < 0 ? &e.auxCoupling : &e.inner[i].auxChain;
        op = i < 0 ? &e.opEndCoupling : &e.inner[i].opChain;
      } else if (i < 0) {
        aux = n ? &e.inner[n - 1].auxChain : &e.auxCoupling;
        op = n ? &e.inner[n - 1].opChain : &e.opEndCoupling;
      } else {
        aux = i > 0 ? &e.inner[i - 1].auxChain : &e.auxCoupling;
        op = i > 0 ? &e.inner[i - 1].opChain : &e.opEndCoupling;
      }
      *aux += r.auxChain;
      *op += r.opChain;
      (void)node;
    });
    DetachBlockBoundary(b);
    FactorBlockInterior(b);
  }
  for (SolverEdge& e : mesh.edges) {
    for (std::int32_t k = 0; k < e.innerCount; ++k) std::swap(e.inner[k].diagA, e.inner[k].diagB);
    if (e.flags & kEdgePotential) continue;
    const std::int32_t n = e.innerCount;
    e.inner[0].load -= e.opEndCoupling * e.First()->work;
    e.opEndCoupling = e.auxCoupling = 0;
    e.inner[n - 1].load -= e.inner[n - 1].opChain * e.Last()->work;
    e.inner[n - 1].opChain = e.inner[n - 1].auxChain = 0;
    FactorEdgeChain(e);
  }
  FactorVertexSystem(mesh);
  EquationObserver quiet;
  SolveLayerEquations(mesh, 1e-24, quiet);
  double worst = 0;
  for (SolverBlock& b : mesh.blocks)
    for (NodeCore& n : b.inner) worst = std::max(worst, std::fabs(n.work - exact(n.x, n.y)));
  for (SolverEdge& e : mesh.edges)
    for (std::int32_t k = 0; k < e.innerCount; ++k) worst = std::max(worst, std::fabs(e.inner[k].work - exact(e.inner[k].x, e.inner[k].y)));
  EXPECT_LT(worst, 1e-5);
}

TEST_F(SolverMeshFile, TruncatedFilesRaiseTheEndOfFileException) {
  const Bytes bytes = TwoSquares();
  const std::size_t cuts[] = {3, 40, 70, 64 + 7 * 22 - 1, 64 + 7 * 22 + 6 * 18 + 5};
  for (std::size_t cut : cuts) {
    Bytes b(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
    auto owned = Open(b);
    MemFile& file = *owned;
    SolverMesh mesh;
    EXPECT_THROW(LoadSolverMesh(mesh, file, false), std::exception) << "cut at " << cut;
  }
  // The label section lies past the end of a file cut after the areas.
  {
    const std::size_t cut = 64 + 7 * 22 + 6 * 18 + 3 * 14;
    Bytes b(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(cut, bytes.size())));
    auto owned = Open(b);
    MemFile& file = *owned;
    SolverMesh mesh;
    EXPECT_THROW(LoadSolverMesh(mesh, file, false), FileException);
  }
}

TEST_F(SolverMeshFile, DamagedReferencesAreRefusedAsTheFilesDamage) {
  const Bytes good = TwoSquares();
  constexpr std::size_t kEdges = 64, kNodes = kEdges + 7 * 22, kAreas = kNodes + 6 * 18;
  struct Damage {
    const char* what;
    std::size_t at;
    std::uint16_t value;
    const char* found;  // in the exception's detail
  };
  const Damage damages[] = {
      {"edge's next end beyond the edges", kEdges + 18, 0x7000, "edge: edge end index out of range"},
      {"edge label beyond the labels", kEdges + 16, 9, "edge: label index out of range"},
      {"node's first end beyond the edges", kNodes + 10, 0x7001, "node: edge end index out of range"},
      {"node ring that never closes", kEdges + 22 + 18, 3, "node ring"},
      {"area start beyond the edges", kAreas + 14 + 10, 0x6000, "area: edge end index out of range"},
      {"area container beyond the areas", kAreas + 8, 40, "area container out of range"},
      {"edge count one more", 12, 8, "Its records do not hold together"},
  };
  for (const Damage& d : damages) {
    Bytes b = good;
    std::memcpy(b.data() + d.at, &d.value, 2);
    auto owned = Open(b);
    MemFile& file = *owned;
    SolverMesh mesh;
    try {
      LoadSolverMesh(mesh, file, false);
      ADD_FAILURE() << d.what << ": loaded";
    } catch (const ArchiveException& e) {
      // The model's reader refuses such a file too: it is named with what is wrong, not
      // reported as a mesh to be made again.
      EXPECT_EQ(e.cause, ArchiveException::badIndex) << d.what;
      EXPECT_EQ(e.fileName, "/models/two.mod") << d.what;
      EXPECT_NE(e.detail.find(d.found), std::string::npos) << d.what << ": " << e.detail;
    } catch (const std::exception& e) {
      ADD_FAILURE() << d.what << ": " << e.what();
    }
  }
}

// Records are read and their rings walked in parallel pieces: with two damaged records far
// apart, the file is refused for the first of them, as a reading in order refuses it.
TEST_F(SolverMeshFile, TheFirstDamagedRecordOfALargeFileIsTheOneNamed) {
  constexpr int kCorners = 3000;
  std::vector<ModelSpace::V2D<float>> points;
  for (int k = 0; k < kCorners; ++k) {
    const double a = 2 * 3.14159265358979 * k / kCorners;
    points.push_back({static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a))});
  }
  Ring(Nodes(points, 0.5f));
  Link();
  MemFile written;
  written.SetFilePath("/models/two.mod");
  ModelSpace::ModelOwnFormatWriter(*doc, written, 1000).Write();
  const Bytes good(written.Data().begin(), written.Data().end());
  {
    SolverMesh mesh;
    LoadSolverMesh(mesh, *Open(good), false);
    ASSERT_EQ(mesh.edges.size(), std::size_t{kCorners});
    ASSERT_EQ(mesh.nodes.size(), std::size_t{kCorners});
    // Every end sits in the ring of the vertex its edge leaves, on the inside or outside face.
    for (const SolverEdge& e : mesh.edges)
      for (const EdgeEnd& end : e.ends) {
        ASSERT_NE(end.far, nullptr);
        ASSERT_NE(end.block, nullptr);
      }
  }
  constexpr std::size_t kEdges = 64, kNodes = kEdges + 22 * std::size_t{kCorners};
  const std::size_t early = 7, late = kCorners - 7;
  const float far = 1e30f;
  const std::uint16_t badLabel = 9, badEnd = 0x7fff;
  struct Damage {
    std::size_t at;
    const void* value;
    std::size_t size;
  };
  const Damage edgeLabel[] = {{kEdges + 22 * early + 16, &badLabel, 2}, {kEdges + 22 * late + 16, &badLabel, 2}};
  const Damage edgeArc[] = {{kEdges + 22 * early + 2, &far, 4}, {kEdges + 22 * late + 2, &far, 4}};
  const Damage nodeOutside[] = {{kNodes + 18 * early + 2, &far, 4}, {kNodes + 18 * late + 2, &far, 4}};
  const Damage nodeEnd[] = {{kNodes + 18 * early + 10, &badEnd, 2}, {kNodes + 18 * late + 10, &badEnd, 2}};
  struct Case {
    const Damage* first;
    const Damage* second;
    const char* found;
  } cases[] = {
      {&edgeLabel[0], &edgeArc[1], "edge: label index out of range"},
      {&edgeArc[0], &edgeLabel[1], "edge arc outside the model's range"},
      {&nodeOutside[0], &nodeEnd[1], "node outside the model's range"},
      {&nodeEnd[0], &nodeOutside[1], "node: edge end index out of range"},
  };
  for (const Case& c : cases) {
    Bytes b = good;
    std::memcpy(b.data() + c.first->at, c.first->value, c.first->size);
    std::memcpy(b.data() + c.second->at, c.second->value, c.second->size);
    for (int round = 0; round < 5; ++round) {
      SolverMesh mesh;
      try {
        LoadSolverMesh(mesh, *Open(b), false);
        ADD_FAILURE() << c.found << ": loaded";
      } catch (const ArchiveException& e) {
        EXPECT_NE(e.detail.find(c.found), std::string::npos) << c.found << ": " << e.detail;
      }
    }
  }
}

// The model document's limits hold here too: a number outside the model's range refuses the
// file instead of reaching the assembly.
TEST_F(SolverMeshFile, NumbersOutsideTheModelRangeAreRefusedAsTheFilesDamage) {
  const Bytes good = TwoSquares();
  constexpr std::size_t kEdges = 64, kNodes = kEdges + 7 * 22;
  struct Damage {
    const char* what;
    std::size_t at;
    float value;
    const char* found;  // in the exception's detail
  };
  const Damage damages[] = {
      {"node x infinite", kNodes + 2, std::numeric_limits<float>::infinity(), "node outside the model's range"},
      {"node y beyond the range", kNodes + 18 + 6, 2e9f, "node outside the model's range"},
      {"node spacing NaN", kNodes + 12, std::numeric_limits<float>::quiet_NaN(), "node outside the model's range"},
      {"edge radius beyond the range", kEdges + 2, 1e30f, "edge arc outside the model's range"},
      {"edge centre NaN", kEdges + 22 + 6, std::numeric_limits<float>::quiet_NaN(), "edge arc outside the model's range"},
  };
  for (const Damage& d : damages) {
    Bytes b = good;
    std::memcpy(b.data() + d.at, &d.value, 4);
    auto owned = Open(b);
    SolverMesh mesh;
    try {
      LoadSolverMesh(mesh, *owned, false);
      ADD_FAILURE() << d.what << ": loaded";
    } catch (const ArchiveException& e) {
      // The model's reader refuses such a file too: it is named with what is wrong, not
      // reported as a mesh to be made again.
      EXPECT_EQ(e.cause, ArchiveException::badIndex) << d.what;
      EXPECT_EQ(e.fileName, "/models/two.mod") << d.what;
      EXPECT_NE(e.detail.find(d.found), std::string::npos) << d.what << ": " << e.detail;
    } catch (const std::exception& e) {
      ADD_FAILURE() << d.what << ": " << e.what();
    }
  }
}

TEST_F(SolverMeshFile, AxisymmetricModelsBelowTheAxisAreRefused) {
  const Bytes good = TwoSquares();
  constexpr std::size_t kNodes = 64 + 7 * 22;
  struct Case {
    float y;
    bool refused;
  };
  for (const Case c : {Case{-1e-9f, true}, Case{0.0f, false}}) {
    Bytes b = good;
    std::memcpy(b.data() + kNodes + 6, &c.y, 4);  // node 0's y
    auto owned = Open(b);
    MemFile& file = *owned;
    SolverMesh mesh;
    if (c.refused) {
      try {
        LoadSolverMesh(mesh, file, true);
        ADD_FAILURE() << "loaded";
      } catch (const SolverMessage& m) {
        EXPECT_EQ(m.MessageId(), kMsgBelowAxis);
      }
    } else {
      EXPECT_NO_THROW(LoadSolverMesh(mesh, file, true));
    }
  }
}

}  // namespace
