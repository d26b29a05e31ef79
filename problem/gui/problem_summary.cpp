#include "problem/gui/problem_summary.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>

#include "kit/format/file_signature.h"
#include "platform/base/res/resource_module.h"
#include "platform/doc/application.h"
#include "problem/document/problem_doc.h"
#include "problem/sheet/problem_sheet_rules.h"
#include "res/kelvane.h"

namespace ProblemGui {
namespace {

using kv::ui::CPropertiesPane;
using kv::ui::PropertyGridBuilder;
using kv::ui::PropertyItem;
using namespace kv::res::kelvane;

constexpr unsigned kLinkFirst = 1500;

// A resource list of lines as the grid's ';'-separated options.
std::string Options(unsigned id, int count) {
  const std::string text = kv::base::LoadResString(id);
  std::string options;
  for (int k = 0; k < count; ++k) options += (k ? ";" : "") + kv::base::GetLine(text, k);
  return options;
}

std::string KindOptions() {
  const std::string names = kv::base::LoadResString(IDS_KIND_NAMES);
  std::string options;
  for (int p = 0; p < 10; ++p) options += (p ? ";" : "") + kv::base::GetLine(names, ProblemSheet::KindAtPosition(p));
  return options;
}

std::string UnitOptions() {
  const std::string names = kv::base::LoadResString(IDS_LENGTH_UNIT_NAMES);
  std::string options;
  for (int p = 0; p < 8; ++p) options += (p ? ";" : "") + kv::base::GetLine(names, ProblemSheet::UnitAtPosition(p));
  return options;
}

std::string Shown(const CProblemDoc& problem, const std::string& path) {
  const std::string base = problem.GetPathName().string();
  return path.empty() || base.empty() ? path : MakeRelativePath(path, base);
}

std::string Resolved(const CProblemDoc& problem, std::string text, const std::string& extension) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  text = text.substr(first, text.find_last_not_of(" \t") - first + 1);
  if (SplitPath(text).extension.empty()) text += extension;
  MakeAbsolutePathIfBase(text, problem.GetPathName().string());
  return text;
}

void AddFile(PropertyGridBuilder& b, unsigned id, const std::string& text) {
  PropertyItem* item = b.AddText(id, text);
  item->AllowEdit(true);
}

}  // namespace

CProblemDoc* ProblemSummary::Problem() const {
  const std::vector<kv::doc::Document*> open = OpenDocuments();
  return std::find(open.begin(), open.end(), static_cast<kv::doc::Document*>(problem_)) != open.end() ? problem_ : nullptr;
}

void ProblemSummary::FillPane(CPropertiesPane& pane, std::uint16_t) {
  if (Problem() == nullptr) return;
  CProblemDoc& p = *problem_;
  PropertyGridBuilder b(pane);
  b.SetEditable(true);
  b.BeginGroup(kGeneral);
  b.AddChoice(kKind, {}, KindOptions(), ProblemSheet::PositionOfKind(p.kind));
  b.AddChoice(kClass, {}, Options(ProblemSheet::ClassNamesId(p.kind), ProblemSheet::ClassCount(p.kind)), p.geometryClass);
  const ProblemSheet::GeneralGroups g = ProblemSheet::GroupsFor(p.kind, p.geometryClass);
  if (g.zLength)
    b.AddFloat(kZLength, static_cast<float>(p.zLength / MetresPerLengthUnit(p.lengthUnit)),
               kv::base::GetLine(kv::base::LoadResString(IDS_LENGTH_UNIT_NAMES), p.lengthUnit));
  if (g.frequency) b.AddFloat(kFrequency, p.frequency);
  if (g.planeStrain) b.AddChoice(kPlaneStrain, {}, Options(IDS_PLANE_STRAIN_NAMES, 2), p.flags & ProblemFlags::kPlaneStrain ? 1 : 0);
  b.AddChoice(kPrecision, {}, Options(IDS_PRECISION_NAMES, 3), p.precision);
  AddFile(b, kModel, Shown(p, p.GetModelPath()));
  AddFile(b, kData, Shown(p, p.GetDataPath()));
  if (!p.GetFileName(kLibrarySlot).empty()) AddFile(b, kLibrary, Shown(p, p.GetLibraryPath()));
  if (p.IsCircuitKind()) AddFile(b, kCircuit, Shown(p, p.GetCircuitPath()));
  if (const unsigned seconds = p.GetSolveSeconds(); seconds != 0xFFFFFFFFu) {
    PropertyItem* item = b.AddFloat(kSolveTime, static_cast<float>(seconds), kv::base::LoadResString(35679));
    item->AllowEdit(false);
    item->Enable(false);
  }
  b.EndGroup();

  b.BeginGroup(kUnits);
  b.AddChoice(kUnit, {}, UnitOptions(), ProblemSheet::PositionOfUnit(p.lengthUnit));
  if (g.polar) b.AddChoice(kPolar, {}, Options(IDS_COORDINATE_NAMES, 2), p.flags & ProblemFlags::kPolar ? 1 : 0);
  b.EndGroup();

  if (const std::vector<int> allowed = p.GetAllowedLinkTypes(); !allowed.empty()) {
    b.BeginGroup(kLinks);
    for (int k = 0; k < std::clamp(p.linkCount, 0, 3); ++k) {
      const int type = LinkTypeOf(p.links[static_cast<std::size_t>(k)]);
      auto item = std::make_unique<PropertyItem>(LinkTypeName(type), Shown(p, p.GetLinkPath(k)),
                                                 (static_cast<std::uint32_t>(k) << 16) | (kLinkFirst + static_cast<unsigned>(type)));
      item->AllowEdit(true);
      b.Top()->AddSubItem(std::move(item));
    }
    if (p.linkCount < 3) {
      std::string types = kv::base::LoadResString(IDS_TREE_NOT_SET);
      for (int type : allowed) types += ";" + LinkTypeName(type);
      b.BeginGroup(kNewLink);
      b.AddChoice(kNewLinkType, {}, types, 0);
      AddFile(b, kNewLinkFile, {});
      b.EndGroup();
    }
    b.EndGroup();
  }

  if (p.IsTransient()) {
    const ProblemSheet::Timing t = ProblemSheet::TimingOf(p);
    b.BeginGroup(kTiming);
    b.AddFloat(kTimeLimit, static_cast<float>(t.timeLimit));
    if (!t.adaptive) b.AddFloat(kStep, static_cast<float>(t.step));
    b.AddChoice(kAdaptive, {}, Options(34036, 2), t.adaptive ? 1 : 0);
    b.AddFloat(kOutputStart, static_cast<float>(t.outputStart));
    if (!t.adaptive) b.AddFloat(kInterval, static_cast<float>(t.interval));
    b.EndGroup();
  }
  std::string caption = kv::base::LoadResString(34037);
  if (const std::size_t at = caption.find("%1"); at != std::string::npos) caption.replace(at, 2, p.GetTitle());
  pane.SetCaption(caption);
}

void ProblemSummary::ApplyProperty(CPropertiesPane& pane, PropertyItem& property) {
  if (Problem() == nullptr) return;
  CProblemDoc& p = *problem_;
  const std::uint32_t data = property.Data();
  const unsigned id = data & 0xFFFF;
  const int linkIndex = static_cast<int>(data >> 16);
  ProblemProps copy = p.GetProps();
  auto refuse = [&](unsigned message) {
    property.ResetOriginalValue();
    pane.PostMessageBox(message);
  };
  auto number = [&] { return kv::ui::GetPropertyFloat(property); };
  const int option = kv::ui::GetPropertyOptionIndex(property);
  bool rebuild = false;
  using ProblemSheet::Value;
  switch (id) {
    case kKind:
      ProblemSheet::ChangeKind(copy, ProblemSheet::KindAtPosition(option));
      rebuild = true;
      break;
    case kClass:
      ProblemSheet::ChangeClass(copy, std::max(0, option));
      rebuild = true;
      break;
    case kPrecision: copy.precision = std::clamp(option, 0, 2); break;
    case kPlaneStrain: copy.flags = (copy.flags & ~ProblemFlags::kPlaneStrain) | (option == 1 ? ProblemFlags::kPlaneStrain : 0); break;
    case kPolar: copy.flags = (copy.flags & ~ProblemFlags::kPolar) | (option == 1 ? ProblemFlags::kPolar : 0); break;
    case kUnit:
      copy.lengthUnit = ProblemSheet::UnitAtPosition(option);
      rebuild = true;
      break;
    case kZLength:
      if (ProblemSheet::CheckValue(Value::ZLength, number())) return refuse(30024);
      copy.zLength = static_cast<float>(number() * MetresPerLengthUnit(copy.lengthUnit));
      break;
    case kFrequency:
      if (ProblemSheet::CheckValue(Value::Frequency, number())) return refuse(30024);
      copy.frequency = static_cast<float>(number());
      break;
    case kTimeLimit: {
      if (ProblemSheet::CheckValue(Value::TimeLimit, number())) return refuse(30023);
      ProblemSheet::Timing t = ProblemSheet::TimingOf(copy);
      ProblemSheet::SetTimeLimit(t, number());
      rebuild = t.outputStart != ProblemSheet::TimingOf(copy).outputStart;
      ProblemSheet::StoreTiming(copy, t);
      break;
    }
    case kStep: {
      if (ProblemSheet::CheckValue(Value::ComputationStep, number())) return refuse(30023);
      ProblemSheet::Timing t = ProblemSheet::TimingOf(copy);
      ProblemSheet::SetComputationStep(t, number());
      rebuild = t.interval != ProblemSheet::TimingOf(copy).interval;
      ProblemSheet::StoreTiming(copy, t);
      break;
    }
    case kInterval: {
      if (ProblemSheet::CheckValue(Value::OutputInterval, number())) return refuse(30023);
      ProblemSheet::Timing t = ProblemSheet::TimingOf(copy);
      t.interval = std::max(number(), t.step);
      rebuild = t.interval != number();
      ProblemSheet::StoreTiming(copy, t);
      break;
    }
    case kOutputStart: {
      ProblemSheet::Timing t = ProblemSheet::TimingOf(copy);
      if (unsigned message = ProblemSheet::CheckValue(Value::OutputStart, number(), t.timeLimit))
        return refuse(message == IDS_OUTPUT_START_TOO_LATE ? message : 30023);
      t.outputStart = number();
      ProblemSheet::StoreTiming(copy, t);
      break;
    }
    case kAdaptive: {
      ProblemSheet::Timing t = ProblemSheet::TimingOf(copy);
      t.adaptive = option == 1;
      ProblemSheet::StoreTiming(copy, t);
      rebuild = true;
      break;
    }
    case kModel:
    case kData:
    case kLibrary:
    case kCircuit: {
      const int slot = id == kModel ? kModelSlot : id == kData ? kDataSlot : id == kLibrary ? kLibrarySlot : kCircuitSlot;
      const std::string extension =
          ProblemSheet::DefaultExtension(slot, copy.ModelFileKind(slot), ProblemProps::DataKindOf(copy.kind));
      const std::string path = Resolved(p, property.ValueText(), extension);
      if (slot == kDataSlot && path.empty()) return refuse(IDS_DATA_MISSING);
      copy.files[static_cast<std::size_t>(slot)] = path;
      break;
    }
    case kNewLinkType:
    case kNewLinkFile: {
      // The pair of the new-link group: a type chosen and a file named add the link.
      PropertyItem* group = property.Parent();
      PropertyItem* typeItem = group ? group->FindByData(kNewLinkType) : nullptr;
      PropertyItem* fileItem = group ? group->FindByData(kNewLinkFile) : nullptr;
      if (typeItem == nullptr || fileItem == nullptr) return;
      const int position = kv::ui::GetPropertyOptionIndex(*typeItem);
      const std::string path = Resolved(p, fileItem->ValueText(), BuiltInDefaultExtension(-1, -1, 0));
      const std::vector<int> allowed = copy.GetAllowedLinkTypes();
      if (position <= 0 || position > static_cast<int>(allowed.size()) || path.empty()) return;
      std::string error;
      if (copy.AddLink(allowed[static_cast<std::size_t>(position - 1)], path, &error, 0, 0) < 0) {
        property.ResetOriginalValue();
        if (!error.empty()) pane.PostMessageBoxText(error);
        return;
      }
      rebuild = true;
      break;
    }
    default:
      if (id >= kLinkFirst && id <= kLinkFirst + 5 && linkIndex < copy.linkCount) {
        const std::string path = Resolved(p, property.ValueText(), BuiltInDefaultExtension(-1, -1, 0));
        if (path.empty()) {
          copy.RemoveLink(linkIndex);
        } else {
          std::string error;
          if (copy.AddLink(static_cast<int>(id - kLinkFirst), path, &error, -1, 0) < 0) {
            property.ResetOriginalValue();
            pane.PostMessageBoxText(error);
            return;
          }
        }
        rebuild = true;
        break;
      }
      return;
  }
  const bool confirmed = pane.confirmed;
  pane.confirmed = false;
  if (const int message = p.ApplyProps(copy, confirmed); message != 0) {
    pane.PostConfirmation(static_cast<unsigned>(message), {data});
    return;
  }
  p.UpdateAllViews(nullptr);
  if (rebuild || confirmed)
    if (kv::doc::Application* application = kv::doc::Application::Current())
      application->PostCommand(nullptr, ProblemCommands::kRefreshPane);
}

ProblemSummary* SummaryOf(CProblemDoc* problem) {
  static std::map<CProblemDoc*, std::unique_ptr<ProblemSummary>> summaries;
  if (problem == nullptr) return nullptr;
  std::unique_ptr<ProblemSummary>& summary = summaries[problem];
  if (!summary) summary = std::make_unique<ProblemSummary>(problem);
  return summary.get();
}

}  // namespace ProblemGui
