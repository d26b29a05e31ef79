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

bool InRange(int kind) { return IsKnownKindCode(kind); }
}  // namespace

const char* const DataItemFormatNames[kKindCount] = {
    kElectrostatics, kMagnetics,  kHeat,       kHeat,         kStress,
    kDcConduction,   kAcMagnetics, kMagnetics, kAcConduction, kTransientElectric};

const int KindDisplayOrder[kKindCount + 1] = {
    KindCode(ProblemKind::Electrostatics),     KindCode(ProblemKind::TransientElectric),
    KindCode(ProblemKind::DcConduction),       KindCode(ProblemKind::AcConduction),
    KindCode(ProblemKind::Magnetostatics),     KindCode(ProblemKind::AcMagnetics),
    KindCode(ProblemKind::TransientMagnetics), KindCode(ProblemKind::SteadyHeat),
    KindCode(ProblemKind::TransientHeat),      KindCode(ProblemKind::Stress),
    kNoKindCode};

int DataKindOf(int kind) { return KindCode(ProblemKinds::DataKind(KindFromCode(kind))); }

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
bool IsTransient(int kind) { return IsTransient(KindFromCode(kind)); }
bool IsHarmonic(int kind) { return IsHarmonic(KindFromCode(kind)); }
bool IsMagnetic(int kind) { return IsMagnetic(KindFromCode(kind)); }
bool IsCircuitKind(int kind) { return IsCircuitKind(KindFromCode(kind)); }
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
