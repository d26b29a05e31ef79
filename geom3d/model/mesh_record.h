#pragma once
// The mesh record of the 3D model file: the whole hyper model of a meshed model (macro map,
// hyper entities, nodes, entity meshes) as bytes, so that a model read back holds the very
// mesh it was saved with. The layout is described with the model file's.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kv::geom3d {

class Model;

/// The record of the model's complete mesh; empty (with the reason) when the model holds no
/// complete current mesh or its mesh has a shape the record does not keep.
std::vector<std::uint8_t> writeMeshRecord(Model& model, std::string* why = nullptr);

/// Puts the mesh of a record into the model, whose user model is the one the mesh was made
/// from: the model then holds it at stage 3. False with the reason when the record is cut,
/// damaged or belongs to other geometry; the model's mesh is then cleared (stage -1).
bool readMeshRecord(const std::uint8_t* data, std::size_t size, Model& model, std::string* why = nullptr);

}  // namespace kv::geom3d
