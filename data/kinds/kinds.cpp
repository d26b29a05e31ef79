#include "data/kinds/kinds.h"

namespace {
const char kElectrostatics[] = "Electrostatics Data Item";
const char kMagnetics[] = "Magnetics Data Item";
const char kHeat[] = "Heat Transfer Data Item";
const char kStress[] = "Stress Analysis Data Item";
const char kDcConduction[] = "DC Conduction Data Item";
const char kAcMagnetics[] = "AC Magnetics Data Item";
const char kAcConduction[] = "AC Conduction Data Item";
const char kTransientElectric[] = "Transient Electric Data Item";

const char* const kSuffixes[kKindCount] = {"ES", "MS", "HT", "HT", "SA",
                                           "CF", "HE", "MS", "EC", "TV"};
const int kFamilies[kKindCount] = {0, 1, 2, 2, 5, 3, 4, 1, 3, 0};

bool InRange(int kind) { return kind >= 0 && kind < kKindCount; }
}  // namespace

const char* const DataItemFormatNames[kKindCount] = {
    kElectrostatics, kMagnetics,  kHeat,       kHeat,         kStress,
    kDcConduction,   kAcMagnetics, kMagnetics, kAcConduction, kTransientElectric};

const int KindDisplayOrder[kKindCount + 1] = {0, 9, 5, 8, 1, 6, 7, 2, 3, 4, -1};

int DataKindOf(int kind) {
  if (kind == 7) return 1;
  if (kind == 3) return 2;
  return kind;
}

const char* DataSuffixOf(int kind) { return InRange(kind) ? kSuffixes[kind] : ""; }

int QuantityFamilyOfKind(int kind) { return InRange(kind) ? kFamilies[kind] : 0; }

int KindDisplayIndex(int kind) {
  for (int i = 0; KindDisplayOrder[i] != -1; ++i)
    if (KindDisplayOrder[i] == kind) return i;
  return 0;
}

int KindAtDisplayIndex(int position) {
  if (position < 0 || position >= kKindCount) return -1;
  return KindDisplayOrder[position];
}

bool Is3DClass(int geometryClass) { return geometryClass == 2 || geometryClass == 3; }

namespace ProblemKinds {
bool IsTransient(int kind) { return kind == 3 || kind == 7 || kind == 9; }
bool IsHarmonic(int kind) { return kind == 6 || kind == 8; }
bool IsMagnetic(int kind) { return kind == 1 || kind == 6 || kind == 7; }
bool IsCircuitKind(int kind) { return kind == 6 || kind == 7; }
bool IsMagneticAxisymmetric(int kind, int geometryClass) {
  return IsMagnetic(kind) && geometryClass == 1;
}
}  // namespace ProblemKinds

bool ProblemDescriptor::operator==(const ProblemDescriptor& o) const {
  return kind == o.kind && geometryClass == o.geometryClass && precision == o.precision &&
         flags == o.flags && lengthUnit == o.lengthUnit && frequency == o.frequency &&
         transient == o.transient && hasLinkType5 == o.hasLinkType5 &&
         hasCircuit == o.hasCircuit && hasLinkType2 == o.hasLinkType2;
}
