/*
 * Reads and writes the binary model file. The reader goes through header, edge, node and area
 * records, a topology check, meshes, labels, attributes and extent; records name each other by
 * number, so the pool objects are allocated before the first record is read. Damage in the records
 * refuses the file, while damage in the mesh section mostly costs just the meshes. The writer
 * tidies the pools, checks the count limits, writes the sections in the order the reader expects
 * and finally rewrites the header with the label offset.
 */
#include "model/file/model_file.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

#include "common/geometry_helpers.h"
#include "core/progress/exception.h"
#include "core/progress/messages.h"
#include "model/records/model_errors.h"
#include "model/records/area_cache.h"
#include "model/records/coordinate_range.h"
#include "model/records/walks.h"
#include "platform/base/io/atomic_file.h"
#include "platform/base/io/file_exception.h"
#include "platform/base/services/prompt.h"
#include "kit/format/length_units.h"

namespace ModelSpace {

namespace {

using kv::base::ArchiveException;
using kv::base::File;
using kv::base::FileException;

/// A damaged mesh section: the meshes are dropped, the model stays. The message says what and
/// where.
class MeshDamaged : public kv::lib::Exception {
public:
  explicit MeshDamaged(std::string what) : kv::lib::Exception(kModelErrorCategory, 0, "model file meshes", std::move(what)) {}
  const std::string& Text() const { return message; }
};

// A fault in the mesh section that refuses the whole file (the edges keep their inner nodes
// when the meshes are dropped): carried past the handler of damaged meshes, then raised as the
// archive error it holds.
struct FileRefused {
  ArchiveException error;
};

// The cursor moves on after fn returns, so a caller that wants to free records collects them first
// and frees them after the walk, as PrepareModelForExport does.
template <class Pool, class Fn>
void ForEachLive(Pool& pool, Fn&& fn) {
  typename Pool::Cursor cursor;
  for (auto* r = cursor.First(pool); r; r = cursor.Next()) fn(r);
}

std::string FileTitle(const File& file) { return file.GetFilePath().stem().string(); }

/// Mesh-half reference of a half inside one store: mesh edge x 2 + half; -1 for none.
std::int16_t MeshTipRef(const maAreaCache& cache, const miTip* tip) {
  // The second half of mesh edge 5 is 11. The cast to 16 bits relies on the mesh edge limit that
  // CheckLimits enforces before anything is written.
  const int n = cache.edges.TipIndexOf(tip);
  return static_cast<std::int16_t>(n);
}

/// A little-endian float of an inner-node entry.
float FloatAt(const std::uint8_t* b) {
  // Built by shifts, so the result does not depend on the machine's byte order: the bytes 00 00 80
  // 3F give 0x3F800000, which is 1.0.
  std::uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= static_cast<std::uint32_t>(b[i]) << (8 * i);
  return std::bit_cast<float>(u);
}
void PutFloat(std::uint8_t* b, float v) {
  const auto u = std::bit_cast<std::uint32_t>(v);
  for (int i = 0; i < 4; ++i) b[i] = static_cast<std::uint8_t>(u >> (8 * i));
}

}  // namespace

// ---- length units -------------------------------------------------------------------------

int LengthUnitOfUnitsPerMetre(double unitsPerMetre) {
  // Written as a negated comparison so that NaN fails as well as zero and negative values.
  if (!(unitsPerMetre > 0) || !std::isfinite(unitsPerMetre)) return -1;
  // The unit table holds metres per unit, the file units per metre: 100 in the file asks for the
  // factor 0.01.
  const int unit = LengthUnitOfFactor(1.0 / unitsPerMetre);
  if (unit >= 0) return unit;
  // Files of older versions matched within a thousandth.
  for (int i = 0; i < kLengthUnitCount; ++i)
    if (std::fabs(unitsPerMetre * LengthUnitFactors[i] - 1.0) < 0.001) return i;
  if (std::fabs(unitsPerMetre * kLegacyMileFactor - 1.0) < 0.001) return 6;
  return -1;
}

// ---- extent and preparation ---------------------------------------------------------------

RectF ComputeRecordExtent(const CModelDocImpl& doc) {
  // Starts empty and stays empty for a model without visible nodes or complete edges; callers test
  // for that. Edges are added beside their nodes because an arc can bulge beyond both of its ends.
  RectF r = EmptyRectF();
  ForEachLive(doc.GetNodePool(), [&r](maNode* n) {
    if (n->IsHidden()) return;
    kv::common::UnionRectF(r, r, RectF{n->x, n->y, n->x, n->y});
  });
  ForEachLive(doc.GetEdgePool(), [&r](maEdge* e) {
    if (e->FirstNode() && e->SecondNode()) kv::common::UnionRectF(r, r, e->GetBox(false));
  });
  return r;
}

void PrepareModelForExport(CModelDocImpl& doc) {
  std::string name;
  bool reopened = false;
  // An operation is under way but its entry is not recording. The entry is reopened before the
  // pools change, and closed at the end under the name saved here.
  if (UndoableOperation* operation = doc.CurrentOperation(); operation && !doc.IsRecordingEntry()) {
    operation->GetName(name);
    doc.ReopenCurrentEntry();
    reopened = true;
  }
  if (doc.IsBatching()) doc.ReplayCurrentEntry(false);
  CLabelPool& labels = doc.GetLabelPool();
  std::vector<maLabel*> unused;
  ForEachLive(labels, [&unused](maLabel* l) {
    if (!(l->flags & (kLabelUsedByAreas | kLabelUsedByEdges | kLabelUsedByNodes))) unused.push_back(l);
  });
  for (maLabel* l : unused) labels.Free(l);
  // References in the file are pool positions, while records go out in the order of the pool walk.
  // Closing the gaps makes the two agree, so this has to follow the freeing of labels, which
  // leaves new gaps.
  doc.SqueezePools();
  if (reopened) {
    ResumedOperation resumed(name);
    doc.CloseEntry(&resumed);
  }
}

// ---- reader -------------------------------------------------------------------------------

void ModelOwnFormatReader::AtRecord(const char* kind, std::size_t ordinal, bool withOffset) {
  // Sets the prefix that Damaged puts before its message, so it is called before a record is read
  // or checked. The topology checks leave out the byte position, since by then the file stands
  // past the records.
  record_ = std::string(kind) + " record " + std::to_string(ordinal);
  if (withOffset) record_ += " (byte " + std::to_string(file_.GetPosition()) + ")";
}

void ModelOwnFormatReader::Damaged(const std::string& what) const {
  throw ArchiveException(ArchiveException::badIndex, file_.PathText(), record_ + ": " + what + ".");
}

void ModelOwnFormatReader::CheckLabel(std::int32_t label) const {
  // -1 means no label. With three labels, 0 to 2 pass and 3 is refused; the INT16_MAX bound is
  // there because callers narrow the value to 16 bits right after this check.
  if (label < -1 || label >= header_.labelCount || label > INT16_MAX)
    Damaged("its label " + std::to_string(label) + " is not in the label table");
}

maTip* ModelOwnFormatReader::TipOf(std::int32_t reference) const {
  // A reference is edge x 2 + end, so 7 is the second tip of edge 3. Anything outside the table
  // gives null, and the caller decides what that means: no ring for a node, no loop for an area,
  // damage for an edge.
  if (reference < 0 || static_cast<std::size_t>(reference) >= edges_.size() * 2) return nullptr;
  return &edges_[static_cast<std::size_t>(reference) / 2]->tips[reference & 1];
}

void ModelOwnFormatReader::ReadHeader() {
  ModelFileHeader::Read(header_, file_);
  doc_.timeStamp = header_.timeStamp;
  // Works on a copy of the current settings. Coordinate system and unit come from the header,
  // while polar display, levels and depth are reset so that nothing of the document's former
  // settings carries over.
  CoordinateFormat format = *doc_.GetModelSettings();
  format.coordinateSystem = header_.coordinateSystem;
  format.lengthUnit = LengthUnitOfUnitsPerMetre(header_.unitsPerMetre);
  format.polar = false;
  format.levels = false;
  format.modelDepth = 1.0;
  doc_.SetModelSettings(format);
  doc_.UpdateExtent(RectF{header_.extent[0], header_.extent[1], header_.extent[2], header_.extent[3]});
  if (header_.skipBytes) file_.Seek(header_.skipBytes, File::current);
  OnHeaderRead();
}

void ModelOwnFormatReader::OnEdgeRead(int, maEdge* edge, const ModelFileEdge&) {
  // Rings are closed, and a tip alone at its node has itself as next. A null therefore means that
  // the reference in the file was out of range.
  if (!edge->tips[0].next || !edge->tips[1].next) Damaged("a tip has no next tip");
}

void ModelOwnFormatReader::OnAreaRead(int ordinal, maArea* area, const ModelFileArea& record) {
  // The first area may go without a loop, later ones may not.
  if (!area->start && ordinal > 0) Damaged("it has no loop");
  // ReadRecords binds a point area to its node only when it has an outer loop, so one without is
  // refused here.
  if ((record.flags & kFileAreaPoint) && !area->container) Damaged("a point area without an outer loop");
}

void ModelOwnFormatReader::ReadRecords() {
  // The header reader has checked that the file holds every edge, node and area record, so
  // the counts below are bounded by the file's length. Labels lie at their own offset.
  const auto count = [](std::int32_t c) { return c > 0 ? static_cast<std::size_t>(c) : std::size_t{0}; };
  // Checked in 64 bits and before the allocations below, so a damaged count cannot fill the label
  // pool before the first failed read shows it.
  if (header_.labelCount > 0) {
    const std::uint64_t end = static_cast<std::uint64_t>(header_.labelCount) * kModelLabelBytes;
    if (header_.labelOffset < 0 || static_cast<std::uint64_t>(header_.labelOffset) + end > file_.GetLength())
      FileException::ThrowEndOfFile(file_.PathText(), "Its " + std::to_string(header_.labelCount) +
                                                          " label records at byte " + std::to_string(header_.labelOffset) +
                                                          " lie beyond its end.");
  }
  // Allocated in file order, so the index in these vectors is the ordinal the file uses. An edge
  // may name a tip of a later edge, and an area a later area, because the objects already exist
  // when the first record is read.
  for (std::size_t i = 0; i < count(header_.nodeCount); ++i) nodes_.push_back(doc_.GetNodePool().Alloc());
  for (std::size_t i = 0; i < count(header_.edgeCount); ++i) edges_.push_back(doc_.GetEdgePool().Alloc());
  for (std::size_t i = 0; i < count(header_.areaCount); ++i) areas_.push_back(doc_.GetAreaPool().Alloc());
  for (std::size_t i = 0; i < count(header_.labelCount); ++i) labels_.push_back(doc_.GetLabelPool().Alloc());

  for (maEdge* e : edges_) {
    AtRecord("Edge", static_cast<std::size_t>(edgeOrdinal_));
    ModelFileEdge r;
    ModelFileEdge::Read(r, file_, header_.wide);
    CheckLabel(r.label);
    if (!r.InRange())
      Damaged("its arc centre or radius lies outside the model's range");
    // File flags and flags in memory are different sets of bits, so they are translated one by
    // one. Clearing first makes the result independent of what the allocated record carried.
    std::uint16_t flags = e->flags & static_cast<std::uint16_t>(~(kEdgePending | kFlagSelected | kFlagAutoSelected |
                                                                  kFlagHidden));
    if (r.flags & kFileEdgeHidden) flags |= kFlagHidden;
    e->SetFlags(flags);
    e->SetRadius(r.radius);
    e->SetCentre(r.cx, r.cy);
    e->SetLabel(static_cast<std::int16_t>(r.label));
    // An edge that is not fixed gets -1, which differs from a fixed edge with 0 inner nodes. A
    // count of 0xFFFF is read as -1 even when the fixed bit is set.
    e->SetInnerCount((r.flags & kFileEdgeFixed) && r.innerCount != 0xFFFF ? r.innerCount : -1);
    maTip* n0 = TipOf(r.next0);
    maTip* n1 = TipOf(r.next1);
    if (e->tips[0].next != n0 || e->tips[1].next != n1) {
      // These links are written directly, not through a setter, so BeforeChange has to come first.
      // It is skipped when nothing differs.
      e->BeforeChange();
      e->tips[0].next = n0;
      e->tips[1].next = n1;
    }
    OnEdgeRead(edgeOrdinal_++, e, r);
  }

  for (maNode* n : nodes_) {
    AtRecord("Node", static_cast<std::size_t>(nodeOrdinal_));
    ModelFileNode r;
    ModelFileNode::Read(r, file_, header_.wide);
    CheckLabel(r.label);
    if (!r.InRange())
      Damaged("its coordinates or spacing lie outside the model's range");
    // The isolated mark is cleared here and not read from the node record; the point area that
    // owns the node sets it again further down.
    std::uint16_t flags = n->flags & static_cast<std::uint16_t>(~(kNodeMeshed | kNodeOwnSpacing | kFlagHidden |
                                                                  kFlagSelected | kFlagAutoSelected |
                                                                  kNodeIsolated | kNodeNew));
    if (r.flags & kFileNodeMeshed) flags |= kNodeMeshed;
    if (r.flags & kFileNodeOwnSpacing) flags |= kNodeOwnSpacing;
    if (r.flags & kFileNodeHidden) flags |= kFlagHidden;
    n->SetFlags(flags);
    n->SetPos(r.x, r.y);
    n->SetSpacing(r.spacing);
    n->SetLabel(static_cast<std::int16_t>(r.label));
    maTip* first = TipOf(r.first);
    if (n->first != first) {
      n->BeforeChange();
      n->first = first;
    }
    if (first) {
      // A ring must close within the tips of the file before it is bound.
      if (!ForEachRingTipBounded(first, edges_.size() * 2)) Damaged("the ring of its first tip does not close");
      n->BindRing();
    }
    // The document's mesh node count is added up while reading: meshed nodes here, area interiors
    // below, inner nodes of edges in ReadInnerNodes.
    if (n->flags & kNodeMeshed) ++doc_.meshNodeCount;
    OnNodeRead(nodeOrdinal_++, n, r);
  }

  for (maArea* a : areas_) {
    AtRecord("Area", static_cast<std::size_t>(areaOrdinal_));
    ModelFileArea r;
    ModelFileArea::Read(r, file_, header_.wide);
    CheckLabel(r.label);
    std::uint16_t flags = a->flags & static_cast<std::uint16_t>(~(kAreaMeshed | kAreaPoint | kAreaNoInterior |
                                                                  kFlagSelected | kFlagAutoSelected));
    if (r.flags & kFileAreaMeshed) flags |= kAreaMeshed;
    a->SetFlags(flags);
    if (a->cache) {
      // 0xFFFF stands for no count and is kept as 0. ReadAreaMesh later sizes the mesh by these
      // two numbers.
      a->cache->storedInteriorCount = r.meshNodeCount == 0xFFFF ? 0 : r.meshNodeCount;
      a->cache->storedEdgeCount = r.meshEdgeCount == 0xFFFF ? 0 : r.meshEdgeCount;
    }
    a->SetLabel(static_cast<std::int16_t>(r.label));
    a->BeforeChange();
    // The links between neighbouring areas are not in the record. Read sets them with InsertBefore
    // once the nesting has been checked.
    a->prev = nullptr;
    a->next = nullptr;
    if (r.container < -1 || r.container >= static_cast<std::int32_t>(areas_.size()))
      Damaged("its outer loop " + std::to_string(r.container) + " is not an area of the file");
    a->SetContainer(r.container >= 0 ? areas_[static_cast<std::size_t>(r.container)] : nullptr);
    if (a->container == a) Damaged("it is its own outer loop");
    if (r.flags & kFileAreaPoint) {
      if (r.start < 0 || r.start >= static_cast<std::int32_t>(nodes_.size()))
        Damaged("its node " + std::to_string(r.start) + " is not a node of the file");
      maNode* node = nodes_[static_cast<std::size_t>(r.start)];
      if (a->container) {
        // The node stands alone: no ring, and no other point area.
        if (node->first) Damaged("its node is not alone");
        a->SetStart(node);
        a->SetFlags(a->flags | kAreaPoint | kAreaNoInterior);
        node->BeforeChange();
        // The first pointer of an isolated node holds its area instead of a tip. kNodeIsolated
        // tells the two cases apart, which is why CheckTopology and the writer test it before they
        // treat first as a tip.
        node->first = a;
        node->SetFlags(node->flags | kNodeIsolated);
      }
    } else {
      maTip* start = TipOf(r.start);
      a->SetStart(start);
      if (start) {
        // The loop is walked with a limit before BindLoop, as with the rings above, so binding
        // does not start on a chain that has no end.
        if (!ForEachLoopTipBounded(start, edges_.size() * 2)) Damaged("its loop does not close");
        a->BindLoop();
      }
    }
    OnAreaRead(areaOrdinal_++, a, r);
    if (r.meshNodeCount != 0xFFFF) doc_.meshNodeCount += r.meshNodeCount;
  }
}

// A ring cannot hold more tips than the file has. With 4 edges the limit is 8, and a walk that has
// not returned after 9 steps is given up; without the limit a chain that runs into a circle past
// its first tip would never end. The first tip must not be null.
bool ModelOwnFormatReader::ForEachRingTipBounded(maTip* first, std::size_t limit) {
  maTip* t = first;
  for (std::size_t steps = 0; steps <= limit; ++steps) {
    t = t->next;
    if (!t) return false;
    if (t == first) return true;
  }
  return false;
}

bool ModelOwnFormatReader::ForEachLoopTipBounded(maTip* start, std::size_t limit) {
  maTip* t = start;
  for (std::size_t steps = 0; steps <= limit; ++steps) {
    t = t->LoopNext();
    if (!t) return false;
    if (t == start) return true;
  }
  return false;
}

void ModelOwnFormatReader::CheckTopology() {
  // Every tip has both ends, every ring names its own node, every loop its own area: a file
  // that says otherwise would leave the walks of editing and meshing without an end.
  for (std::size_t i = 0; i < edges_.size(); ++i) {
    AtRecord("Edge", i, false);
    // Ends receive their node while the rings are bound, so an end still without one was reached
    // by no node's ring.
    if (!edges_[i]->tips[0].node || !edges_[i]->tips[1].node) Damaged("an end has no node");
  }
  for (std::size_t i = 0; i < nodes_.size(); ++i) {
    maNode* n = nodes_[i];
    AtRecord("Node", i, false);
    // An isolated node has no tips to check, and its first is an area.
    if (!n->first || (n->flags & kNodeIsolated)) continue;
    bool own = true;
    ForEachRingTip(n->FirstTip(), [&](maTip* t) {
      // When two nodes claim the same ring, its tips can name only one of them, so the other fails
      // here.
      own = t->Origin() == n;
      return own;
    });
    if (!own) Damaged("its ring holds a tip of another node");
  }
  for (std::size_t i = 0; i < areas_.size(); ++i) {
    maArea* a = areas_[i];
    AtRecord("Area", i, false);
    // The start of a point area is a node, so there is no loop to walk.
    if (a->IsPoint() || !a->start) continue;
    bool own = true;
    ForEachLoopTip(a->StartTip(), [&](maTip* t) {
      own = t->area == a;
      return own;
    });
    if (!own) Damaged("its loop holds a tip of another area");
  }
  for (std::size_t i = 0; i < areas_.size(); ++i) {
    AtRecord("Area", i, false);
    // Areas nest one level deep: if area 2 lies in area 1 and area 1 in area 0, the file is
    // refused at area 2.
    if (areas_[i]->container && areas_[i]->container->container) Damaged("its outer loop lies inside another");
  }
}

void ModelOwnFormatReader::ReadInnerNodes() {
  std::size_t ordinal = 0;
  for (maEdge* e : edges_) {
    const std::size_t edge = ordinal++;
    // The number of entries that still fit in the file is passed as an upper bound: 80 bytes left
    // at 8 bytes an entry allow 10. A damaged count is thus caught before its queue is filled.
    if (!e->PrepareLoadedQueue(static_cast<std::size_t>(file_.BytesLeft() / kModelInnerNodeBytes)))
      FileException::ThrowEndOfFile(file_.PathText(), "The inner nodes of an edge at byte " +
                                                          std::to_string(file_.GetPosition()) + " lie beyond its end.");
    if (e->innerQueue.empty()) continue;
    for (InnerNodeEntry& q : e->innerQueue) {
      std::uint8_t b[8];
      // Taken before the read, so the message points at the start of the entry.
      const std::uint64_t at = file_.GetPosition();
      file_.ReadExact(b, sizeof b);
      q.x = FloatAt(b);
      q.y = FloatAt(b + 4);
      // The edges keep their inner nodes when a mesh is dropped, so a bad one refuses the file.
      if (!IsModelPoint(q.x, q.y))
        throw FileRefused{ArchiveException(ArchiveException::badIndex, file_.PathText(),
                                           "Edge record " + std::to_string(edge) + ": its inner node at byte " +
                                               std::to_string(at) + " lies outside the model's range.")};
      ++doc_.meshNodeCount;
    }
  }
}

void ModelOwnFormatReader::ReadAreaMesh(maArea* a) {
  maAreaCache& c = *a->cache;
  // Both counts come from the area record. The bytes they require are compared with what is left
  // before any storage is reserved.
  const std::uint64_t need = std::uint64_t{c.storedEdgeCount} * kModelMeshEdgeBytes +
                             std::uint64_t{c.storedInteriorCount} * kModelMeshNodeBytes;
  if (need > file_.BytesLeft())
    FileException::ThrowEndOfFile(file_.PathText(), "The mesh of an area at byte " + std::to_string(file_.GetPosition()) +
                                                        " lies beyond its end.");
  c.ReserveEdges();
  c.ReserveInteriorNodes();
  const int halves = c.edges.GetCount() * 2;
  // Gives null for -1 and for references past the area's mesh. A null next is not reported while
  // edges are read; it shows when a ring is walked.
  const auto half = [&](std::int16_t ref) -> miTip* {
    if (ref < 0 || ref >= halves) return nullptr;
    return c.edges.TipAt(ref);
  };
  for (int k = 0; k < c.edges.GetCount(); ++k) {
    ModelFileMeshEdge r;
    ModelFileMeshEdge::Read(r, file_);
    miEdge* e = c.edges.GetAt(k);
    e->tips[0].index = 0;
    e->tips[1].index = 1;
    // May point to an edge whose own record is not read yet, which works because the storage for
    // the edges is already reserved.
    e->tips[0].next = half(r.next0);
    e->tips[1].next = half(r.next1);
  }
  for (int k = 0; k < c.interiorNodes.GetCount(); ++k) {
    ModelFileMeshNode r;
    ModelFileMeshNode::Read(r, file_);
    miNode* n = c.interiorNodes.GetAt(k);
    n->x = r.x;
    n->y = r.y;
    if (!IsModelPoint(r.x, r.y)) throw MeshDamaged("a mesh node lies outside the model's range");
    // Only values too large are damage; a negative one means the node has no mesh edge, and its
    // ring is skipped.
    if (r.tip >= halves) throw MeshDamaged("a mesh node refers to a mesh edge beyond its area's mesh");
    n->tip = half(r.tip);
    if (!n->tip) continue;
    // The node's ring of outgoing halves closes within the area's halves.
    miTip* t = n->tip;
    int steps = 0;
    do {
      // The half t leaves n, so its twin arrives there. The file stores no heads; they are rebuilt
      // from these rings, for interior nodes here and for boundary nodes in LinkBoundaryMesh.
      t->Twin()->head = n;
      t = t->next;
      // Counting the steps stops a ring that circles without meeting its first half again.
      if (!t || ++steps > halves) throw MeshDamaged("a ring of the mesh does not close");
    } while (t != n->tip);
  }
}

void ModelOwnFormatReader::LinkBoundaryMesh(maArea* a) {
  maAreaCache& c = *a->cache;
  // A point area's start is its node, not a tip of a loop: it has no boundary to mesh.
  if (a->IsPoint()) throw MeshDamaged{"a point area has a mesh"};
  // The boundary's mesh nodes follow from the edges' geometry and spacings, and the file's
  // mesh holds a boundary edge for each: a count the mesh does not back is a damaged file
  // (and would otherwise be generated point by point, up to 2^30 per edge).
  if (c.boundaryNodes.IsEmpty() && a->StartTip()) {
    // Four edges with 3 inner nodes each need 4 x (3 + 1) = 16 boundary nodes, so the mesh must
    // hold at least 16 edges. The walk stops as soon as the sum passes the bound.
    const std::int64_t backed = std::min(c.edges.GetCount(), kMaxAreaMeshEdges);
    std::int64_t count = 0;
    ForEachLoopTip(a->StartTip(), [&](maTip* t) {
      // The 1 is the node at the start of the edge; negative counts are taken as 0.
      count += std::max(t->edge->CountInnerNodes(), 0) + 1;
      return count <= backed;
    });
    if (count > backed)
      throw FileRefused{ArchiveException(ArchiveException::badIndex, file_.PathText(),
                                         "An area's boundary takes more mesh nodes (by its edges' spacings) than its "
                                         "mesh in the file holds edges for.")};
  }
  if (!c.BuildBoundary(a->StartTip())) return;
  const int n = c.boundaryNodes.GetCount();
  if (c.edges.GetCount() < n) throw MeshDamaged("an area's mesh has fewer edges than boundary nodes");
  // Gives the boundary nodes the tips from which the rings below start. It comes after the check
  // that there are at least as many mesh edges as boundary nodes.
  c.AttachBoundaryTips();
  const int halves = c.edges.GetCount() * 2;
  for (int k = 0; k < n; ++k) {
    miNode* node = c.boundaryNodes.GetAt(k);
    miTip* t = node->tip;
    int steps = 0;
    do {
      t->Twin()->head = node;
      t = t->next;
      if (!t || ++steps > halves) throw MeshDamaged("a ring of the mesh does not close");
    } while (t != node->tip);
  }
  // Interior and boundary rings have now both set their heads. A half still without one belongs to
  // no node's ring, and later walks over the mesh would meet a null.
  for (int k = 0; k < c.edges.GetCount(); ++k) {
    miEdge* e = c.edges.GetAt(k);
    if (!e->tips[0].head || !e->tips[1].head) throw MeshDamaged("a mesh edge has no end node");
  }
}

void ModelOwnFormatReader::RemoveAllMeshes() {
  for (maArea* a : areas_) {
    if (!(a->flags & kAreaMeshed)) continue;
    if (a->cache) ClearAreaCache(a->cache, false);
    a->SetFlags(a->flags & static_cast<std::uint16_t>(~kAreaMeshed));
  }
  // Counted afresh, because the running sum already includes interiors of the dropped meshes.
  // Inner nodes of fixed edges stay in the model.
  doc_.meshNodeCount = doc_.CountMeshNodes();
}

// FileRefused is neither of the types that ReadMeshDataOrDropIt catches, so it passes both
// handlers there and is turned back here into the archive error it carries.
void ModelOwnFormatReader::ReadMeshData() {
  try {
    ReadMeshDataOrDropIt();
  } catch (const FileRefused& refused) {
    throw refused.error;
  }
}

void ModelOwnFormatReader::ReadMeshDataOrDropIt() {
  try {
    try {
      // Inner nodes come first in the file, and LinkBoundaryMesh needs them to build the boundary.
      // The two loops stay apart: the first takes the meshes off the file in turn, the second
      // works on what is in memory.
      ReadInnerNodes();
      for (maArea* a : areas_)
        if ((a->flags & kAreaMeshed) && a->cache) ReadAreaMesh(a);
      for (maArea* a : areas_)
        if ((a->flags & kAreaMeshed) && a->cache) LinkBoundaryMesh(a);
    } catch (const ArchiveException& e) {
      // An archive error in this section counts as mesh damage too, so it leads to the warning and
      // a model without meshes instead of a failed load.
      throw MeshDamaged(e.what());
    }
  } catch (const MeshDamaged& damaged) {
    meshError_ = damaged.Text();
    kv::base::Prompt prompt;
    prompt.text = "The meshes of " + file_.PathText() + " are damaged (" + damaged.Text() +
                  "); the model is loaded without meshes.";
    prompt.icon = kv::base::Icon::Warning;
    kv::base::AskPrompt(prompt);
    RemoveAllMeshes();
  }
}

void ModelOwnFormatReader::ReadLabels() {
  // The labels, and the attribute block after them, start at labelOffset also when a damaged
  // mesh section was left half read.
  if (header_.labelOffset > 0 && static_cast<std::uint64_t>(header_.labelOffset) <= file_.GetLength())
    file_.Seek(header_.labelOffset, File::begin);
  // Without labels the position just set is where the attribute ids begin.
  if (header_.labelCount == 0) return;
  file_.Seek(header_.labelOffset, File::begin);
  for (maLabel* l : labels_) {
    ModelFileLabel r;
    ModelFileLabel::Read(r, file_);
    l->BeforeChange();
    std::memcpy(l->name, r.name, sizeof r.name);
    // A name that fills its whole field in the file has no terminator of its own.
    l->name[maLabel::kNameChars] = 0;
    OnLabelRead(labelOrdinal_++, l, r);
  }
  // Use flags from the records that carry the labels.
  std::vector<std::uint16_t> use(labels_.size(), 0);
  // The use bits stored in the label records are not taken over. They have to match the records,
  // because PrepareModelForExport frees every label that has none of them set.
  const auto mark = [&](std::int16_t label, std::uint16_t bit) {
    if (label >= 0 && static_cast<std::size_t>(label) < use.size()) use[static_cast<std::size_t>(label)] |= bit;
  };
  ForEachLive(doc_.GetAreaPool(), [&](maArea* a) { mark(a->label, kLabelUsedByAreas); });
  ForEachLive(doc_.GetEdgePool(), [&](maEdge* e) { mark(e->label, kLabelUsedByEdges); });
  ForEachLive(doc_.GetNodePool(), [&](maNode* n) { mark(n->label, kLabelUsedByNodes); });
  constexpr std::uint16_t kUse = kLabelUsedByAreas | kLabelUsedByEdges | kLabelUsedByNodes;
  for (std::size_t i = 0; i < labels_.size(); ++i) {
    const std::uint16_t flags = static_cast<std::uint16_t>((labels_[i]->flags & ~kUse) | use[i]);
    // Labels whose flags already agree are left alone, so BeforeChange is not called for them.
    if (flags != labels_[i]->flags) {
      labels_[i]->BeforeChange();
      labels_[i]->flags = flags;
    }
  }
}

// An id of 0 or less counts as not numbered. The document comes first, then visible nodes, visible
// edges and announced areas; objects that fail those tests keep the id they have.
void NumberUnnumberedEntities(CModelDocImpl& doc) {
  AttributableModel& store = doc.Attributes();
  if (doc.AsAttributableEntity()->id <= 0) store.RegisterEntity(doc.AsAttributableEntity(), 0);
  ForEachLive(doc.GetNodePool(), [&](maNode* n) {
    if (IsVisibleNode(n) && n->id <= 0) store.RegisterEntity(n, 0);
  });
  ForEachLive(doc.GetEdgePool(), [&](maEdge* e) {
    if (IsVisibleEdge(e) && e->id <= 0) store.RegisterEntity(e, 0);
  });
  ForEachLive(doc.GetAreaPool(), [&](maArea* a) {
    if (IsAnnouncedArea(a) && a->id <= 0) store.RegisterEntity(a, 0);
  });
}

void ModelOwnFormatReader::ReadAttributeIds() {
  // The ids in the file go in before the rest are numbered, so objects the file already numbers
  // are not registered a second time.
  doc_.Attributes().LoadIds(file_);
  NumberUnnumberedEntities(doc_);
}

void ModelOwnFormatReader::ReadAttributeGroups() {
  doc_.Attributes().Load(file_, header_.attributeGroupCount);
  // The groups end the file: bytes after them mean a count (of groups, values or objects) that
  // stops short of what was written, and attributes would be lost silently.
  if (file_.BytesLeft() != 0)
    throw ArchiveException(ArchiveException::badIndex, file_.PathText(),
                           "The attribute block ends " + std::to_string(file_.BytesLeft()) +
                               " bytes before the end of the file: one of its counts is damaged.");
}

// The header's box is a square, so it is cut down to the records: a 10 x 10 header box over
// records of 10 x 4 gives 10 x 4. If the two do not overlap, the records win; if there are no
// records, the header's box stays.
void ModelOwnFormatReader::RestoreExtent() {
  const RectF records = ComputeRecordExtent(doc_);
  if (IsEmptyRectF(records)) return;
  RectF r;
  kv::common::IntersectRectF(r, doc_.GetModelRect(), records);
  doc_.UpdateExtent(IsEmptyRectF(r) ? records : r);
}

void ModelOwnFormatReader::Read() {
  kv::lib::ShowStatusMessageFmt(kLoadingModelStatus, FileTitle(file_));
  SetFileName(file_.PathText());
  ReadHeader();
  ReadRecords();
  // The steps after this one walk rings, loops and outer areas without a limit of their own, so
  // the check has to come before them.
  CheckTopology();
  // ReadRecords has only noted the outer area; here the inner one joins its chain, after deeper
  // nesting has been ruled out.
  for (maArea* a : areas_)
    if (a->container) a->container->InsertBefore(a);
  // Waits until the areas are read, because a node without edges may still be claimed by a point
  // area. ReadRecords has already counted meshed nodes, so a node that is freed is taken off the
  // count again.
  for (maNode* n : nodes_) {
    if (maNode::IsLive(n)) continue;
    if (n->flags & kNodeMeshed) --doc_.meshNodeCount;
    doc_.GetNodePool().Free(n);
  }
  ReadMeshData();
  ReadLabels();
  ReadAttributeIds();
  ReadAttributeGroups();
  RestoreExtent();
  kv::lib::ShowStatusMessage(0);
}

// ---- writer -------------------------------------------------------------------------------

void ModelOwnFormatWriter::CheckLimits() {
  // Write casts these counts to 16 bits, where 65541 inner nodes would be stored as 5. The check
  // runs before the first byte is written, so a model that is too large leaves no half-written
  // file.
  ForEachLive(doc_.GetEdgePool(), [](maEdge* e) {
    if (e->IsFixed() && e->innerQueue.size() > static_cast<std::size_t>(kMaxShortCount))
      throw ModelFileLimitError("An edge has more inner nodes than the model file can hold (" +
                                std::to_string(kMaxShortCount) + "); the model is not saved.");
  });
  int ordinal = 0;
  ForEachLive(doc_.GetAreaPool(), [&ordinal](maArea* a) {
    ++ordinal;
    if (!(a->flags & kAreaMeshed) || !a->cache) return;
    if (a->cache->edges.GetCount() > kMaxAreaMeshEdges || a->cache->interiorNodes.GetCount() > kMaxShortCount)
      throw ModelFileLimitError("The mesh of area " + std::to_string(ordinal) + " has more than " +
                                std::to_string(kMaxAreaMeshEdges) +
                                " mesh edges, more than the model file can hold; mesh it with a larger "
                                "spacing or cut it into smaller areas. The model is not saved.");
  });
}

void ModelOwnFormatWriter::Write() {
  kv::lib::ShowStatusMessageFmt(kSavingModelStatus, FileTitle(file_));
  // Comes first because it frees labels and squeezes the pools, which changes the counts and
  // positions the rest of this method writes.
  PrepareModelForExport(doc_);
  CheckLimits();
  const CMaNodePool& nodes = doc_.GetNodePool();
  const CMaTipEdgePool& edges = doc_.GetEdgePool();
  const CMaAreaPool& areas = doc_.GetAreaPool();

  RectF extent = ComputeRecordExtent(doc_);
  // A model without objects keeps the extent the document already has.
  if (IsEmptyRectF(extent)) extent = doc_.GetExtent();
  // The box is widened to a square on its longer side, from its left and top: 10 wide and 4 high
  // at the origin is written as 0, 0, 10, 10. RestoreExtent trims it again on loading.
  const double side = std::max(static_cast<double>(extent.right) - extent.left,
                               static_cast<double>(extent.bottom) - extent.top);
  header_ = ModelFileHeader{};
  header_.extent[0] = extent.left;
  header_.extent[1] = extent.top;
  header_.extent[2] = static_cast<float>(extent.left + side);
  header_.extent[3] = static_cast<float>(extent.top + side);
  header_.attributeGroupCount = doc_.Attributes().CountUsedGroups();
  // A document without changes keeps its old stamp, so saving it again does not make it look
  // newer.
  header_.timeStamp = doc_.IsModified() ? timeStamp_ : doc_.timeStamp;
  const CoordinateFormat& format = *doc_.GetModelSettings();
  header_.coordinateSystem = static_cast<std::int16_t>(format.coordinateSystem);
  header_.edgeCount = edges.GetCount();
  header_.nodeCount = nodes.GetCount();
  header_.areaCount = areas.GetCount();
  header_.labelCount = doc_.GetLabelPool().GetCount();
  // The reciprocal of the table's factor: 0.01 is written as 100. A unit that is not in the table
  // is written as metres.
  header_.unitsPerMetre = IsLengthUnit(format.lengthUnit) ? 1.0 / LengthUnitFactors[format.lengthUnit] : 1.0;
  header_.meshNodeCount = doc_.meshNodeCount;
  file_.SeekToBegin();
  // This first header mainly takes up its place. The label offset is still unknown and goes in
  // with the second write at the end.
  ModelFileHeader::Write(header_, file_);
  const bool wide = header_.wide;
  // A label ordinal names a label record or none: the file holds no other.
  const auto labelRef = [this](std::int16_t label) -> std::int32_t {
    return label >= 0 && label < header_.labelCount ? label : -1;
  };

  ForEachLive(doc_.GetEdgePool(), [&](maEdge* e) {
    ModelFileEdge r;
    if (e->IsFixed()) r.flags |= kFileEdgeFixed;
    if (e->flags & kFlagHidden) r.flags |= kFileEdgeHidden;
    r.radius = e->radius;
    r.cx = e->cx;
    r.cy = e->cy;
    // The entries themselves follow after the area records. This count is what tells the reader
    // how many belong to the edge.
    r.innerCount = e->IsFixed() ? static_cast<std::uint16_t>(e->innerQueue.size()) : 0;
    r.label = labelRef(e->label);
    r.next0 = edges.TipIndexOf(e->tips[0].next);
    r.next1 = edges.TipIndexOf(e->tips[1].next);
    ModelFileEdge::Write(r, file_, wide);
  });
  ForEachLive(doc_.GetNodePool(), [&](maNode* n) {
    ModelFileNode r;
    if (n->flags & kNodeMeshed) r.flags |= kFileNodeMeshed;
    if (n->flags & kNodeOwnSpacing) r.flags |= kFileNodeOwnSpacing;
    if (n->flags & kFlagHidden) r.flags |= kFileNodeHidden;
    r.x = n->x;
    r.y = n->y;
    // An isolated node is written without a tip, since its first is an area. The link is restored
    // from the point area's record, which names the node.
    r.first = (n->flags & kNodeIsolated) ? -1 : edges.TipIndexOf(n->FirstTip());
    r.spacing = n->spacing;
    r.label = labelRef(n->label);
    ModelFileNode::Write(r, file_, wide);
  });
  ForEachLive(doc_.GetAreaPool(), [&](maArea* a) {
    ModelFileArea r;
    if (a->flags & kAreaMeshed) r.flags |= kFileAreaMeshed;
    if (a->IsPoint()) r.flags |= kFileAreaPoint;
    if (a->cache) {
      r.meshNodeCount = static_cast<std::uint16_t>(a->cache->interiorNodes.GetCount());
      r.meshEdgeCount = static_cast<std::uint16_t>(a->cache->edges.GetCount());
    }
    if (a->IsMeshed()) {
      int count = 0;
      ForEachLoopTip(a->StartTip(), [&count](maTip* t) {
        // Counts boundary nodes by edge: 4, 0 and -1 inner nodes give 5 + 1 + 1 = 7. The sum is
        // capped at 32767 because the field is a signed 16-bit number.
        count += std::max(t->edge->innerCount, 0) + 1;
        return true;
      });
      r.boundaryNodeCount = static_cast<std::int16_t>(std::min(count, 0x7FFF));
    }
    r.container = areas.IndexOf(a->container);
    // The number has two meanings, a node for a point area and a tip otherwise; the reader chooses
    // by kFileAreaPoint.
    r.start = a->IsPoint() ? nodes.IndexOf(a->PointNode()) : edges.TipIndexOf(a->StartTip());
    r.label = labelRef(a->label);
    ModelFileArea::Write(r, file_, wide);
  });
  // Written in the same edge order as the records and without separators, because ReadInnerNodes
  // splits the bytes by the counts in the edge records.
  ForEachLive(doc_.GetEdgePool(), [&](maEdge* e) {
    if (!e->IsFixed()) return;
    for (const InnerNodeEntry& q : e->innerQueue) {
      std::uint8_t b[8];
      PutFloat(b, q.x);
      PutFloat(b + 4, q.y);
      file_.Write(b, sizeof b);
    }
  });
  ForEachLive(doc_.GetAreaPool(), [&](maArea* a) {
    if (!a->IsMeshed() || !a->cache) return;
    const maAreaCache& c = *a->cache;
    // Edges go before interior nodes, as ReadAreaMesh expects. Boundary nodes are not written,
    // since the reader builds them again from the edges of the loop.
    for (int k = 0; k < c.edges.GetCount(); ++k) {
      const miEdge* e = c.edges.GetAt(k);
      ModelFileMeshEdge::Write(ModelFileMeshEdge{MeshTipRef(c, e->tips[0].next), MeshTipRef(c, e->tips[1].next)}, file_);
    }
    for (int k = 0; k < c.interiorNodes.GetCount(); ++k) {
      const miNode* n = c.interiorNodes.GetAt(k);
      ModelFileMeshNode::Write(ModelFileMeshNode{n->x, n->y, MeshTipRef(c, n->tip)}, file_);
    }
  });
  header_.labelOffset = static_cast<std::int32_t>(file_.GetPosition());
  ForEachLive(doc_.GetLabelPool(), [&](maLabel* l) {
    ModelFileLabel r;
    // The file has its own bits for use: a label carried by areas and nodes gets 1 + 4 = 5.
    if (l->flags & kLabelUsedByAreas) r.useFlags |= 1;
    if (l->flags & kLabelUsedByEdges) r.useFlags |= 2;
    if (l->flags & kLabelUsedByNodes) r.useFlags |= 4;
    // strnlen keeps the copy inside the field even when the name fills it completely.
    std::memcpy(r.name, l->name, strnlen(l->name, sizeof r.name));
    ModelFileLabel::Write(r, file_);
  });
  doc_.Attributes().SaveIds(file_);
  doc_.Attributes().Save(file_);
  const std::uint64_t end = file_.GetPosition();
  // The header now has its label offset and overwrites the first one. Afterwards the position
  // returns to the end, so whoever holds the file goes on behind the model and not inside its
  // records.
  file_.SeekToBegin();
  ModelFileHeader::Write(header_, file_);
  file_.Seek(static_cast<std::int64_t>(end), File::begin);
  kv::lib::ShowStatusMessage(0);
}

// ---- files --------------------------------------------------------------------------------

void LoadModelFile(CModelDocImpl& doc, const std::string& path) {
  // Other programs may read the file meanwhile but not write it; the reader compares counts with
  // the file's length and relies on that length staying the same.
  File file(path, File::modeRead | File::shareDenyWrite);
  ModelOwnFormatReader(doc, file).Read();
}

std::int32_t CurrentModelTimeStamp() {
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
      std::chrono::system_clock::now().time_since_epoch()).count();
  // Going through unsigned makes later times wrap instead of overflowing: 2147483648 seconds
  // becomes -2147483648.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(now)));
}

void SerializeModelDocument(CModelDocImpl& doc, kv::base::Archive& archive) {
  File& file = *archive.GetFile();
  if (archive.IsLoading()) {
    ModelOwnFormatReader(doc, file).Read();
    return;
  }
  try {
    ModelOwnFormatWriter(doc, file, CurrentModelTimeStamp()).Write();
  } catch (const ModelFileLimitError& refused) {
    // The user is told why the model was refused, then the exception goes on so that the caller
    // treats the save as failed and the archive is not flushed. Other errors pass without a prompt
    // here.
    kv::base::Prompt prompt;
    prompt.text = refused.what();
    prompt.icon = kv::base::Icon::Error;
    kv::base::AskPrompt(prompt);
    throw;
  }
  archive.Flush();
}

void SaveModelFile(CModelDocImpl& doc, const std::string& path) {
  kv::base::MemFile image;
  // The memory file carries the target's path so that the status text shows the right title.
  image.SetFilePath(path);
  ModelOwnFormatWriter(doc, image, CurrentModelTimeStamp()).Write();
  // The complete image exists in memory before the target is touched, so a refusal by CheckLimits
  // or an error while building it leaves the file at the path as it was.
  const std::string error = kv::base::WriteFileAtomically(path, image.Data());
  if (!error.empty()) throw FileException(FileException::genericException, -1, path);
}

}  // namespace ModelSpace
