#pragma once
// The move, rotate, scale and mirror command over the selection of a 2D model: one transform,
// one undo step. A transform that would bring the moved geometry too close to the rest of the
// model is undone backwards and refused: in a user context with a message, in the automation
// context by clearing the context's selection.

#include <cstdint>

#include "model/document/model_doc.h"
#include "model/records/v2d.h"

namespace ModelSpace {

/// One transform of the 2D model, lengths in metres and angles in degrees.
struct TransformSpec {
  std::int32_t kind = 0;         ///< 0 move, 1 rotate, 2 scale, 3 mirror
  float vectorX = 0, vectorY = 0;  ///< displacement (move)
  float centreX = 0, centreY = 0;  ///< centre (rotate, scale, mirror)
  double angle = 0;   ///< rotation angle, or the mirror line's angle against the x axis
  double factor = 1;  ///< scale factor
  double sine = 0, cosine = 1;  ///< of angle

  static TransformSpec Move(float dx, float dy);
  static TransformSpec Rotate(float cx, float cy, double degrees);
  static TransformSpec Scale(float cx, float cy, double factor);
  static TransformSpec Mirror(float cx, float cy, double degrees);
};

/// Applies the transform to the context's selection inside the caller's open operation.
/// True when it stands; false when it was refused and everything moved back. A scale factor
/// that is zero or not finite, or any field that is not finite, is refused at once.
bool TransformSelection(CModelDocImpl& doc, const TransformSpec& spec, const SelectionContext& context);

/// The transform of the command below, in metres and degrees (an unknown kind is kept, and
/// TransformSelection refuses it).
TransformSpec MakeTransformSpec(const CModelDocImpl& doc, int kind, V2D<float> point, double value);

/// The command: kind 0 moves by point, 1 rotates about point by value radians, 2 scales about
/// point by the factor value, 3 mirrors in the line through point at value radians; point in
/// the model's length unit. Runs as one undoable move operation of its own.
bool MoveSelection(CModelDocImpl& doc, int kind, V2D<float> point, double value, const SelectionContext& context);

}  // namespace ModelSpace
