#pragma once
// Label names and the mesh-node count read straight from a saved model file, without opening
// a model document: the label records behind the header and, for a model extended level by
// level, the names held by its "Heights" attribute.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/io/file.h"
#include "problem/document/linked_interfaces.h"

/// What the label reader needs of a model file's header.
struct ModelHeaderFacts {
  std::int32_t labelCount = 0;
  std::int32_t labelOffset = 0;          ///< absolute position of the first label record
  std::int32_t attributeNameCount = 0;
  std::int32_t meshNodeCount = 0;
};

/// Reads and checks the header of an open model file (the model file format's reader);
/// throws the file and archive exceptions of a bad header.
using ModelHeaderReader = std::function<ModelHeaderFacts(kv::base::File& file)>;
/// Installs a header reader in place of the model file format's own (empty restores it);
/// returns the previous one.
ModelHeaderReader SetModelHeaderReader(ModelHeaderReader reader);

/// Appends the names of the labels the objects of a kind use (0 blocks, 1 edges, 2 vertices);
/// with levels, the names of the "Heights" attribute. Never throws: a file error ends the
/// reading and the names read so far stay.
void ReadModelLabelNames(const char* modelPath, int kind, bool levels, std::vector<LabelNameRecord>& names);
/// The mesh-node count of the model file's header; 0 when it cannot be read.
int ReadModelMeshNodeCount(const std::string& modelPath);
