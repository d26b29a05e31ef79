#pragma once
// Taking the enclosing box out of a 3D model again and giving it another size, without
// rebuilding the rest of the model: the other entities keep their labels, spacings and
// inserted vertices.

namespace kv::geom3d {

class Model;

/// The box factor used when the box is switched on without one.
inline constexpr double kDefaultTankFactor = 0.5;

/// Takes the enclosing box out: its region, the faces, edges and vertices that lie only on it,
/// the inserted vertices on those, its kernel solid and the inner boundaries it kept around the
/// other regions. Clears the mesh. False, and nothing changes, when the model has no box.
bool removeTank(Model& model);

/// Makes the box again at the new factor around the other regions; the box's own entities
/// keep their labels and spacings, inserted vertices on the box are dropped. False, and
/// nothing changes, without a box or when the factor is not a positive finite number.
bool resizeTank(Model& model, double factor);

/// Switches the box on (at the factor) or off; true when the model changed.
bool setTankEnabled(Model& model, bool on, double factor = kDefaultTankFactor);

}  // namespace kv::geom3d
