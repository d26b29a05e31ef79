#pragma once
// The copy operator: a part of the 2D model taken out as a detached copy set of nodes and
// edges and put back moved, rotated, scaled or mirrored, one or more times. The copies are
// inserted like drawn geometry (nodes found or added, edges inserted with splitting), so they
// snap to and split what they meet; labels, level tables, spacings, selection and object ids
// are then carried over onto whatever records the insertion made. The caller opens and ends
// the undoable operation.

#include <cstdint>
#include <deque>
#include <string>

#include "model/document/model_doc.h"
#include "platform/base/io/file.h"
#include "model/records/model_records.h"

namespace ModelSpace {

/// Transform kinds.
inline constexpr std::int32_t kTransformTranslate = 0;
inline constexpr std::int32_t kTransformRotate = 1;
inline constexpr std::int32_t kTransformScale = 2;
inline constexpr std::int32_t kTransformMirror = 3;

/// The transform of a copy or move.
struct CopyTransform {
  std::int32_t kind = kTransformTranslate;  ///< 0 translate, 1 rotate, 2 scale, 3 mirror
  float vx = 0, vy = 0;                     ///< translation vector, metres
  float centreX = 0, centreY = 0;           ///< centre of rotation, scaling or mirroring, metres
  double angle = 0;                         ///< rotation angle or mirror axis direction, degrees
  double scale = 1;                         ///< scale factor
  double sin = 0, cos = 1;                  ///< sine and cosine of `angle`
};

/// The factors of copy i (i = 1 .. count; i = -1 gives the inverse).
struct TransformSteps {
  float stepA = 0, stepB = 0;
};
TransformSteps TransformStepFactors(const CopyTransform& transform, int i);

/// The image of a point (metres) under one copy's factors, rounded to float.
V2D<float> TransformPoint(const CopyTransform& transform, V2D<float> point, float stepA, float stepB);

/// Image flag marks of a copied edge.
inline constexpr std::uint16_t kCopiedSecondNode = 0x1000;  ///< tip 0's node is copied too
inline constexpr std::uint16_t kCopiedFirstNode = 0x2000;   ///< tip 1's node is copied too
inline constexpr std::uint16_t kCopiedArea0 = 0x4000;       ///< tip 0's outer loop is copied along
inline constexpr std::uint16_t kCopiedArea1 = 0x8000;       ///< tip 1's outer loop is copied along

class CopyOperator {
public:
  struct CopiedNode {
    maNode image;                ///< the source by the copy rule, with its id
    std::int32_t index = 0;      ///< ordinal in `nodes`
    std::int32_t tipIndex = -1;  ///< copy-set tip leaving it: edge index x 2 + tip; -1 none
    maNode* source = nullptr;    ///< the source node (not owned)
    maNode* copy = nullptr;      ///< the node made for the copy being placed (not owned)
    maLabel labelRecord;         ///< name of the source's label; empty when none
    std::u16string heights;      ///< the source's "Heights" text
  };
  struct CopiedEdge {
    maEdge image;                    ///< the source's resolved copy by the copy rule, marks above
    std::int16_t area0Label = -1;    ///< target document's label of tip 0's area (Relink)
    std::int16_t area1Label = -1;    ///< the same for tip 1's side
    std::int32_t firstNodeIndex = -1;   ///< copied node of the first end (with 0x2000)
    std::int32_t index = 0;             ///< ordinal in `edges`
    std::int32_t secondNodeIndex = -1;  ///< copied node of the second end (with 0x1000)
    double arcAngle = 0;                ///< radians; 0 straight
    maLabel area0LabelRecord, edgeLabelRecord, area1LabelRecord;
    std::u16string edgeHeights, area0Heights, area1Heights;
  };

  /// tolerance in metres; the context is not owned and must outlive the operator.
  CopyOperator(const CopyTransform& transform, int count, CModelDocImpl& document, double tolerance,
               const SelectionContext& context);
  CopyOperator(const CopyOperator&) = delete;
  CopyOperator& operator=(const CopyOperator&) = delete;

  /// Copies the visible nodes with 0x40 and the visible edges with 0x80 (after the closure).
  void CollectSelected();
  /// The same with the edges carrying 0x40 without 0x80 (dragged along by one end).
  void CollectDragged();
  /// Puts `count` copies into the document.
  void Run();
  /// Re-makes the copy set's pointers from its indices and resolves its label names.
  void Relink();

  /// Replaces the copy set by one read from a copy-set stream (clipboard, drag and drop); a
  /// malformed stream raises the end-of-file FileException and leaves the set as it was. Relink
  /// before Run.
  void Read(kv::base::File& file);
  /// Writes the copy set as a copy-set stream.
  void Write(kv::base::File& file) const;

  const std::deque<CopiedNode>& Nodes() const { return nodes_; }
  const std::deque<CopiedEdge>& Edges() const { return edges_; }
  std::int32_t MaxId() const { return maxId_; }

private:
  void Collect(bool dragged);
  void CopyNode(maNode& node);
  void CopyEdge(maEdge& edge);
  void SetSteps(int i);
  void PlaceNode(CopiedNode& c);
  void FinishNode(CopiedNode& c);
  void FinishEdge(CopiedEdge& e);
  void FinishEdgePiece(maEdge& piece, CopiedEdge& e);
  /// The end nodes of a copied edge in the copy being placed (first, second).
  std::pair<maNode*, maNode*> Ends(const CopiedEdge& e) const;
  /// Ends in the order they are inserted (swapped for a mirror with both ends copied).
  std::pair<maNode*, maNode*> InsertionEnds(const CopiedEdge& e) const;
  void TakeId(AttributableEntity& target, std::int32_t id);

  CModelDocImpl& doc_;
  std::int32_t maxId_ = 0;
  std::deque<CopiedNode> nodes_;
  std::deque<CopiedEdge> edges_;
  CopyTransform transform_;
  double tolerance_ = 0;
  const SelectionContext& context_;
  int count_ = 0;
  float stepA_ = 0, stepB_ = 0;
};

/// The copy command: kind, point (model units; the translation vector or the centre), value
/// (scale factor, or angle in radians), count. Builds the transform and copies the selection.
void CopySelection(CModelDocImpl& document, int kind, V2D<double> point, double value, int count,
                   const SelectionContext& context);
/// Marks the closure of the context's selection, collects it, deselects and runs `count` copies.
void CopyWithTransform(CModelDocImpl& document, const CopyTransform& transform, int count,
                       const SelectionContext& context);

}  // namespace ModelSpace
