#pragma once
// The program-wide state of undo recording: the document whose operation is executing (or
// being undone or redone) and the number of the operation being recorded. Records and
// attribute groups save themselves into that document's open undo entry before their first
// change in an operation.

#include <cstdint>

namespace ModelSpace {

struct maNode;
struct maEdge;
struct maArea;
struct maLabel;
class AttributeGroup;

/// What a recording document offers to the snapshot routines (the 2D model document).
class UndoRecorder {
public:
  /// Whether an undo entry is open for recording (not while it is undone or redone).
  virtual bool IsRecordingEntry() const = 0;
  /// Whether the open entry's operation keeps record pointers instead of copies.
  virtual bool IsSelectionOnlyEntry() const = 0;
  /// Whether the open entry already holds a copy of the record (confirms a matching stamp,
  /// which repeats every 65,536 operations).
  virtual bool WasRecorded(const void* record) const = 0;
  virtual void RecordNode(maNode* node) = 0;
  virtual void RecordEdge(maEdge* edge) = 0;
  virtual void RecordArea(maArea* area) = 0;
  virtual void RecordLabel(maLabel* label) = 0;
  virtual void RecordAttributeGroup(AttributeGroup& group) = 0;
  /// A record of the document is about to change (or was restored): indexes over the records
  /// take it in again. Called for every BeforeChange, recorded or not.
  virtual void NoteNodeChange(maNode* node) = 0;
  virtual void NoteEdgeChange(maEdge* edge) = 0;
  virtual void NoteAreaChange(maArea* area) = 0;

protected:
  ~UndoRecorder() = default;
};

/// The recording document, or null.
UndoRecorder* CurrentRecordingDocument();
void SetCurrentRecordingDocument(UndoRecorder* document);

/// Count of record changes made while no document was recording (or of records foreign to
/// the recording document): an index over a document's records that saw another count
/// rebuilds itself.
std::uint64_t UntrackedChangeEpoch();
void NoteUntrackedChange();

/// Number of the operation being recorded. Numbers are 64-bit in memory so that stamps never
/// repeat within a run of the program.
std::int64_t CurrentOperationNumber();
void SetCurrentOperationNumber(std::int64_t number);
/// Increments the program-wide counter and returns the new number.
std::int64_t NextOperationNumber();
/// Forces the counter (tests of long runs).
void SetOperationCounter(std::int64_t value);

}  // namespace ModelSpace
