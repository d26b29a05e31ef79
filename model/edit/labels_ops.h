#pragma once
// Labels of the 2D model: finding label records by name, the names objects carry, assigning a
// label to the selected objects of one kind (with undo, inside the caller's operation), the
// usage bits of the label records, the names used by one kind of object, and the handler of
// the document's own label observer.
//
// A label name has at most 16 characters; names compare byte by byte and case-sensitively.
// Objects refer to labels by their ordinal in the label pool (-1: none).

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "model/document/label_names.h"
#include "model/document/model_doc.h"
#include "model/records/model_records.h"
#include "res/kelvane.h"

namespace ModelSpace {

/// Object kinds of labels: 0 area, 1 edge, 2 node.
inline constexpr int kLabelKindArea = 0;
inline constexpr int kLabelKindEdge = 1;
inline constexpr int kLabelKindNode = 2;

/// Label event types.
inline constexpr int kLabelEventSelect = 1;   ///< select the objects carrying the name
inline constexpr int kLabelEventChanged = 2;  ///< the assignment of the name changed
inline constexpr int kLabelEventRenaming = 3; ///< the name a rename replaces

/// Operation name of selection changes (resource string).
inline constexpr unsigned kOpSelect = kv::res::kelvane::IDS_OP_SELECT;

/// The usage bit of a kind: 0x0100 areas, 0x0200 edges, 0x0400 nodes.
inline std::uint16_t LabelUsageBit(int kind) { return static_cast<std::uint16_t>(0x0100u << kind); }

/// A name as assignment stores it: trimmed of white space, cut to 16 characters.
std::string NormaliseLabelName(std::string_view name);

/// Ordinal of the first live label named exactly `name`; -1 for an empty name or none.
int FindLabel(const CModelDocImpl& doc, std::string_view name);
/// FindLabel of the name cut to 16 characters, else a new label record; -1 for an empty name.
int FindOrAddLabel(CModelDocImpl& doc, std::string_view name);


/// Whether a live object of the kinds in the mask (4 nodes, 2 edges, 1 areas) has a label.
bool HasLabelledObjects(const CModelDocImpl& doc, int mask);

/// Give the selected objects of one kind the label `name` (empty or blank: no label).
void SetAreaLabel(CModelDocImpl& doc, const char* name, const SelectionContext& context);
void SetEdgeLabel(CModelDocImpl& doc, const char* name, const SelectionContext& context);
void SetNodeLabel(CModelDocImpl& doc, const char* name, const SelectionContext& context);
/// Kind 0, 1, 2 as above; other kinds do nothing.
void SetLabelOfKind(CModelDocImpl& doc, const char* name, int kind, const SelectionContext& context);

/// Recompute one usage bit of every label from the objects that count.
void UpdateAreaLabelUsage(CModelDocImpl& doc);
void UpdateEdgeLabelUsage(CModelDocImpl& doc);
void UpdateNodeLabelUsage(CModelDocImpl& doc);
/// Areas, edges, nodes.
void UpdateLabelUsage(CModelDocImpl& doc);

/// Tells the label observers that a label was taken into a view's selection.
void NotifyLabelSelected(CModelDocImpl& doc, int label, int kind);

/// Adds the names used by a kind (0 areas, 1 edges, 2 nodes; with levels also 3) to the set.
void CollectLabelNamesOfKind(const CModelDocImpl& doc, std::set<std::string>& names, int kind);

/// The work of the document's own label observer for one event (select, rename, assign).
void HandleTypedLabelEvent(CModelDocImpl& doc, const TypedLabelEvent& event);
/// Makes HandleTypedLabelEvent the document's label observer handler.
void InstallLabelEventHandler(CModelDocImpl& doc);

/// An iterator over names.
template <class T>
class IKVIteratorT {
public:
  virtual ~IKVIteratorT() = default;
  virtual bool HasCurrent() const = 0;
  /// The current item, then moves on; null when none.
  virtual T* Next() = 0;
  virtual void Reset() = 0;
};

/// The names of the labels used by one kind of object, in pool order.
class ConstLabelIterator : public IKVIteratorT<char const> {
public:
  ConstLabelIterator(CLabelPool& pool, int kind) : pool_(pool), kind_(kind) { Reset(); }
  bool HasCurrent() const override { return current_ != nullptr; }
  const char* Next() override;
  void Reset() override;

private:
  maLabel* Advance(maLabel* from);

  CLabelPool& pool_;
  int kind_;
  CLabelPool::Cursor cursor_;
  maLabel* current_ = nullptr;
};

}  // namespace ModelSpace
