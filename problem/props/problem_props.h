#pragma once
// ProblemProps: what a problem file stores about a problem (kind of analysis, geometry class,
// precision, settings flags, units, time schedules, the four stored file names and up to three
// links to other problems), the link types and the rules of which problems may be linked, and
// the comparisons that decide whether a change of properties invalidates results.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/problem_kind.h"
#include "res/kelvane.h"

/// Bits of the settings flags word.
namespace ProblemFlags {
inline constexpr std::int32_t kPlaneStrain = 0x01;   ///< stress analysis of class 0; clear: plane stress
inline constexpr std::int32_t kNonlinear = 0x02;     ///< derived before a solve
inline constexpr std::int32_t kHasLinks = 0x04;      ///< derived before a solve
inline constexpr std::int32_t kPolar = 0x08;         ///< polar coordinate display
inline constexpr std::int32_t kHasCircuit = 0x10;    ///< derived before a solve
}  // namespace ProblemFlags

/// Slots of the stored file names.
enum ProblemFileSlot : int { kModelSlot = 0, kDataSlot = 1, kLibrarySlot = 2, kCircuitSlot = 3 };

/// Longest stored name in characters (the fields hold it and a terminating zero).
inline constexpr std::size_t kMaxStoredName = 260;

/// One link to another problem whose results this problem imports.
struct ProblemLink {
  std::int32_t tag = 0;          ///< 10, 20, 25, 30 or 35; 0 in an empty link
  std::string file;              ///< stored name of the linked problem file (UTF-8, <= 260 bytes)
  std::int32_t linkedKind = -1;  ///< kind of analysis of the linked problem; -1 in an empty link
  float time = 0;                ///< time of the linked transient results; -1 when not transient
  std::int32_t option = 0;       ///< bit 0: the choice offered for links of type 5

  /// Sets the tag that gives this link type for this linked kind and stores the kind; a pair
  /// that does not fit leaves the link unchanged. Returns whether it fitted.
  bool SetType(int type, int linkedKindCode);
  /// Resource string of the type: 1500 + type, 1499 for no type.
  int GetTypeStringId() const;
  std::string GetTypeName() const;
  bool IsEmpty() const { return tag == 0; }
  bool operator==(const ProblemLink& other) const = default;
};

/// The link type of a link (tag and linked kind), -1 for none.
int LinkTypeOf(const ProblemLink& link);
/// The link type a problem of kind `kind` may hold to a problem of kind `linkedKind`; -1 none.
int CouplingLinkType(int kind, int linkedKind);
/// The name of a link type (0-5), or "Unknown".
std::string LinkTypeName(int type);
/// The resource string naming a link type 0-5 (1500-1505); -1 for any other type.
inline int LinkTypeStringId(int type) {
  using namespace kv::res::kelvane;
  static constexpr unsigned kNames[] = {IDS_LINK_ELECTRIC_FORCES, IDS_LINK_MAGNETIC_FORCES, IDS_LINK_TEMPERATURE,
                                        IDS_LINK_JOULE_HEAT,      IDS_LINK_INITIAL_FIELD,   IDS_LINK_MAGNET_STATE};
  constexpr int kCount = static_cast<int>(sizeof kNames / sizeof kNames[0]);
  return type >= 0 && type < kCount ? static_cast<int>(kNames[type]) : -1;
}
/// id - 1500 when that lies in 0..5, else -1.
int LinkTypeFromStringId(int id);
/// Distinct link types of a kind's row, increasing; empty for the 3D classes 2 and 3.
std::vector<int> AllowedLinkTypes(int kind, int geometryClass);
/// Whether a problem of kind `kind` fits a link's tag (10: 0,1,6,7,8; 20: 2,3; 25: 1,7;
/// 30: 5..8; 35: 1; an empty tag fits nothing).
bool KindFitsTag(int tag, int kind);

/// One time schedule: start (or initial) time, end time (or time limit), interval (or step),
/// reserved; seconds.
using TimeSchedule = std::array<float, 4>;
/// True when the third values are both 0, otherwise when all four are equal.
bool SameTimeSchedule(const TimeSchedule& a, const TimeSchedule& b);

/// Seconds since 1970 now, truncated to 32 bits.
std::int32_t CurrentTimeStamp32();

class CProblemDoc;

struct ProblemProps {
  std::int32_t timeStamp;             ///< moment of the last change that affects results
  std::int32_t kind = KindCode(ProblemKind::Electrostatics);              ///< kind of analysis 0..9
  std::int32_t geometryClass = 0;     ///< 0 plane, 1 axisymmetric, 2 3D from 2D, 3 own 3D model
  std::int32_t precision = 1;         ///< 0, 1 or 2
  std::int32_t flags = 0;             ///< ProblemFlags bits
  std::int32_t lengthUnit;            ///< length-unit index (0 metre ... 7 micrometre)
  std::int32_t linkCount = 0;         ///< used link records, 0..3
  float frequency = 50;               ///< Hz, harmonic kinds 6 and 8
  float zLength = 1;                  ///< metres along z of a plane problem
  TimeSchedule outputSchedule{};      ///< start, end, interval, reserved
  TimeSchedule computeSchedule{};     ///< initial time, time limit, step, reserved
  std::string initialTemperature;     ///< kelvin or a temperature text; transient heat transfer
  std::string description;            ///< free text of the problem, set by automation clients; the file holds none
  std::string pathName;               ///< full path of the problem file (base of stored names)
  std::string title;                  ///< document title
  std::array<std::string, 4> files;   ///< stored names by ProblemFileSlot
  std::array<ProblemLink, 3> links;   ///< the first linkCount are used

  /// The defaults of a new problem; the length unit is the application's default.
  explicit ProblemProps(std::string path = {}, std::string documentTitle = {});
  virtual ~ProblemProps() = default;
  ProblemProps(const ProblemProps&) = default;
  ProblemProps& operator=(const ProblemProps&) = default;

  // Kind facts.
  static bool IsTransient(int kind) { return ProblemKinds::IsTransient(KindFromCode(kind)); }
  static bool IsHarmonic(int kind) { return ProblemKinds::IsHarmonic(KindFromCode(kind)); }
  static bool IsMagnetic(int kind) { return ProblemKinds::IsMagnetic(KindFromCode(kind)); }
  static bool IsCircuitKind(int kind) { return ProblemKinds::IsCircuitKind(KindFromCode(kind)); }
  static bool Is3DClass(int geometryClass) { return geometryClass == 2 || geometryClass == 3; }
  /// The kind whose data a kind uses (3 -> 2, 7 -> 1).
  static int DataKindOf(int kind) { return KindCode(ProblemKinds::DataKind(KindFromCode(kind))); }
  bool IsTransient() const { return IsTransient(kind); }
  bool IsHarmonic() const { return IsHarmonic(kind); }
  bool IsMagnetic() const { return IsMagnetic(kind); }
  bool IsCircuitKind() const { return IsCircuitKind(kind); }
  bool IsPlane() const { return geometryClass == 0; }
  bool IsExtended3D() const { return geometryClass == 2; }
  bool IsModel3D() const { return geometryClass == 3; }
  bool Is3D() const { return Is3DClass(geometryClass); }
  /// -2 for the model slot of a class-3 problem, otherwise the slot itself.
  int ModelFileKind(int slot) const { return slot == kModelSlot && geometryClass == 3 ? -2 : slot; }
  /// The kind may link a circuit and a circuit file is named.
  bool HasCircuit() const { return IsCircuitKind() && !files[kCircuitSlot].empty(); }

  // File names.
  const std::string& GetFileName(int slot) const { return files.at(static_cast<std::size_t>(slot)); }
  /// The stored name of a slot resolved against the path name; empty for an empty name.
  std::string GetStoredPath(int slot) const;
  std::string GetModelPath() const { return GetStoredPath(kModelSlot); }
  std::string GetDataPath() const { return GetStoredPath(kDataSlot); }
  std::string GetLibraryPath() const { return GetStoredPath(kLibrarySlot); }
  std::string GetCircuitPath() const { return GetStoredPath(kCircuitSlot); }
  /// A link's file resolved against the path name; empty for an empty name or index.
  std::string GetLinkPath(int index) const;
  /// The problem's folder and name with the extension ".res".
  std::string GetResultsPath() const;
  /// Sets a slot to the folder and name of problemPath with the extension (".mod" …); made
  /// relative to base when base is given.
  void SetDefaultFileName(const std::string& extension, const std::string& problemPath, int slot,
                          const std::string& base = {});
  /// Whether path names this problem (slot < 0) or the file of a slot; a relative path is
  /// resolved against the path name first; case is ignored. Slot 3 matches only kinds 6 and 7.
  bool RefersToFile(const std::string& path, int slot) const;

  // Links.
  std::vector<int> GetAllowedLinkTypes() const { return AllowedLinkTypes(kind, geometryClass); }
  /// The type occurs in the row of the problem's kind (whatever the class).
  bool IsLinkTypeAllowed(int type) const;
  /// Index of the first used link after start (-1: from the first) of that type; -1 none.
  int FindLinkOfType(int type, int start = -1) const;
  bool HasLinkOfType(int type) const { return FindLinkOfType(type, -1) >= 0; }
  /// Whether link `index` carries a meaningful time.
  bool LinkHasTime(int index) const;
  /// Adds or replaces a link to the problem file at path; returns its index or -1 with the
  /// failure text in *error (when given). The linked problem is read through the document
  /// lookup (open documents first, else the file).
  int AddLink(int type, const std::string& path, std::string* error, float time, int option);
  /// Adds or replaces a link to an already read linked problem (the steps after opening).
  int AddLinkTo(int type, const std::string& path, const ProblemProps& linked, std::string* error,
                float time, int option);
  /// Whether the link may be held with the linked problem's properties.
  bool CheckLink(const ProblemLink& link, const ProblemProps& linked, std::string* error) const;
  /// Stores a link at index 0..2; returns the index or -1 above 2.
  int SetLink(const ProblemLink& link, int index);
  /// index < 0 empties every link; otherwise removes that link (index below the count).
  void RemoveLink(int index);

  // Comparisons.
  bool SameSolutionInput(const ProblemProps& other) const;
  bool SameSettings(const ProblemProps& other) const;
  bool SameFiles(const ProblemProps& other) const;
  bool SameFileName(const ProblemProps& other, int slot) const;
  bool Equals(const ProblemProps& other) const { return SameSolutionInput(other) && SameSettings(other); }

  /// The properties part of this object (for copies out of a derived document).
  const ProblemProps& Props() const { return *this; }
};

/// Reads the properties of the problem file at path for a link (the document layer looks at the
/// open problems first); none with the failure text in *error. The default reads the file.
using LinkedProblemLookup =
    std::function<std::optional<ProblemProps>(const std::string& path, std::string* error)>;
/// Installs the lookup (empty restores the file reader); returns the previous one.
LinkedProblemLookup SetLinkedProblemLookup(LinkedProblemLookup lookup);

/// Why a transient problem's time schedules cannot be run, naming the value at fault (see
/// TimeStepper::Check); empty when they can, and always for kinds that are not transient.
std::string TimeScheduleFaultText(const ProblemProps& props);
/// The length unit of new problems (the application's default; 0 until set). Any thread.
void SetDefaultProblemLengthUnit(int unit);

/// Electrostatics, steady-state heat transfer and DC conduction (kinds 0, 2 and 5).
bool IsEsHtCfKind(int kind);

/// Metres per unit of a length-unit index (the toolkit's table: the international mile); 1
/// outside 0..7.
double MetresPerLengthUnit(int unit);
