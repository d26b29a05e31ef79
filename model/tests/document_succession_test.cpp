// Documents made, spaced and dropped one after another in one process. Bare documents (no
// view, records allocated and linked outside operations) leave the spacing's node marks
// noted and never cleared by an operation's end; a later document whose pools take over the
// freed memory must not meet those notes as records of its own.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "model/edit/auto_spacing.h"
#include "model/tests/document_fixture.h"

namespace {

using namespace ModelSpace;

// A bare document holding closed loops of straight edges, their rings linked as the
// document links them, and loose nodes without edges.
class BareModel {
public:
  BareModel() {
    doc = std::make_unique<CModelDocImpl>(model_test::MeshServices());
    doc->autoDelete = false;
  }

  maNode* Node(float x, float y) {
    maNode* n = doc->GetNodePool().Alloc();
    n->x = x;
    n->y = y;
    n->label = -1;
    return n;
  }

  void Loop(const std::vector<std::pair<float, float>>& points) {
    std::vector<maNode*> nodes;
    for (auto [x, y] : points) nodes.push_back(Node(x, y));
    const std::size_t n = nodes.size();
    std::vector<maEdge*> edges;
    for (std::size_t i = 0; i < n; ++i) {
      maEdge* e = doc->GetEdgePool().Alloc();
      e->tips[1].node = nodes[i];
      e->tips[0].node = nodes[(i + 1) % n];
      e->label = -1;
      edges.push_back(e);
    }
    for (std::size_t i = 0; i < n; ++i) {
      maEdge* e = edges[i];
      maEdge* before = edges[(i + n - 1) % n];
      e->tips[0].next = &before->tips[1];
      before->tips[1].next = &e->tips[0];
      nodes[i]->first = &e->tips[0];
    }
  }

  // A grid of squares with sides `side` from (x0, 0), loose nodes between them; then every
  // `given`-th node of the document (0: none) keeps a spacing of its own.
  void Fill(float x0, int cells, float side, int given) {
    for (int j = 0; j < cells; ++j)
      for (int i = 0; i < cells; ++i) {
        const float x = x0 + static_cast<float>(i) * 2 * side, y = static_cast<float>(j) * 2 * side;
        Loop({{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}});
        Node(x + 1.5f * side, y + 1.5f * side);
      }
    if (given == 0) return;
    int k = 0;
    CMaNodePool::Cursor c;
    for (maNode* n = c.First(doc->GetNodePool()); n; n = c.Next(), ++k)
      if (k % given == 0) {
        n->flags |= kNodeOwnSpacing;
        n->spacing = 0.05f * side * static_cast<float>(1 + k % 5);
      }
  }

  void Space() {
    doc->spacingOutOfDate = true;
    UpdateAutomaticSpacing(*doc);
  }

  std::vector<float> Spacings() const {
    std::vector<float> s;
    CMaNodePool::Cursor c;
    for (maNode* n = c.First(doc->GetNodePool()); n; n = c.Next()) s.push_back(n->spacing);
    return s;
  }

  // Whether the address lies in one of the document's record pools.
  bool Holds(const void* p) const {
    return doc->GetNodePool().IndexOf(p) >= 0 || doc->GetEdgePool().IndexOf(p) >= 0 ||
           doc->GetAreaPool().IndexOf(p) >= 0;
  }

  std::unique_ptr<CModelDocImpl> doc;
};

// The addresses of a document's live nodes and edges, sorted.
std::vector<std::uintptr_t> RecordAddresses(CModelDocImpl& doc) {
  std::vector<std::uintptr_t> at;
  CMaNodePool::Cursor nc;
  for (maNode* n = nc.First(doc.GetNodePool()); n; n = nc.Next()) at.push_back(reinterpret_cast<std::uintptr_t>(n));
  CMaEdgePool::Cursor ec;
  for (maEdge* e = ec.First(doc.GetEdgePool()); e; e = ec.Next()) at.push_back(reinterpret_cast<std::uintptr_t>(e));
  std::sort(at.begin(), at.end());
  return at;
}

TEST(DocumentSuccessionTest, ADroppedDocumentLeavesNoMarkNotesBehind) {
  // A document alive all along, spaced outside operations: its notes stay listed.
  BareModel other;
  other.Fill(0, 2, 1.0f, 0);
  other.Space();
  std::vector<std::uintptr_t> records;
  {
    BareModel first;
    first.Fill(0, 6, 1.0f, 0);
    first.Space();
    first.Fill(-10, 2, 0.5f, 3);
    first.Space();
    records = RecordAddresses(*first.doc);
    ASSERT_FALSE(records.empty());
  }
  MarkedRecords noted;
  TakeMarkedRecords(noted);
  int others = 0, dropped = 0;
  for (PoolItemHeader* h : noted.records) {
    NoteMarkedRecord(h);
    if (other.Holds(h)) ++others;
    else if (std::binary_search(records.begin(), records.end(), reinterpret_cast<std::uintptr_t>(h))) ++dropped;
  }
  EXPECT_EQ(dropped, 0) << "notes naming records of the dropped document";
  EXPECT_GT(others, 0);
}

// Positions and spacings of every node, in pool order.
std::vector<float> NodeValues(CModelDocImpl& doc) {
  std::vector<float> v;
  CMaNodePool::Cursor c;
  for (maNode* n = c.First(doc.GetNodePool()); n; n = c.Next()) v.insert(v.end(), {n->x, n->y, n->spacing});
  return v;
}

// A model built and spaced in operations of a document with a view (each operation's end
// clears the marks noted), in both modes; the node values after each spacing.
std::pair<std::vector<float>, std::vector<float>> SpacedInOperations() {
  model_test::RecordingView view;
  BareModel m;
  m.doc->AddView(&view);
  SelectionContext context;
  context.isView = 1;
  context.separateSteps = 1;
  context.owner = &view;
  auto run = [&](unsigned tag, auto&& fn) {
    m.doc->DoOperation(std::make_unique<model_test::TagOperation>(tag), context);
    fn();
    m.doc->EndOperation();
  };
  std::pair<std::vector<float>, std::vector<float>> values;
  run(1, [&] { m.Fill(0, 5, 1.0f, 0); });
  run(2, [&] { m.Space(); });
  values.first = NodeValues(*m.doc);
  run(3, [&] { m.Fill(-10, 3, 0.25f, 4); });
  run(4, [&] { m.Space(); });
  values.second = NodeValues(*m.doc);
  m.doc->RemoveView(&view);
  return values;
}

// The same model spaced in a fresh document, and again after bare documents of other shapes
// were spaced and dropped (their memory free for the next pools): the results agree.
TEST(DocumentSuccessionTest, SpacingAfterDroppedBareDocumentsKeepsItsResults) {
  const auto expected = SpacedInOperations();
  for (int round = 0; round < 4; ++round) {
    {
      BareModel dropped;
      dropped.Fill(0, 4 + round, 0.75f, 0);
      dropped.Space();
      dropped.Fill(-10, 3, 0.5f, 2 + round);
      dropped.Space();
    }
    const auto got = SpacedInOperations();
    EXPECT_EQ(got.first, expected.first) << "estimated, round " << round;
    EXPECT_EQ(got.second, expected.second) << "interpolated, round " << round;
  }
}

}  // namespace
