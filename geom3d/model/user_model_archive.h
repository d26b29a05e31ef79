#pragma once
// The user model's record in the 3D model archive: the kernel blob, every dart with its kernel
// items by id, its bytes and its links, and the entities with their cells, labels and
// spacings.

#include "geom3d/archive/archive.h"
#include "geom3d/model/user_model.h"

#include <cstdint>
#include <string>

namespace kv::geom3d {

/// The record's version: from 2 on an item's last id attribute counts.
inline constexpr std::uint32_t kUserModelRecordVersion = 2;

/// Writes the record. The placed solids are renamed to their positions and every item is
/// numbered first (the blob carries the ids).
void saveUserModel(archive::ArchiveO& out, UserModel& model);
/// Reads a record into the user model, replacing its map, entities and kernel model. A record
/// that does not read (cut, damaged, inconsistent links) leaves the user model empty and its
/// kernel container as it was, and says why.
bool loadUserModel(archive::ArchiveI& in, UserModel& model, std::string* message = nullptr);

}  // namespace kv::geom3d
