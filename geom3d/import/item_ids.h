#pragma once
// Item ids of the kernel items that the darts of a saved 3D model refer to, and the kernel
// blob of the 3D model archive.

#include "geom3d/kernel/c3d_model.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kv::import {

inline constexpr int kItemIdType = 201;
inline constexpr int kItemIdSubtype = 203;
inline constexpr const char* kItemIdPrompt = "kvEntityID";
/// Ids of the container's extra vertices start here.
inline constexpr std::int32_t kExtraVertexIdBase = 10000000;

/// Numbers the placed solids 0..S-1, then per solid its faces, edges and vertices on one
/// counter from S, and the extra vertices from 10000000; each item keeps one id.
void assignItemIds(geom3d::C3dModel& container);
/// The item's id: -1 for null or an item without id; the last id attribute from version 2 on,
/// the first before.
std::int32_t itemIdOf(const kernel::Object* item, int version);
void setItemId(kernel::Object& item, std::int32_t id);

/// The kernel model and the extra vertices as the archive's blob.
std::vector<std::uint8_t> writeKernelBlob(const geom3d::C3dModel& container);
/// Reads a blob into a container that holds no kernel model yet. A blob that is not one
/// leaves the container as it was and says why.
bool readKernelBlob(geom3d::C3dModel& container, const std::vector<std::uint8_t>& bytes, std::string* message = nullptr);

}  // namespace kv::import
