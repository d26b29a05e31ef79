#pragma once
// The document's record pools: allocation and freeing that cooperate with undo, notices when a
// record goes away or moves, and the squeeze that packs a pool before the model is saved.

#include <utility>

#include "model/records/model_records.h"
#include "model/records/tip_pool.h"
#include "kit/observers/observable.h"
#include "kit/pools/mem_pool.h"
#include "kit/pools/squeezable_pool.h"

namespace ModelSpace {

/// The three notice channels of a record pool.
template <class T>
class ChangeNotifier {
public:
  /// Change codes of records restored by undo and redo.
  enum Changes { Enters = 0, Moved = 1, Changed = 2, SelectionChanged = 3, Leaves = 4 };
  using ChangeEvent = std::pair<const T*, Changes>;

  /// Tells the change observer (record, code), when one is attached.
  void NotifyChange(const T* record, Changes code) { changeChannel.Notify({record, code}); }

  /// One observer at most: the document, which turns changes into view updates.
  SinglyObservable<ChangeEvent> changeChannel;
  /// Holders of record pointers: told {from, to} when a record moves, {from, null} when it goes.
  Observable<RelocationData<T>> relocationChannel;
  /// One observer at most: the attribute store, told with the records' entity parts.
  SinglyObservable<RelocationData<AttributableEntity>> attributeChannel;

protected:
  /// Both notices of a record that moved (to) or went away (to null).
  void AnnounceRelocation(T* from, T* to, bool toAttributes) {
    if (toAttributes) attributeChannel.Notify({from, to});
    relocationChannel.Notify({from, to});
  }
  void AnnounceGone(T* record) {
    relocationChannel.Notify({record, nullptr});
    attributeChannel.Notify({record, nullptr});
  }
};

/// Whether a node is not hidden.
inline bool IsVisibleNode(const maNode* n) { return !(n->flags & kFlagHidden); }
/// Whether neither the edge nor its first node is hidden.
inline bool IsVisibleEdge(const maEdge* e) {
  return !(e->flags & kFlagHidden) && !(e->FirstNode() && (e->FirstNode()->flags & kFlagHidden));
}
/// Whether an area bounds a region of its own: an outer loop with a boundary.
inline bool IsAnnouncedArea(const maArea* a) { return a->container == nullptr && a->start != nullptr; }

class CMaNodePool : public SqueezablePool<maNode, MemPoolC<maNode>>, public ChangeNotifier<maNode> {
public:
  /// A new node (kind 0, flag 0x0002), saved for undo in its free state first.
  maNode* Alloc();
  void Free(maNode* node);
  void Relocate(maNode* target, maNode* source) override;
  /// Empties the pool with notices and without undo (closing the document).
  void DiscardAll();
};

class CMaEdgePool : public SqueezablePool<maEdge, MemPoolC<maEdge>>, public ChangeNotifier<maEdge> {
public:
  maEdge* Alloc();
  void Free(maEdge* edge);
  void Relocate(maEdge* target, maEdge* source) override;
  void DiscardAll();
};

using CMaTipEdgePool = TipPoolT<maTip, CMaEdgePool>;

class CMaAreaPool : public SqueezablePool<maArea, MemPoolC<maArea>>, public ChangeNotifier<maArea> {
public:
  ~CMaAreaPool() override;
  /// A new area holding a mesh store from the program-wide supply.
  maArea* Alloc();
  void Free(maArea* area);
  void Relocate(maArea* target, maArea* source) override;
  void DiscardAll();
};

class CLabelPool : public SqueezablePool<maLabel, MemPoolC<maLabel>> {
public:
  maLabel* Alloc();
  void Free(maLabel* label);
  void Relocate(maLabel* target, maLabel* source) override;

  /// The pools whose label ordinals a move rewrites; set before a squeeze.
  CMaNodePool* nodes = nullptr;
  CMaEdgePool* edges = nullptr;
  CMaAreaPool* areas = nullptr;
};

/// Label flags: the label is used by areas, edges, nodes.
inline constexpr std::uint16_t kLabelUsedByAreas = 0x0100;
inline constexpr std::uint16_t kLabelUsedByEdges = 0x0200;
inline constexpr std::uint16_t kLabelUsedByNodes = 0x0400;

/// Empties a store's three pools; release frees their blocks, otherwise they are kept.
void ClearAreaCache(maAreaCache* cache, bool release);
/// A mesh store from the program-wide supply: the last released one, else a new one.
maAreaCache* TakeAreaCache();
/// Puts a store back on the released stack, emptied (its pools keep their blocks).
void ReturnAreaCache(maAreaCache* cache);
/// Frees the blocks of every released store (before a solve gives memory back).
void ReleaseAreaCaches();
/// Stores waiting on the released stack (tests).
int ReleasedAreaCacheCount();

}  // namespace ModelSpace
