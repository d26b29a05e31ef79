/*
 * Holds the logic behind a problem properties sheet: it maps list positions to kinds and units,
 * checks entered numbers, converts time schedules to and from an editable Timing, and applies
 * changes of kind or class with their side effects. It also prepares a new problem from an
 * existing one. For that, TakeSourceSettings must come first, since NameFilesAfterProblem reads
 * the kind and circuit name it sets, and CopySourceFiles last, since it copies to the names chosen
 * there. The functions keep no state of their own and work on the ProblemProps passed in.
 */
#include "problem/sheet/problem_sheet_rules.h"

#include <cmath>
#include <filesystem>

#include "kit/format/file_signature.h"
#include "problem/document/linked_interfaces.h"
#include "res/kelvane.h"

namespace ProblemSheet {

using namespace kv::res::kelvane;

int KindAtPosition(int position) { return position >= 0 && position < 10 ? kKindOrder[position] : 0; }

// An unknown kind falls back to position 0, so the result is a valid position but does not prove
// that the kind was found.
int PositionOfKind(int kind) {
  for (int k = 0; k < 10; ++k)
    if (kKindOrder[k] == kind) return k;
  return 0;
}

int UnitAtPosition(int position) { return position >= 0 && position < 8 ? kUnitOrder[position] : 0; }

int PositionOfUnit(int unit) {
  for (int k = 0; k < 8; ++k)
    if (kUnitOrder[k] == unit) return k;
  return 3;
}

unsigned ClassNamesId(int kind) { return IsEsHtCfKind(kind) ? IDS_CLASS_NAMES_ALL : IDS_CLASS_NAMES_2D; }
// Classes are numbered from 0, so the count is also the first class that the kind does not offer;
// ChangeKind relies on this.
int ClassCount(int kind) { return IsEsHtCfKind(kind) ? 4 : 2; }

GeneralGroups GroupsFor(int kind, int geometryClass) {
  GeneralGroups g{};
  g.planeStrain = kind == 4 && geometryClass == 0;
  g.polar = geometryClass != 3;
  g.circuit = ProblemProps::IsCircuitKind(kind);
  g.frequency = ProblemProps::IsHarmonic(kind);
  g.zLength = geometryClass == 0;
  return g;
}

unsigned CheckValue(Value which, double value, double timeLimit) {
  // Must precede the range tests: comparisons with NaN are false, so NaN would pass them as valid.
  // A result of 0 means the value is accepted.
  if (!std::isfinite(value)) return 32775;
  switch (which) {
    case Value::Frequency: return value < 0 ? IDS_FREQUENCY_NEGATIVE : 0;
    case Value::ZLength: return value <= 0 ? IDS_Z_LENGTH_NOT_POSITIVE : 0;
    case Value::TimeLimit:
    case Value::ComputationStep:
    case Value::OutputInterval: return value <= 0 ? IDS_TIME_OUT_OF_RANGE : 0;
    case Value::OutputStart:
      if (value < 0) return IDS_TIME_OUT_OF_RANGE;
      // timeLimit matters for this value alone. A start equal to the limit is accepted: 5 with
      // limit 5 gives 0.
      return value > timeLimit ? IDS_OUTPUT_START_TOO_LATE : 0;
  }
  return 0;
}

Timing TimingOf(const ProblemProps& props) {
  Timing t;
  t.timeLimit = props.computeSchedule[1];
  // A stored step of -1 marks adaptive stepping. The exact comparison works because StoreTiming
  // writes the same constant, which a float holds exactly.
  t.adaptive = props.computeSchedule[2] == -1.0f;
  t.step = t.adaptive ? 0 : props.computeSchedule[2];
  t.interval = t.adaptive ? 0 : props.outputSchedule[2];
  t.outputStart = props.outputSchedule[0];
  return t;
}

void SetTimeLimit(Timing& timing, double value) {
  timing.timeLimit = value;
  // Keeps the start within the limit, as CheckValue demands. With start 4, lowering the limit from
  // 10 to 3 moves the start to 3; raising the limit leaves it alone.
  if (value < timing.outputStart) timing.outputStart = value;
}

void SetComputationStep(Timing& timing, double value) {
  timing.step = value;
  // The output interval may not be shorter than the step. Step 0.5 with interval 0.2 raises the
  // interval to 0.5; a smaller step does not shrink it again.
  if (value > timing.interval) timing.interval = value;
}

// The time limit goes into both schedules, as output end and as computation limit, so the two
// cannot drift apart. In adaptive mode step and interval are replaced by -1, and TimingOf later
// reads them back as 0.
void StoreTiming(ProblemProps& props, const Timing& timing) {
  props.computeSchedule[0] = 0;
  props.outputSchedule[1] = static_cast<float>(timing.timeLimit);
  props.computeSchedule[1] = static_cast<float>(timing.timeLimit);
  props.computeSchedule[2] = timing.adaptive ? -1.0f : static_cast<float>(timing.step);
  props.outputSchedule[2] = timing.adaptive ? -1.0f : static_cast<float>(timing.interval);
  props.outputSchedule[0] = static_cast<float>(timing.outputStart);
}

std::string DefaultExtension(int slot, int fileKind, int dataKind) {
  const ProblemDocumentServices& services = GetProblemDocumentServices();
  if (services.defaultExtension) {
    std::string extension = services.defaultExtension(slot, fileKind, dataKind);
    // An empty answer from the service means it has no preference, and the built-in extension
    // applies.
    if (!extension.empty()) return extension;
  }
  return BuiltInDefaultExtension(slot, fileKind, dataKind);
}

namespace {

void ReplaceExtension(std::string& name, const std::string& extension) {
  // An unset slot stays empty instead of becoming a bare extension.
  if (name.empty()) return;
  const PathParts parts = SplitPath(name);
  name = parts.folder + parts.baseName + extension;
}

}  // namespace

void ChangeKind(ProblemProps& props, int newKind) {
  if (newKind == props.kind) return;
  props.kind = newKind;
  // The extension follows the data kind, so going from kind 2 to 3 asks for the same one, as both
  // use the data of kind 2.
  const std::string extension = DefaultExtension(kDataSlot, kDataSlot, ProblemProps::DataKindOf(newKind));
  ReplaceExtension(props.files[kDataSlot], extension);
  ReplaceExtension(props.files[kLibrarySlot], extension);
  // Moving from kind 0 in class 3 to kind 1, which has two classes, resets the class to 0.
  if (props.geometryClass >= ClassCount(newKind)) props.geometryClass = 0;
  // Links go because the allowed types depend on the kind.
  props.RemoveLink(-1);
}

void ChangeClass(ProblemProps& props, int newClass) {
  if (newClass == props.geometryClass) return;
  const bool was3dModel = props.geometryClass == 3;
  // Set before the extension is chosen, because ModelFileKind reads the class. The model name
  // changes just when class 3 is entered or left.
  props.geometryClass = newClass;
  if (was3dModel != (newClass == 3))
    ReplaceExtension(props.files[kModelSlot], DefaultExtension(kModelSlot, props.ModelFileKind(kModelSlot), 0));
  props.RemoveLink(-1);
}

std::string NewProblemPath(const std::string& folder, const std::string& name) {
  std::filesystem::path path = std::filesystem::path(folder) / name;
  // The extension is appended, not substituted, so a name such as "a.b" keeps its ".b".
  return path.string() + BuiltInDefaultExtension(-1, -1, 0);
}

void TakeSourceSettings(ProblemProps& working, const ProblemProps& source) {
  working.timeStamp = source.timeStamp;
  working.kind = source.kind;
  // For a source that is not transient, the working copy keeps its own schedules and initial
  // temperature.
  if (source.IsTransient()) {
    working.outputSchedule = source.outputSchedule;
    working.computeSchedule = source.computeSchedule;
    working.initialTemperature = source.initialTemperature;
  }
  working.geometryClass = source.geometryClass;
  working.precision = source.precision;
  working.flags = source.flags;
  working.lengthUnit = source.lengthUnit;
  working.zLength = source.zLength;
  working.frequency = source.frequency;
  working.linkCount = source.linkCount;
  working.links = source.links;
  // The names are resolved against the source's path, since a relative name would point elsewhere
  // once the working problem lies in another folder. The library and circuit names below are
  // resolved for the same reason.
  for (int k = 0; k < working.linkCount && k < 3; ++k) working.links[static_cast<std::size_t>(k)].file = source.GetLinkPath(k);
  working.files[kLibrarySlot] = source.GetLibraryPath();
  if (source.IsCircuitKind()) working.files[kCircuitSlot] = source.GetCircuitPath();
}

// Model, data and circuit are named after the new problem, relative to it. The library keeps the
// source's full path and so stays shared.
void NameFilesAfterProblem(ProblemProps& working, const std::string& problemPath) {
  working.SetDefaultFileName(DefaultExtension(kModelSlot, working.ModelFileKind(kModelSlot), 0), problemPath, kModelSlot,
                             problemPath);
  working.SetDefaultFileName(DefaultExtension(kDataSlot, kDataSlot, ProblemProps::DataKindOf(working.kind)), problemPath,
                             kDataSlot, problemPath);
  if (working.HasCircuit())
    working.SetDefaultFileName(DefaultExtension(kCircuitSlot, kCircuitSlot, 0), problemPath, kCircuitSlot, problemPath);
}

void CopySourceFiles(const ProblemProps& source, const ProblemProps& working) {
  CopyFileIfAbsent(source.GetModelPath(), working.GetModelPath());
  // Data is copied when both kinds use the same data kind, for example 1 and 7; otherwise the new
  // problem gets a data name but no copy.
  if (ProblemProps::DataKindOf(source.kind) == ProblemProps::DataKindOf(working.kind)) {
    if (!source.GetDataPath().empty()) CopyFileIfAbsent(source.GetDataPath(), working.GetDataPath());
  }
  if (working.HasCircuit() && !source.GetCircuitPath().empty() && source.GetCircuitPath() != working.GetCircuitPath())
    CopyFileIfAbsent(source.GetCircuitPath(), working.GetCircuitPath());
}

}  // namespace ProblemSheet
