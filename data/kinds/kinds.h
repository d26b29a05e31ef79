#pragma once
// Kinds of analysis (codes 0-9), their per-kind facts, the order in which they are offered,
// geometry classes and the copyable summary of a problem's settings.
#include <cstdint>

#include "common/problem_kind.h"

/// Kind of analysis of a problem: 0 electrostatics ... 9 transient electric.
using ProblemKindCode = int;
/// Geometry class: 0 plane, 1 axisymmetric, 2 3D built from the 2D model, 3 own 3D model.
using GeometryClass = std::int32_t;

/// Number of kinds of analysis.
inline constexpr int kKindCount = 10;

/// The kind whose data document and label library a kind uses (3 -> 2, 7 -> 1).
int DataKindOf(int kind);
/// Suffix of the per-kind data classes ("ES", "MS" ...); "" outside 0-9.
const char* DataSuffixOf(int kind);
/// Clipboard format names of label data, indexed by kind (3 and 7 share those of 2 and 1).
extern const char* const DataItemFormatNames[kKindCount];
/// Quantity family: 0 electric, 1 magnetic, 2 thermal, 3 current flow, 4 AC magnetic, 5 stress;
/// 0 outside 0-9.
int QuantityFamilyOfKind(int kind);
/// Position of a kind in the display order; 0 for a kind not in the table.
int KindDisplayIndex(int kind);
/// Kind at a display position; -1 outside the table.
int KindAtDisplayIndex(int position);
/// The display order, ended by -1.
extern const int KindDisplayOrder[kKindCount + 1];
/// True for the three-dimensional classes 2 and 3.
bool Is3DClass(int geometryClass);

struct ProblemProps;

/// Kind predicates, taking the kind code.
namespace ProblemKinds {
bool IsTransient(int kind);          ///< 3, 7, 9
bool IsHarmonic(int kind);           ///< 6, 8
bool IsMagnetic(int kind);           ///< 1, 6, 7
bool IsCircuitKind(int kind);        ///< 6, 7
bool IsMagneticAxisymmetric(int kind, int geometryClass);  ///< 1, 6, 7 with class 1
}  // namespace ProblemKinds

/// The settings of a problem that quantity lists, editors and result documents keep.
struct ProblemDescriptor {
  std::int32_t kind = KindCode(ProblemKind::Electrostatics);
  GeometryClass geometryClass = 0;
  std::int32_t precision = 1;       ///< 0, 1 or 2
  std::int32_t flags = 0;           ///< settings flags word of the problem
  std::int32_t lengthUnit = 0;      ///< length-unit index
  float frequency = 50.0f;          ///< Hz
  bool transient = false;
  bool hasCircuit = false;
  bool hasLinkType5 = false;
  bool hasLinkType2 = false;        ///< imports a temperature field

  ProblemDescriptor() = default;
  explicit ProblemDescriptor(int kindCode) : kind(kindCode) {}
  /// The summary of a problem's properties (ProblemProps): kind, class, precision, flags,
  /// length unit and frequency copied; transient, circuit and the link types 5 and 2 derived.
  template <class Props>
    requires requires(const Props& p) {
      p.FindLinkOfType(5, -1);
      p.HasCircuit();
      p.IsTransient();
    }
  explicit ProblemDescriptor(const Props& p)
      : kind(p.kind),
        geometryClass(p.geometryClass),
        precision(p.precision),
        flags(p.flags),
        lengthUnit(p.lengthUnit),
        frequency(p.frequency),
        transient(p.IsTransient()),
        hasCircuit(p.HasCircuit()),
        hasLinkType5(p.FindLinkOfType(5, -1) != -1),
        hasLinkType2(p.FindLinkOfType(2, -1) != -1) {}

  /// -2 for slot 0 of a class-3 problem (a 3D model file), otherwise the slot.
  int ModelFileKind(int slot) const { return slot == 0 && geometryClass == 3 ? -2 : slot; }
  bool IsExtended3D() const { return geometryClass == 2; }
  bool IsModel3D() const { return geometryClass == 3; }
  bool Is3D() const { return Is3DClass(geometryClass); }

  bool operator==(const ProblemDescriptor& other) const;
  bool operator!=(const ProblemDescriptor& other) const { return !(*this == other); }
};
