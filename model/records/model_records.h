#pragma once
// Records of the 2D model: nodes, edges with their two half-edges (tips), areas (boundary
// loops) and labels, as they live in the document's memory pools.
//
// An edge runs from its first node (the `node` of tip 1) to its second node (the `node` of
// tip 0); an arc runs counter-clockwise around its centre from the first to the second node.
// An area lies to the left of the tips of its loop; the tips around a node turn clockwise.
// Coordinates are floats in metres, angles radians.
//
// Every setter compares first and calls the record's BeforeChange (which saves it for undo)
// only when a value really changes.

#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "model/records/v2d.h"
#include "kit/format/float_rect.h"
#include "kit/pools/mem_pool.h"

namespace ModelSpace {

struct maNode;
struct maTip;
struct maEdge;
struct maArea;
struct maLabel;
class maAreaCache;

// ---- flag bits ----------------------------------------------------------------------------

/// Bits shared by all record kinds.
inline constexpr std::uint16_t kFlagFree = 0x0001;       ///< free pool slot (the pool's bit)
inline constexpr std::uint16_t kFlagDocument = 0x0002;   ///< belongs to the document, tracked by undo
inline constexpr std::uint16_t kFlagSelected = 0x0004;   ///< in the views' selection set
inline constexpr std::uint16_t kFlagAutoSelected = 0x0010;  ///< in the automation's selection set
inline constexpr std::uint16_t kFlagHidden = 0x0020;     ///< node, edge: auxiliary, placed by the mesher
inline constexpr std::uint16_t kFlagMark1 = 0x0040;      ///< mark of the editing views
inline constexpr std::uint16_t kFlagMark2 = 0x0080;      ///< mark of the editing views

/// Node bits.
inline constexpr std::uint16_t kNodeMeshed = 0x0100;      ///< counts in the mesh-node count
inline constexpr std::uint16_t kNodeNew = 0x0200;         ///< created by the running insertion
inline constexpr std::uint16_t kNodeOwnSpacing = 0x0400;  ///< `spacing` given for this node
inline constexpr std::uint16_t kNodeIsolated = 0x0800;    ///< no edge; `first` is the point area
inline constexpr std::uint16_t kNodeRemove = 0x1000;      ///< to be removed by the mesher's clean-up

/// Edge bits.
inline constexpr std::uint16_t kEdgeFixed = 0x0100;       ///< queue holds every inner node
inline constexpr std::uint16_t kEdgePending = 0x0200;     ///< (re)built, not yet linked by the insertion
inline constexpr std::uint16_t kEdgeInsertMark = 0x0400;  ///< insertion mark
inline constexpr std::uint16_t kEdgeTransient = 0x0800;   ///< transient mark
inline constexpr std::uint16_t kEdgeSide0Changed = 0x1000;  ///< area on tip 0's side created or changed
inline constexpr std::uint16_t kEdgeSide1Changed = 0x2000;  ///< area on tip 1's side created or changed

/// Area bits.
inline constexpr std::uint16_t kAreaMeshMark = 0x0008;    ///< marked for meshing by the mesh command
inline constexpr std::uint16_t kAreaMeshed = 0x0020;      ///< `cache` holds a mesh
inline constexpr std::uint16_t kAreaPoint = 0x0100;       ///< stands for an isolated node
inline constexpr std::uint16_t kAreaNoInterior = 0x0200;  ///< loop has the area on both sides, or point area
inline constexpr std::uint16_t kAreaSomeMarked = 0x0400;  ///< some boundary node carries kFlagMark1
inline constexpr std::uint16_t kAreaAllMarked = 0x0800;   ///< every boundary node carries kFlagMark1
inline constexpr std::uint16_t kAreaVisited = 0x1000;     ///< visited mark of area collection
inline constexpr std::uint16_t kAreaKept = 0x2000;        ///< kept when copied

/// Flag masks applied by CopyFrom.
inline constexpr std::uint16_t kNodeCopyMask = 0xCF37;
inline constexpr std::uint16_t kEdgeCopyMask = 0xC337;
inline constexpr std::uint16_t kAreaCopyMask = 0xE337;

/// The spacing value that means "no spacing given" (the smallest normal float).
inline constexpr float kNoSpacing = FLT_MIN;

// ---- common parts -------------------------------------------------------------------------

/// The header every record starts with. The pool owns bit 0x0001 of `flags` and, in a free
/// slot, the link word.
/// Bits that the end of an operation clears from some record kind (the complement of the copy
/// mask of nodes, edges or areas).
inline constexpr std::uint16_t kAnyMarkBits =
    static_cast<std::uint16_t>(~kNodeCopyMask | ~kEdgeCopyMask | ~kAreaCopyMask);

struct PoolItemHeader;

/// Takes note of a record whose flag word has just gained one of kAnyMarkBits, so that the
/// end of the operation clears only the records noted (TakeMarkedRecords) instead of scanning
/// the pools. Safe from any thread.
void NoteMarkedRecord(PoolItemHeader* record) noexcept;

/// The records noted since the last call, in the order noted (repeats possible; the pointers
/// may name records of any document, copies and records since freed: check them against the
/// pools before use). `overflowEpoch` counts the times the list grew too long and was dropped:
/// whoever sees it change must scan its pools once.
struct MarkedRecords {
  std::vector<PoolItemHeader*> records;
  std::uint64_t overflowEpoch = 0;
};
void TakeMarkedRecords(MarkedRecords& into);

/// A record's flag word. It reads as a plain 16-bit number; every write goes through it, and a
/// write that raises a mark bit notes the record, so no site that sets a mark can be missed.
class RecordFlags {
 public:
  constexpr RecordFlags() noexcept = default;
  constexpr RecordFlags(std::uint16_t value) noexcept : value_(value) {}  // NOLINT: reads as the number
  RecordFlags(const RecordFlags&) noexcept = default;
  RecordFlags& operator=(const RecordFlags&) noexcept = default;

  constexpr operator std::uint16_t() const noexcept { return value_; }  // NOLINT

  RecordFlags& operator=(std::uint16_t v) noexcept { return Set(v); }
  RecordFlags& operator|=(std::uint16_t v) noexcept { return Set(static_cast<std::uint16_t>(value_ | v)); }
  RecordFlags& operator&=(std::uint16_t v) noexcept { return Set(static_cast<std::uint16_t>(value_ & v)); }
  RecordFlags& operator^=(std::uint16_t v) noexcept { return Set(static_cast<std::uint16_t>(value_ ^ v)); }

 private:
  RecordFlags& Set(std::uint16_t v) noexcept;
  std::uint16_t value_ = 0;
};

struct PoolItemHeader {
  RecordFlags flags = 0;    ///< flag word (bits above)
  std::int16_t stamp = 0;   ///< undo stamp: last operation that saved the record; never copied
  void* poolLink = nullptr; ///< free-list link of a free slot; no meaning in a live record

  /// The records keep bit 0 of their first byte for the pool.
  static constexpr PoolFreeMark kPoolFreeMark = PoolFreeMark::InFirstByte;

  bool Has(std::uint16_t bits) const noexcept { return (flags & bits) != 0; }
  bool IsFreeSlot() const noexcept { return (flags & kFlagFree) != 0; }
  bool IsHidden() const noexcept { return (flags & kFlagHidden) != 0; }
};

static_assert(sizeof(RecordFlags) == sizeof(std::uint16_t) && std::is_trivially_copyable_v<RecordFlags>);

inline RecordFlags& RecordFlags::Set(std::uint16_t v) noexcept {
  const bool raises = (v & ~value_ & kAnyMarkBits) != 0;
  value_ = v;
  // The flag word is the header's first member, so its address is the header's.
  if (raises) NoteMarkedRecord(reinterpret_cast<PoolItemHeader*>(this));
  return *this;
}

/// Entity kinds of attributable objects.
inline constexpr std::int32_t kEntityDocument = -1;
inline constexpr std::int32_t kEntityNode = 0;
inline constexpr std::int32_t kEntityEdge = 1;
inline constexpr std::int32_t kEntityArea = 2;

/// The handle by which object attributes refer to nodes, edges, areas and the document.
struct AttributableEntity {
  std::int32_t kind = 0;  ///< 0 node, 1 edge, 2 area, -1 document
  std::int32_t id = 0;    ///< persistent object number; 0 = not numbered yet
};

/// One entry of an edge's inner-node queue: a control point (free edge) or an inner node
/// (fixed edge), in metres.
struct InnerNodeEntry {
  float x = 0, y = 0;
  float spacing = 0;  ///< wanted spacing there; stored fixed queues carry 0

  V2D<float> Pos() const noexcept { return {x, y}; }

  friend bool operator==(const InnerNodeEntry&, const InnerNodeEntry&) = default;
};

/// An empty queue allocates nothing, so copying an edge without inner nodes (undo copies of
/// every changed edge) costs no heap allocation. Entries are only appended, read and cut.
using InnerNodeQueue = std::vector<InnerNodeEntry>;
using PointPool = MemPoolT<V2D<float>>;
using InnerNodePool = MemPoolT<InnerNodeEntry>;

// ---- undo hooks ---------------------------------------------------------------------------

/// The snapshot routines BeforeChange forwards to; installed by the undo machinery. A null
/// routine means that nothing records. They are called only for records with kFlagDocument.
struct RecordUndoHooks {
  void (*saveNode)(maNode*) = nullptr;
  void (*saveEdge)(maEdge*) = nullptr;
  void (*saveArea)(maArea*) = nullptr;
  void (*saveLabel)(maLabel*) = nullptr;
};

/// Installs the snapshot routines (program-wide, user-interface thread); returns the old ones.
RecordUndoHooks SetRecordUndoHooks(const RecordUndoHooks& hooks) noexcept;
const RecordUndoHooks& GetRecordUndoHooks() noexcept;

// ---- node ---------------------------------------------------------------------------------

struct maNode : PoolItemHeader, AttributableEntity {
  float x = 0, y = 0;        ///< position, metres
  float spacing = 0;         ///< wanted mesh spacing at the node, metres; 0 = not set
  std::int16_t label = 0;    ///< label ordinal; -1 = none
  std::uint32_t work = 0;    ///< work word, copied with the node, not stored in the file
  /// A tip leaving this node (maTip*); for an isolated node (kNodeIsolated) its point area
  /// (maArea*).
  void* first = nullptr;

  maTip* FirstTip() const noexcept { return static_cast<maTip*>(first); }
  maArea* PointArea() const noexcept { return static_cast<maArea*>(first); }
  V2D<float> Pos() const noexcept { return {x, y}; }

  /// Saves the node for undo before a field changes.
  void BeforeChange();
  /// Copies another node onto this one (undo restore, copy operator).
  void CopyFrom(const maNode& source);
  /// Makes this node the origin of its ring: the twins of its tips (or its point area) name it.
  void BindRing();
  /// Whether the node is a live record with a live ring entry.
  static bool IsLive(const maNode* node) noexcept;
  bool IsLive() const noexcept { return IsLive(this); }
  /// Whether an edge of the ring is fixed; false for an isolated or hidden node.
  bool HasFixedEdge() const noexcept;

  void SetPos(float nx, float ny);
  void SetSpacing(float s);
  void SetLabel(std::int16_t l);
  void SetFlags(std::uint16_t f);

  static maNode* FromEntity(AttributableEntity* e) noexcept { return static_cast<maNode*>(e); }
  static const maNode* FromEntity(const AttributableEntity* e) noexcept {
    return static_cast<const maNode*>(e);
  }
};

// ---- tip (half-edge) ----------------------------------------------------------------------

struct maTip {
  std::uint32_t index = 0;  ///< 0 or 1: which tip of its edge
  maEdge* edge = nullptr;   ///< owning edge
  maTip* next = nullptr;    ///< next tip leaving the same node (circular, clockwise)
  maNode* node = nullptr;   ///< target node
  maArea* area = nullptr;   ///< area whose loop runs along this tip

  maEdge* OwnerEdge() const noexcept { return edge; }
  inline maTip* Twin() const noexcept;
  /// The node the tip leaves: its twin's target.
  inline maNode* Origin() const noexcept;
  /// The next tip of the loop: the `next` of the twin.
  inline maTip* LoopNext() const noexcept;
};

// ---- edge ---------------------------------------------------------------------------------

/// Pair of float points and index pairs given to the views.
struct PointsAndPairs {
  std::vector<V2D<float>> points;
  std::vector<std::pair<int, int>> pairs;
};

struct maEdge : PoolItemHeader, AttributableEntity {
  float radius = 0;              ///< 0: straight; otherwise radius of the arc, metres
  float cx = 0, cy = 0;          ///< centre of the arc (meaningless for a straight edge)
  std::int32_t innerCount = -1;  ///< inner mesh nodes; binding while fixed; -1 when new
  std::int16_t label = 0;        ///< label ordinal; -1 = none
  std::uint32_t work = 0;        ///< work word, copied with the edge, not stored in the file
  maTip tips[2];                 ///< tip 0 (first node -> second node), tip 1 (back)
  InnerNodeQueue innerQueue;     ///< control points or inner nodes, from first to second node

  /// A constructed edge: kind 1, id 0, innerCount -1, work 0, tips numbered and owned, empty
  /// queue; every other field 0.
  maEdge() noexcept;
  ~maEdge() = default;
  maEdge(const maEdge&) = delete;
  maEdge& operator=(const maEdge&) = delete;

  /// Places a constructed edge into raw (zero-filled) pool storage.
  static maEdge* ConstructAt(void* storage) noexcept { return ::new (storage) maEdge(); }
  /// Ends an edge placed by ConstructAt: releases its queue, leaves the bytes.
  static void DestroyAt(maEdge* edge) noexcept { edge->~maEdge(); }
  /// Re-does the construction on a live edge: clears flags and stamp, kind 1, id 0,
  /// innerCount -1, work 0, tip numbers and owners, and an empty queue (memory released).
  void Construct() noexcept;
  /// Releases the queue's memory.
  void ReleaseQueue() noexcept;

  maNode* FirstNode() const noexcept { return tips[1].node; }   ///< S
  maNode* SecondNode() const noexcept { return tips[0].node; }  ///< E
  bool IsArc() const noexcept { return radius != 0; }
  bool IsFixed() const noexcept { return (flags & kEdgeFixed) != 0; }
  V2D<float> Centre() const noexcept { return {cx, cy}; }

  void BeforeChange();
  /// Copies another edge onto this one; keepQueue leaves this edge's queue as it is.
  void CopyFrom(const maEdge& source, bool keepQueue = false);

  void SetRadius(float r);
  void SetCentre(float x, float y);
  void SetInnerCount(std::int32_t n);
  void SetLabel(std::int16_t l);
  void SetFlags(std::uint16_t f);

  // -- shape and measures --
  /// Counter-clockwise angle around the centre from P (default S) to Q (default E), in
  /// [0, 2 pi); 0 for a straight edge.
  double ArcAngleBetween(std::optional<V2D<double>> p = std::nullopt,
                         std::optional<V2D<double>> q = std::nullopt) const;
  /// Length along the edge from P to Q (for an arc, radius times the ccw angle).
  double LengthBetween(V2D<double> p, V2D<double> q) const;
  /// The edge's length, metres.
  double Length() const;
  /// Middle of the edge (for an arc, on the arc).
  V2D<float> Midpoint() const;
  /// Makes the edge the ccw arc of angle a (radians) from S to E; a = 0 makes it straight.
  void SetArcAngle(double a);
  /// Re-initialises the edge as a new user edge from P to Q with arc angle a; a < 0 swaps the
  /// ends so that the arc of angle |a| runs counter-clockwise.
  void SetEnds(maNode* p, maNode* q, double a);
  /// Bounding rectangle; widen grows each end by its own spacing (kNodeOwnSpacing).
  RectF GetBox(bool widen) const;
  /// Whether P lies in the part of the plane the edge sweeps.
  bool IsInSpan(V2D<float> p) const;
  /// IsInSpan of A on the edge of the same radius and centre from S to B.
  bool InSpanTowards(V2D<float> a, V2D<float> b) const;
  /// Temporary copy whose hidden end nodes are replaced by the visible nodes further along
  /// the chain; the caller owns target.
  maEdge& ResolvedCopy(maEdge& target) const;
  /// As ResolvedCopy, and links the copy's tips into the visible end nodes' rings.
  maEdge& ResolvedCopyWithTips(maEdge& target) const;
  /// Points by which views draw the edge (S, arc points, E).
  std::vector<V2D<float>> Polyline() const;

  // -- inner nodes --
  /// Inner nodes between two points of the edge with the given spacings (>= 0).
  int NodesBetween(V2D<float> p, float sp, V2D<float> q, float sq) const;
  /// Inner mesh nodes of the edge; d replaces an unset end spacing unless it is kNoSpacing;
  /// -1 when a spacing stays undefined.
  int CountInnerNodes(float d = kNoSpacing) const;
  /// Places n inner nodes between P and Q, steps growing geometrically from sp to sq.
  void Distribute(PointPool& target, int n, V2D<float> p, float sp, V2D<float> q, float sq) const;
  void Distribute(InnerNodePool& target, int n, V2D<float> p, float sp, V2D<float> q, float sq) const;
  void Distribute(InnerNodeQueue& target, int n, V2D<float> p, float sp, V2D<float> q, float sq) const;
  void Distribute(std::vector<V2D<float>>& target, int n, V2D<float> p, float sp, V2D<float> q,
                  float sq) const;
  /// The edge's inner nodes into a target (null: nothing); kNoSpacing takes the end's spacing.
  void GenerateInnerNodes(PointPool* target, int n, float ss, float se) const;
  void GenerateInnerNodes(InnerNodePool* target, int n, float ss, float se) const;
  void GenerateInnerNodes(InnerNodeQueue* target, int n, float ss, float se) const;
  void GenerateInnerNodes(std::vector<V2D<float>>* target, int n, float ss, float se) const;
  /// Empties the pool (keeping its blocks) and generates the edge's inner nodes into it.
  void InnerNodesToPool(InnerNodePool& pool) const;
  /// Turns the computed distribution into stored inner nodes and sets kEdgeFixed.
  void FixInnerNodes();
  /// After reading innerCount from a file: fixed flag and queue made to agree with it. A
  /// count above maxEntries (what the rest of the file can hold) is refused: the edge is left
  /// fixed with no inner nodes and false is returned.
  bool PrepareLoadedQueue(std::size_t maxEntries = SIZE_MAX);
  /// Keeps the queue entries before position p.
  void TruncateQueueAt(std::size_t p);
  /// Takes the source's queue entries after the entry at P; returns that entry's position
  /// in the source's queue, or the source's queue length when none matches.
  std::size_t TakeQueueTail(const maEdge& source, V2D<float> p);
  /// Spacing at P, linear in the distances from the end nodes.
  float InterpolateSpacing(V2D<float> p) const;
  /// Mesh points shown on a visible edge: its inner nodes and E, continued over hidden chains.
  std::vector<V2D<float>> MeshPoints() const;

  // -- proximity --
  /// Distance from P to the edge; n receives the nearest point.
  double NearestPoint(V2D<float> p, V2D<float>* n = nullptr) const;
  /// Distance between two edges with the nearest points on each.
  static double DistanceBetween(const maEdge& a, const maEdge& b, V2D<float>& na, V2D<float>& nb);
  /// Whether P lies on the edge within tolerance t.
  bool IsNear(V2D<float> p, double t) const;
  /// IsNear of the node with a tolerance no larger than a tenth of its distance to the ends.
  bool TouchesNode(const maNode& n, double t) const;
  /// Whether a node other than the end nodes lies on the edge within t.
  bool PassesThroughNode(const maNode& n, double t) const;
  /// Whether the edge lies within the circle of radius |a| + b about P.
  bool InCircle(V2D<float> p, double a, double b) const;
  /// Whether the edge lies within R widened by t.
  bool InRect(const RectF& r, double t) const;
  /// Whether B duplicates A between the same two nodes.
  static bool Coincides(const maEdge& a, const maEdge& b, double t);
  /// Crossings of two edges other than shared end nodes; returns 0, 1 or 2.
  static int Intersect(const maEdge& a, const maEdge& b, V2D<float> out[2], double t);

  static maEdge* FromEntity(AttributableEntity* e) noexcept { return static_cast<maEdge*>(e); }
  static const maEdge* FromEntity(const AttributableEntity* e) noexcept {
    return static_cast<const maEdge*>(e);
  }
};

inline maTip* maTip::Twin() const noexcept { return &edge->tips[1 - (index & 1)]; }
inline maNode* maTip::Origin() const noexcept { return Twin()->node; }
inline maTip* maTip::LoopNext() const noexcept { return Twin()->next; }

/// The tip of an edge that leaves node n (tip 0 leaves the first node); null when neither.
maTip* TipLeaving(maEdge& e, const maNode* n) noexcept;

/// A free-standing edge with two nodes of its own, for geometric tests on segments that are
/// not in the model. The centre is set only when given.
struct LooseEdge {
  maEdge edge;
  maNode nodes[2];  ///< first node (S), second node (E)

  LooseEdge(V2D<float> p, V2D<float> q, float radius,
            std::optional<V2D<float>> centre = std::nullopt) noexcept;
  LooseEdge(const LooseEdge&) = delete;
  LooseEdge& operator=(const LooseEdge&) = delete;
};

// ---- area ---------------------------------------------------------------------------------

struct maArea : PoolItemHeader, AttributableEntity {
  std::int16_t label = 0;      ///< label ordinal; -1 = none
  std::uint32_t work = 0;      ///< work word, copied with the area, not stored in the file
  maArea* container = nullptr; ///< inner loop: the outer loop it belongs to; null for an outer loop
  maArea* prev = nullptr;      ///< outer loop: its last inner loop; inner: the previous one
  maArea* next = nullptr;      ///< outer loop: its first inner loop; inner: next, or the outer loop
  /// A tip of the loop (maTip*); a point area's isolated node (maNode*); null: no boundary.
  void* start = nullptr;
  maAreaCache* cache = nullptr; ///< the area's mesh store; owned by the document pools

  /// An area record with entity kind 2 and every other field 0.
  maArea() noexcept { kind = kEntityArea; }

  maTip* StartTip() const noexcept { return static_cast<maTip*>(start); }
  maNode* PointNode() const noexcept { return static_cast<maNode*>(start); }
  bool IsPoint() const noexcept { return (flags & kAreaPoint) != 0; }
  bool IsMeshed() const noexcept { return (flags & kAreaMeshed) != 0; }
  bool IsOuter() const noexcept { return container == nullptr; }

  void BeforeChange();
  /// Copies another area onto this one (never the cache).
  void CopyFrom(const maArea& source);
  void SetLabel(std::int16_t l);
  void SetFlags(std::uint16_t f);
  void SetStart(void* s);
  void SetContainer(maArea* c);
  void SetPrev(maArea* p);
  void SetNext(maArea* n);

  // -- geometry --
  /// 0 outside, 1 on the boundary, 2 inside (own loop only).
  int Contains(V2D<float> p) const;
  /// Signed area of the loop (positive counter-clockwise), square metres.
  double SignedArea() const;
  /// Mesh nodes on the loop.
  int BoundaryNodeCount() const;
  /// Distance from P; FLT_MAX when undefined.
  double DistanceTo(V2D<float> p) const;
  /// Bounding rectangle; widen by own spacings, visible: skip hidden edges of a meshed area.
  RectF GetBox(bool widen, bool visible) const;
  /// Whether the loop (and the meshed chain) lies within the circle |a| + b about P.
  bool InCircle(V2D<float> p, double a, double b) const;
  /// Whether the area lies within R (tolerance t).
  bool InRect(const RectF& r, double t) const;

  // -- marks --
  void UpdateMarks(const maArea& other);
  /// Adds the area's meshed outer loop to the list once (mark kAreaVisited).
  void CollectMeshedOuter(std::vector<maArea*>& list);

  // -- loop links --
  void BindLoop();
  /// What binding ends with, for callers that bound the tips themselves: the mesh store's
  /// boundary dropped, and the no-interior mark from the loop's two sides.
  void SettleBoundLoop();
  void SetLoopArea(maArea* a);
  /// Puts q into this area's list just before it (appends q to an outer loop's inner loops).
  void InsertBefore(maArea* q);
  void AttachToContainer();
  void Unlink();
  void SetInnerLoops(std::span<maArea* const> loops);
  void MoveInnerLoops(maArea* q);
  void Repoint(maArea* n);
  /// Takes tip t out of the ring of its origin node.
  void DetachTip(maTip* t);

  // -- export for views --
  PointsAndPairs HiddenEdges() const;
  PointsAndPairs MeshEdges() const;

  static maArea* FromEntity(AttributableEntity* e) noexcept { return static_cast<maArea*>(e); }
  static const maArea* FromEntity(const AttributableEntity* e) noexcept {
    return static_cast<const maArea*>(e);
  }
};

static_assert(std::is_trivially_copyable_v<maNode> && std::is_trivially_copyable_v<maArea>,
              "node and area records are copied as bytes by the pools");

// ---- label --------------------------------------------------------------------------------

struct maLabel : PoolItemHeader {
  static constexpr int kNameChars = 16;
  char name[kNameChars + 1] = {};  ///< up to 16 characters, zero-terminated

  void BeforeChange();
  void CopyFrom(const maLabel& source);
};

// ---- plane helpers ------------------------------------------------------------------------

/// Counter-clockwise angle in [0, 2 pi) turning the direction C->P into C->Q.
double CcwAngle(V2D<double> c, V2D<double> p, V2D<double> q);
/// Centre of the counter-clockwise arc of angle a from P to Q.
V2D<float> ArcCentre(V2D<float> p, V2D<float> q, double a);

/// First step fraction and growth factor of a geometric division into m steps of ratio b.
struct StepFactors {
  double first = 0;   ///< c: first step as fraction of the whole
  double growth = 1;  ///< g: ratio of each step to the one before
};
StepFactors StepParameters(double b, int m);

}  // namespace ModelSpace
