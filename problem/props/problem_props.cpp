/*
 * Decides which problems may link to which, edits a problem's link records, resolves its stored
 * file names against its own path and compares two sets of properties. The link rules come from a
 * 10x10 table indexed by the problem's kind and the linked kind. A record stores a tag, and tag
 * plus linked kind give the link type back. Adding a link runs from the type check through reading
 * the linked problem to CheckLink, then stores the record. Two globals are shared between threads:
 * an atomic default length unit and a lookup function behind a mutex.
 */
#include "problem/props/problem_props.h"

#include <algorithm>
#include <atomic>
#include <ctime>
#include <mutex>

#include "common/resource_texts.h"
#include "common/problem_kind.h"
#include "platform/base/io/paths.h"
#include "problem/file/problem_file.h"
#include "problem/problem_texts.h"
#include "kit/format/file_signature.h"
#include "kit/format/length_units.h"
#include "kit/format/time_schedule.h"

namespace {

// Link type of a problem of kind K (row) to a problem of kind L (column); -1 not allowed.
constexpr int kCoupling[10][10] = {
    {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1},  // 0
    {-1, 5, -1, -1, -1, -1, -1, -1, -1, -1},   // 1
    {-1, -1, -1, -1, -1, 3, 3, 3, 3, -1},      // 2
    {-1, -1, 2, 2, -1, 3, 3, 3, 3, -1},        // 3
    {0, 1, 2, 2, -1, -1, 1, 1, 0, -1},         // 4
    {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1},  // 5
    {-1, 5, 2, 2, -1, -1, -1, -1, -1, -1},     // 6
    {-1, 4, -1, -1, -1, -1, -1, 4, -1, -1},    // 7
    {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1},  // 8
    {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1},  // 9
};

// Read once by each newly constructed ProblemProps, so a change does not reach objects that
// already exist.
std::atomic<int> g_defaultLengthUnit{0};

std::mutex g_lookupMutex;
LinkedProblemLookup g_lookup;

std::optional<ProblemProps> LookUpLinkedProblem(const std::string& path, std::string* error) {
  LinkedProblemLookup lookup;
  {
    // The function is copied under the lock and called after it is released. The mutex is not
    // recursive, so a lookup that itself installed or used a lookup would deadlock if called while
    // it was held.
    std::lock_guard lock(g_lookupMutex);
    lookup = g_lookup;
  }
  if (lookup) return lookup(path, error);
  return ReadProblemPropsFromFile(path, error);
}

bool SameName(const std::string& a, const std::string& b) { return kv::base::EqualsIgnoringCase(a, b); }

}  // namespace

// Types 0 and 1 share tag 10 and differ by the linked kind, which is why tag and kind are stored
// together. For example, type 3 with linked kind 8 gives tag 30, while type 3 with linked kind 4
// finds no tag and changes nothing.
bool ProblemLink::SetType(int type, int linkedKindCode) {
  int newTag = 0;
  switch (type) {
    case 0: if (linkedKindCode == 0 || linkedKindCode == 8) newTag = 10; break;
    case 1: if (linkedKindCode == 1 || linkedKindCode == 6 || linkedKindCode == 7) newTag = 10; break;
    case 2: if (linkedKindCode == 2 || linkedKindCode == 3) newTag = 20; break;
    case 3: if (linkedKindCode >= 5 && linkedKindCode <= 8) newTag = 30; break;
    case 4: if (linkedKindCode == 1 || linkedKindCode == 7) newTag = 25; break;
    case 5: if (linkedKindCode == 1) newTag = 35; break;
    default: break;
  }
  if (newTag == 0) return false;
  tag = newTag;
  linkedKind = linkedKindCode;
  return true;
}

int ProblemLink::GetTypeStringId() const {
  const int type = LinkTypeOf(*this);
  return type < 0 ? static_cast<int>(kv::res::kelvane::IDS_LINK_TYPE_NONE) : LinkTypeStringId(type);
}

std::string ProblemLink::GetTypeName() const { return LinkTypeName(LinkTypeOf(*this)); }

// Inverse of SetType. Tag 10 is the one that needs the linked kind: with kind 7 it means type 1,
// with kind 8 type 0, and with kind 2 it gives -1. The other tags map straight to a type.
int LinkTypeOf(const ProblemLink& link) {
  switch (link.tag) {
    case 10:
      if (link.linkedKind == ProblemKind::Electrostatics || link.linkedKind == ProblemKind::AcConduction) return 0;
      if (link.linkedKind == ProblemKind::Magnetostatics || link.linkedKind == ProblemKind::AcMagnetics || link.linkedKind == ProblemKind::TransientMagnetics) return 1;
      return -1;
    case 20: return 2;
    case 30: return 3;
    case 25: return 4;
    case 35: return 5;
    default: return -1;
  }
}

int CouplingLinkType(int kind, int linkedKind) {
  // Both codes are used as table indices, so they are checked first. Kind 7 linked to kind 1 then
  // gives 4, and the reverse pair, kind 1 to kind 7, gives -1.
  if (!IsKnownKindCode(kind) || !IsKnownKindCode(linkedKind)) return -1;
  return kCoupling[kind][linkedKind];
}

std::string LinkTypeName(int type) {
  if (type < 0 || type > 5) return "Unknown";
  return kv::common::LoadResString(static_cast<unsigned>(LinkTypeStringId(type)));
}

int LinkTypeFromStringId(int id) {
  // The loop has no fixed bound: it ends when LinkTypeStringId returns -1 past the last type. An
  // id of -1 therefore never matches and falls through to -1.
  for (int type = 0; LinkTypeStringId(type) != -1; ++type)
    if (LinkTypeStringId(type) == id) return type;
  return -1;
}

std::vector<int> AllowedLinkTypes(int kind, int geometryClass) {
  std::vector<int> types;
  if (ProblemProps::Is3DClass(geometryClass) || !IsKnownKindCode(kind)) return types;
  for (int type : kCoupling[kind])
    if (type >= 0) types.push_back(type);
  // std::unique drops adjacent repeats, so the sort has to come first. Row 4 yields 0, 1, 2, 2, 1,
  // 1, 0 and ends as 0, 1, 2.
  std::sort(types.begin(), types.end());
  types.erase(std::unique(types.begin(), types.end()), types.end());
  return types;
}

// Coarser than the link type: tag 10 accepts the linked kinds of type 0 and of type 1 alike.
// CheckLink therefore also tests the type that LinkTypeOf derives.
bool KindFitsTag(int tag, int kind) {
  switch (tag) {
    case 10: return kind == ProblemKind::Electrostatics || kind == ProblemKind::Magnetostatics || kind == ProblemKind::AcMagnetics || kind == ProblemKind::TransientMagnetics || kind == ProblemKind::AcConduction;
    case 20: return kind == ProblemKind::SteadyHeat || kind == ProblemKind::TransientHeat;
    case 25: return kind == ProblemKind::Magnetostatics || kind == ProblemKind::TransientMagnetics;
    case 30:
      return kind == ProblemKind::DcConduction || kind == ProblemKind::AcMagnetics ||
             kind == ProblemKind::TransientMagnetics || kind == ProblemKind::AcConduction;
    case 35: return kind == ProblemKind::Magnetostatics;
    default: return false;
  }
}

bool SameTimeSchedule(const TimeSchedule& a, const TimeSchedule& b) {
  // With both intervals 0 the other values are ignored, so {0, 1, 0, 0} and {0, 5, 0, 0} count as
  // the same schedule.
  if (a[2] == 0 && b[2] == 0) return true;
  return a == b;
}

std::int32_t CurrentTimeStamp32() {
  // Going through the unsigned type keeps the low 32 bits, so from 2^31 seconds on (the year 2038)
  // the stamp is negative. Ordering two stamps as signed numbers fails across that point.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(std::time(nullptr)));
}

LinkedProblemLookup SetLinkedProblemLookup(LinkedProblemLookup lookup) {
  std::lock_guard lock(g_lookupMutex);
  // After the swap the parameter holds the previous function, which is handed back so that a
  // caller can reinstall it later.
  std::swap(g_lookup, lookup);
  return lookup;
}

void SetDefaultProblemLengthUnit(int unit) { g_defaultLengthUnit.store(unit); }

bool IsEsHtCfKind(int kind) {
  static constexpr int kKinds[] = {0, 2, 5};
  return std::find(std::begin(kKinds), std::end(kKinds), kind) != std::end(kKinds);
}

double MetresPerLengthUnit(int unit) { return LengthUnitFactor(unit); }

// timeStamp and lengthUnit have no default in the struct and get their values here. Copies keep
// the stamp of their source, since the copy operations are defaulted.
ProblemProps::ProblemProps(std::string path, std::string documentTitle)
    : timeStamp(CurrentTimeStamp32()),
      lengthUnit(g_defaultLengthUnit.load()),
      pathName(std::move(path)),
      title(std::move(documentTitle)) {}

std::string ProblemProps::GetStoredPath(int slot) const {
  if (slot < 0 || slot > 3) return {};
  // Works on a copy, so the slot keeps the name as it was stored. An empty name returns early
  // because resolving it would turn an unset slot into a path.
  std::string name = files[static_cast<std::size_t>(slot)];
  if (name.empty()) return name;
  MakeAbsolutePath(name, pathName);
  return name;
}

std::string ProblemProps::GetLinkPath(int index) const {
  // The test is against the array size, not linkCount. An unused record has an empty file and so
  // gives an empty path.
  if (index < 0 || index > 2) return {};
  std::string name = links[static_cast<std::size_t>(index)].file;
  if (name.empty()) return name;
  MakeAbsolutePath(name, pathName);
  return name;
}

std::string ProblemProps::GetResultsPath() const { return MergePath(".res", pathName, "pn"); }

void ProblemProps::SetDefaultFileName(const std::string& extension, const std::string& problemPath,
                                      int slot, const std::string& base) {
  if (slot < 0 || slot > 3) return;
  std::string name = MergePath(extension, problemPath, "pn");
  // Without a base the slot receives the merged path as it is.
  if (!base.empty()) name = MakeRelativePath(name, base);
  files[static_cast<std::size_t>(slot)] = name;
}

bool ProblemProps::RefersToFile(const std::string& path, int slot) const {
  // An empty path stands for the problem itself, provided that it has a path name; it matches no
  // file slot.
  if (path.empty()) return slot < 0 && !pathName.empty();
  std::string resolved = path;
  MakeAbsolutePathIfBase(resolved, pathName);
  if (slot < 0) return !pathName.empty() && SameName(resolved, kv::base::NormalPath(pathName).string());
  if (slot > 3) return false;
  // A circuit name can outlast a change of kind, so the slot is ignored for kinds that take no
  // circuit.
  if (slot == kCircuitSlot && !IsCircuitKind()) return false;
  const std::string stored = GetStoredPath(slot);
  return !stored.empty() && SameName(resolved, stored);
}

bool ProblemProps::IsLinkTypeAllowed(int type) const {
  // The table marks forbidden pairs with -1, so without the test for a negative type a search for
  // -1 would succeed and report "no type" as allowed.
  if (!IsKnownKindCode(kind) || type < 0) return false;
  return std::find(std::begin(kCoupling[kind]), std::end(kCoupling[kind]), type) != std::end(kCoupling[kind]);
}

int ProblemProps::FindLinkOfType(int type, int start) const {
  // The count is clamped so that an out-of-range linkCount cannot lead past the three records.
  // Passing the last hit as start continues the search behind it.
  const int count = std::clamp(linkCount, 0, 3);
  for (int i = std::max(start + 1, 0); i < count; ++i)
    if (LinkTypeOf(links[static_cast<std::size_t>(i)]) == type) return i;
  return -1;
}

// A time matters when the linked problem is transient (kind 3 or 7) and this one is either not
// transient or of the same kind. Kind 4 linked to 7 has a time, as has 7 linked to 7; kind 3
// linked to 7 has not.
bool ProblemProps::LinkHasTime(int index) const {
  if (index < 0 || index > 2) return false;
  const int linked = links[static_cast<std::size_t>(index)].linkedKind;
  const bool linkedLayers = linked == 3 || linked == 7;
  const bool ownLayers = kind == ProblemKind::TransientHeat || kind == ProblemKind::TransientMagnetics;
  return linkedLayers && (!ownLayers || kind == linked);
}

int ProblemProps::AddLink(int type, const std::string& path, std::string* error, float time, int option) {
  // Tested before the lookup so that a forbidden type does not cost a file read. AddLinkTo repeats
  // the test because it can be called directly.
  if (!IsLinkTypeAllowed(type)) return -1;
  std::string lookupError;
  const std::optional<ProblemProps> linked = LookUpLinkedProblem(path, &lookupError);
  if (!linked) {
    if (error) *error = ProblemText(kMsgCannotOpenLinkedProblem, path);
    return -1;
  }
  return AddLinkTo(type, path, *linked, error, time, option);
}

int ProblemProps::AddLinkTo(int type, const std::string& path, const ProblemProps& linked,
                            std::string* error, float time, int option) {
  if (!IsLinkTypeAllowed(type)) return -1;
  ProblemLink link;
  // The result can be ignored: for a pair that does not fit, the tag stays 0, which has no link
  // type, and CheckLink then refuses the link.
  link.SetType(type, linked.kind);
  link.file = path;
  link.linkedKind = linked.kind;
  // The caller's time is dropped for a linked problem that is not transient; -1 marks that.
  link.time = linked.IsTransient() ? time : -1.0f;
  link.option = option;
  if (!CheckLink(link, linked, error)) return -1;

  int index = -1;
  // A link is replaced when both type and linked kind agree. A kind 4 problem can thus hold two
  // type 2 links, one to kind 2 and one to kind 3, while a second one to kind 2 overwrites the
  // first.
  for (int i = FindLinkOfType(type, -1); i >= 0; i = FindLinkOfType(type, i)) {
    if (links[static_cast<std::size_t>(i)].linkedKind == linked.kind) {
      index = i;
      break;
    }
  }
  if (index < 0) index = linkCount;
  // With three records in use and none to replace, index is 3 and nothing is stored.
  if (index >= 3 || index < 0) return -1;
  links[static_cast<std::size_t>(index)] = link;
  if (index == linkCount) {
    ++linkCount;
    if (linkCount < 3) links[static_cast<std::size_t>(linkCount)] = ProblemLink{};
  }
  return index;
}

// Tests kind, model and class in that order and reports the first that fails. The link type is
// judged against this problem's kind, the tag against the linked problem's kind.
bool ProblemProps::CheckLink(const ProblemLink& link, const ProblemProps& linked, std::string* error) const {
  const bool fits = link.linkedKind > kNoKindCode && IsLinkTypeAllowed(LinkTypeOf(link)) && KindFitsTag(link.tag, linked.kind);
  if (!fits) {
    if (error)
      *error = ProblemText(kMsgLinkKindDoesNotFit, linked.title,
                           kv::common::GetLine(kv::common::LoadResString(kStrKindNames), linked.kind));
    return false;
  }
  // Each model name is resolved against its own problem's path, so problems in different folders
  // can still share a model.
  if (!SameName(linked.GetModelPath(), GetModelPath())) {
    if (error) *error = ProblemText(kMsgLinkOtherModel);
    return false;
  }
  if (linked.geometryClass != geometryClass) {
    if (error) *error = ProblemText(kMsgLinkOtherClass);
    return false;
  }
  return true;
}

int ProblemProps::SetLink(const ProblemLink& link, int index) {
  if (index < 0 || index > 2) return -1;
  links[static_cast<std::size_t>(index)] = link;
  // Writing at the current count appends; writing below it replaces a record and leaves the count
  // alone. No link rules are checked here, unlike in AddLinkTo.
  if (index == linkCount) ++linkCount;
  if (linkCount < 3) links[static_cast<std::size_t>(linkCount)] = ProblemLink{};
  return index;
}

void ProblemProps::RemoveLink(int index) {
  if (index < 0) {
    links.fill(ProblemLink{});
    linkCount = 0;
    return;
  }
  const int count = std::clamp(linkCount, 0, 3);
  if (index >= count) return;
  // Later records move down so the used ones stay contiguous and in order. Removing index 0 of 3
  // moves 1 to 0 and 2 to 1, sets the count to 2 and empties record 2.
  for (int i = index; i + 1 < count; ++i)
    links[static_cast<std::size_t>(i)] = links[static_cast<std::size_t>(i + 1)];
  linkCount = count - 1;
  for (int i = linkCount; i < 3; ++i) links[static_cast<std::size_t>(i)] = ProblemLink{};
}

// Compares the names as stored, so a relative and an absolute name of one file count as different.
bool ProblemProps::SameFileName(const ProblemProps& other, int slot) const {
  if (slot < 0 || slot > 3) return false;
  return SameName(files[static_cast<std::size_t>(slot)], other.files[static_cast<std::size_t>(slot)]);
}

bool ProblemProps::SameFiles(const ProblemProps& other) const {
  if (!SameFileName(other, kModelSlot) || !SameFileName(other, kDataSlot) || !SameFileName(other, kLibrarySlot))
    return false;
  return !IsCircuitKind() || SameFileName(other, kCircuitSlot);
}

// Covers what a solution depends on. The polar bit is masked out because it affects display, and
// the z length counts just for a plane problem with a circuit. Numbers are compared exactly,
// without a tolerance.
bool ProblemProps::SameSolutionInput(const ProblemProps& other) const {
  if (kind != other.kind || geometryClass != other.geometryClass || precision != other.precision ||
      linkCount != other.linkCount || frequency != other.frequency ||
      (flags & ~ProblemFlags::kPolar) != (other.flags & ~ProblemFlags::kPolar))
    return false;
  if (HasCircuit() && geometryClass == 0 && zLength != other.zLength) return false;
  if (IsTransient()) {
    if (!SameTimeSchedule(outputSchedule, other.outputSchedule) ||
        !SameTimeSchedule(computeSchedule, other.computeSchedule) ||
        initialTemperature != other.initialTemperature)
      return false;
  }
  if (!SameFiles(other)) return false;
  const int count = std::clamp(linkCount, 0, 3);
  for (int i = 0; i < count; ++i) {
    const ProblemLink& a = links[static_cast<std::size_t>(i)];
    const ProblemLink& b = other.links[static_cast<std::size_t>(i)];
    if (a.tag != b.tag || a.linkedKind != b.linkedKind || a.time != b.time || !SameName(a.file, b.file) ||
        a.option != b.option)
      return false;
  }
  return true;
}

// Takes in what SameSolutionInput leaves aside: the polar bit, the length unit and the z length of
// a plane problem without a circuit. Schedules are compared here for any kind, transient or not.
bool ProblemProps::SameSettings(const ProblemProps& other) const {
  if (flags != other.flags || lengthUnit != other.lengthUnit) return false;
  if (geometryClass == 0 && zLength != other.zLength) return false;
  return SameTimeSchedule(outputSchedule, other.outputSchedule) &&
         SameTimeSchedule(computeSchedule, other.computeSchedule);
}

std::string TimeScheduleFaultText(const ProblemProps& props) {
  if (!props.IsTransient()) return {};
  const TimeSchedule& o = props.outputSchedule;
  const TimeSchedule& c = props.computeSchedule;
  const ScheduleFault f = TimeStepper(o[0], o[1], o[2], o[3], c[0], c[1], c[2], c[3]).Check();
  if (!f) return {};
  // This fault concerns the schedule as a whole, so its text takes a number but no value name and
  // returns before the name is chosen.
  if (f.why == ScheduleFault::kTooManyLayers) return ProblemText(kMsgScheduleTooManyLayers, f.number);
  using namespace kv::res::kelvane;
  unsigned name = IDS_SCHEDULE_OUTPUT_START;
  switch (f.value) {
    case ScheduleFault::kOutputStart: name = IDS_SCHEDULE_OUTPUT_START; break;
    case ScheduleFault::kEndTime: name = IDS_SCHEDULE_END_TIME; break;
    case ScheduleFault::kOutputInterval: name = IDS_SCHEDULE_OUTPUT_INTERVAL; break;
    case ScheduleFault::kInitialTime: name = IDS_SCHEDULE_INITIAL_TIME; break;
    case ScheduleFault::kTimeLimit: name = IDS_SCHEDULE_TIME_LIMIT; break;
    case ScheduleFault::kComputationStep: name = IDS_SCHEDULE_COMPUTATION_STEP; break;
  }
  const std::string what = ProblemText(name);
  return ProblemText(f.why == ScheduleFault::kNotFinite ? kMsgScheduleNotFinite : kMsgScheduleTooSmall, what, f.number);
}
