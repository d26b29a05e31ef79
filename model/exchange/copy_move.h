#pragma once
// The copy and move commands over the selection of a 2D model: what the dialog asks (the
// transform, the copy count, in the model's length unit and coordinate form), the values
// remembered from the last run of each command, and the run itself as one undoable operation.

#include <cstdint>
#include <string>

#include "model/document/model_doc.h"
#include "model/exchange/transform_executor.h"
#include "model/records/v2d.h"

namespace ModelSpace {

inline constexpr std::int32_t kCopyMode = 0, kMoveMode = 1;

struct CopyMoveData {
  TransformSpec spec;             ///< metres and degrees
  std::int32_t mode = kCopyMode;  ///< 0 copy, 1 move
  std::int32_t hiddenKind = 2;    ///< the kind this mode does not offer: scale for copy, mirror for move
  std::int32_t count = 1;         ///< copies (1 for a move)
  CoordinateFormat settings;
};

/// The transform remembered for a mode since the program started (a move by (0, 0) at first).
TransformSpec& RememberedTransform(std::int32_t mode);

/// The data a command starts its dialog with: the remembered values of its mode, count 1.
CopyMoveData StartCopyMove(const CModelDocImpl& doc, std::int32_t mode);

/// A point in metres as the dialog shows it: in the length unit, and as (radius, angle in
/// degrees) in a polar model (the origin stays (0, 0)).
V2D<double> ToDisplayPoint(double x, double y, const CopyMoveData& data);
/// The inverse: two shown values to metres.
V2D<double> ToModelPoint(double first, double second, const CopyMoveData& data);

/// The dialog's values at OK, as shown.
struct CopyMoveEntries {
  std::int32_t kind = 0;
  double vector[2] = {0, 0};
  double centre[2] = {0, 0};
  double angle = 0;        ///< rotation, degrees
  double factor = 1;       ///< scale
  double mirrorAngle = 0;  ///< of the mirror line, degrees
  double count = 1;
};

/// The message id that refuses a scale factor (not above 0) or a copy count (not a whole
/// number of at least 1); 0 when the value stands.
unsigned CheckScaleFactor(double factor);
unsigned CheckCopyCount(double count);

/// Takes the entries into the data and remembers them (a move or rotation for both commands,
/// a scale for the move only, a mirror for the copy only). True when the transform changes
/// something.
bool AcceptCopyMove(CopyMoveData& data, const CopyMoveEntries& entries);

/// Copies or moves the context's selection as one undoable operation. False when a move was
/// refused (and moved back).
bool RunCopyMove(CModelDocImpl& doc, const CopyMoveData& data, const SelectionContext& context);

}  // namespace ModelSpace
