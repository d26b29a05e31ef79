#pragma once
// Relations between a model object's height levels and the objects around it: which region
// or edge still holds a height, which objects an object bounds (queued for level edits that
// must follow), whether an object carries levels of its own, and the steps that give a model
// its first levels.
//
// Objects are taken through their AttributableEntity part: kind 0 node, 1 edge, 2 area
// (-1 the document, where a function says so).

#include <cstdint>
#include <deque>

#include "model/document/model_doc.h"
#include "model/attributes/level_table.h"
#include "model/records/model_records.h"

namespace ModelSpace {

/// First-in first-out queue of objects whose levels must follow an edit (not owned).
using LevelWorkQueue = std::deque<AttributableEntity*>;

/// Queue marks, written without BeforeChange and cleared by ClearMarks.
inline constexpr std::uint16_t kNodeLevelQueued = 0x2000;
inline constexpr std::uint16_t kEdgeLevelQueued = 0x1000;

/// The record that stores an object's table: a node itself; an edge itself, none when hidden,
/// or the visible piece of its chain that stands for a hidden first node; an area's outer
/// loop; the document itself. Null when there is none.
AttributableEntity* LevelHolderOf(const CModelDocImpl& doc, const AttributableEntity* entity);
/// The table stored at the object's level holder; empty without holder or text.
LevelTable ReadLevelTable(const CModelDocImpl& doc, const AttributableEntity* entity);
/// Stores the normalised table at the object's level holder; nothing without holder.
void WriteLevelTable(CModelDocImpl& doc, const AttributableEntity* entity, const LevelTable& table);

/// Whether the table at the object's holder has a level at height h (metres).
bool HasLevelAt(const CModelDocImpl& doc, double h, const AttributableEntity* entity);
/// The nearest object around the entity whose own table holds h: for an edge the region on
/// its tip 1 side before the one on its tip 0 side; for a node a region around it, else one
/// of its visible edges. Null when none (always for an area). Throws "Bad parameter" for
/// other kinds.
AttributableEntity* FindLevelSource(const CModelDocImpl& doc, const AttributableEntity* entity, double h);
/// Queues (and marks) the objects the entity bounds that are visible and not yet marked: an
/// edge's end nodes; an area's loop edges or point node. Returns the last object queued or
/// null. Throws "Bad parameter" for kinds other than node, edge and area.
AttributableEntity* QueueBoundedObjects(CModelDocImpl& doc, AttributableEntity* entity, LevelWorkQueue& queue);
/// Whether the entity's own "Heights" text begins with a non-zero entry count. Throws
/// std::invalid_argument("invalid stoi argument") when it begins with no integer and
/// std::out_of_range("stoi argument out of range") when the integer exceeds 32 bits.
bool HasOwnLevels(const CModelDocImpl& doc, const AttributableEntity* entity);
/// Inserts the entity's table into the collector (present heights keep their entries).
bool CollectLevels(const CModelDocImpl& doc, LevelTable& collector, const AttributableEntity* entity);
/// Stores the two-level table {a, b} (metres) for the entity.
void WriteTwoLevelTable(CModelDocImpl& doc, AttributableEntity* entity, double a, double b);
/// Every visible node with own spacing and own levels gets its spacing on all its levels.
void CopyNodeSpacingToLevels(CModelDocImpl& doc);
/// The object's label name becomes the layer text of all its levels but the top one.
void SetLayerTextsFromLabel(CModelDocImpl& doc, AttributableEntity* entity);

}  // namespace ModelSpace
