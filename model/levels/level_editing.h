#pragma once
// Editing the height levels of groups of model objects: inserting, moving and removing one
// height (a level moved or removed on a region follows on the edges and nodes it bounds unless
// another region or edge still holds it), whether a model has levels, the initial levels of a
// model, and copying one object's levels to another.
//
// Every function runs inside an undoable operation the caller opened; changes go through the
// attribute store. Heights are metres.

#include <vector>

#include "model/document/model_doc.h"
#include "model/records/model_records.h"

namespace ModelSpace {

/// Adds a level at x to each entity's effective table, in list order. False when it stopped
/// at an entity that already had the level (those before keep their new level). Throws
/// "Bad parameter" for an entity that is not a node, edge or area.
bool InsertLevel(CModelDocImpl& doc, const std::vector<AttributableEntity*>& entities, double x);
/// Adds a level at x to the effective table of each entity that lacks it (the others are
/// left as they are). True when any entity gained it.
bool AddLevel(CModelDocImpl& doc, const std::vector<AttributableEntity*>& entities, double x);
/// Moves the level at a to b on the entities and on what they bound. True when it moved on
/// at least one listed entity.
bool MoveLevel(CModelDocImpl& doc, const std::vector<AttributableEntity*>& entities, double a, double b);
/// Removes the level at x from the entities and from what they bound. True when it went from
/// at least one listed entity.
bool RemoveLevel(CModelDocImpl& doc, const std::vector<AttributableEntity*>& entities, double x);
/// Moves a level of the entity's own table; with `check`, not when a neighbour still holds a.
/// True when the table changed.
bool MoveLevelOfObject(CModelDocImpl& doc, AttributableEntity* entity, double a, double b, bool check);
/// Removes a level of the entity's own table; with `check`, not when a neighbour still holds
/// x. True when the table changed.
bool RemoveLevelOfObject(CModelDocImpl& doc, AttributableEntity* entity, double x, bool check);
/// Whether the document or any visible object has levels of its own.
bool HasLevels(const CModelDocImpl& doc);
/// Gives a model without levels one layer from 0 to its depth, labelled objects carrying
/// their label on it. Nothing when the model has levels.
void InitLevels(CModelDocImpl& doc);
/// The target's own levels become the source's (merge off) or gain the source's levels it
/// lacks (merge on).
void CopyLevels(CModelDocImpl& doc, const AttributableEntity* source, AttributableEntity* target, bool merge);

}  // namespace ModelSpace
