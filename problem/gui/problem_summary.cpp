/*
 * Shows a problem's properties as rows of a properties pane and writes a changed row back to the
 * document. FillPane builds the rows from the document's current state and gives them data words;
 * ApplyProperty reads such a word to learn what was edited, changes a copy of the properties and
 * hands the copy to the document's ApplyProps. Edits that change which rows exist, or what other
 * rows show, end with a posted refresh command. Both methods start by checking that the problem is
 * still open, because the summary holds a plain pointer to it. SummaryOf keeps one summary per
 * problem and drops those of closed problems.
 */
#include "problem/gui/problem_summary.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>

#include "kit/format/file_signature.h"
#include "kit/format/temperature_units.h"
#include "core/formula/formula.h"
#include "platform/doc/doc_manager.h"
#include "platform/doc/doc_template.h"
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

// Base of the low word in a link's data: the base plus the link type, with the link's index in the
// high 16 bits. ApplyProperty accepts types 0 to 5 above this base, so other ids must stay clear
// of 1500 to 1505.
constexpr unsigned kLinkFirst = 1500;

// A resource list of lines as the grid's ';'-separated options.
std::string Options(unsigned id, int count) {
  // The order of the lines is the meaning of the choice: ApplyProperty gets back a position in
  // this list, so count and order must match the values stored.
  const std::string text = kv::base::LoadResString(id);
  std::string options;
  for (int k = 0; k < count; ++k) options += (k ? ";" : "") + kv::base::GetLine(text, k);
  return options;
}

// Lists the kinds in display order, not by kind number. FillPane selects with PositionOfKind and
// ApplyProperty goes back through KindAtPosition, so a position must not be stored as a kind.
std::string KindOptions() {
  const std::string names = kv::base::LoadResString(IDS_KIND_NAMES);
  std::string options;
  for (int p = 0; p < 10; ++p) options += (p ? ";" : "") + kv::base::GetLine(names, ProblemSheet::KindAtPosition(p));
  return options;
}

// Units follow the same scheme as kinds: UnitAtPosition and PositionOfUnit translate between list
// position and stored unit.
std::string UnitOptions() {
  const std::string names = kv::base::LoadResString(IDS_LENGTH_UNIT_NAMES);
  std::string options;
  for (int p = 0; p < 8; ++p) options += (p ? ";" : "") + kv::base::GetLine(names, ProblemSheet::UnitAtPosition(p));
  return options;
}

// A problem without a path of its own has nothing to be relative to, so the stored path is then
// shown unchanged.
std::string Shown(const CProblemDoc& problem, const std::string& path) {
  const std::string base = problem.GetPathName().string();
  return path.empty() || base.empty() ? path : MakeRelativePath(path, base);
}

// Counterpart of Shown for typed text. Blanks and tabs around the name are cut, the default
// extension is added when the name has none, and the result is made absolute against the problem's
// path. Text of nothing but blanks gives an empty string, which the callers treat as "no file".
std::string Resolved(const CProblemDoc& problem, std::string text, const std::string& extension) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  text = text.substr(first, text.find_last_not_of(" \t") - first + 1);
  if (SplitPath(text).extension.empty()) text += extension;
  MakeAbsolutePathIfBase(text, problem.GetPathName().string());
  return text;
}

// The browse filter of a kind of file: the filter of the template that opens it.
std::string FilterFor(const std::string& extension) {
  // The first template with this extension supplies the name. Without an application or a matching
  // template the pattern itself serves as the name, so ".abc" gives "*.abc|*.abc||".
  std::string name;
  if (kv::doc::Application* application = kv::doc::Application::Current())
    for (kv::doc::DocTemplate* t : application->GetDocManager().Templates())
      if (t->DocString(kv::doc::DocTemplate::filterExt) == extension) {
        name = t->DocString(kv::doc::DocTemplate::filterName);
        break;
      }
  if (name.empty()) name = "*" + extension;
  return name + "|*" + extension + "||";
}

// SetFile gets the extension without its leading dot, while the filter is built from the dotted
// form.
void MakeFileItem(PropertyItem* item, const std::string& extension) {
  item->AllowEdit(true);
  item->SetFile(FilterFor(extension), extension.size() > 1 && extension[0] == '.' ? extension.substr(1) : extension);
}

PropertyItem* AddFile(PropertyGridBuilder& b, unsigned id, const std::string& text, const std::string& extension) {
  PropertyItem* item = b.AddText(id, text);
  MakeFileItem(item, extension);
  return item;
}

// The file kind depends on the slot and on the problem's kind. ApplyProperty derives the extension
// in the same way for typed names, and the two must stay in step.
std::string SlotExtension(const ProblemProps& p, int slot) {
  return ProblemSheet::DefaultExtension(slot, p.ModelFileKind(slot), ProblemProps::DataKindOf(p.kind));
}

std::string ProblemExtension() { return BuiltInDefaultExtension(-1, -1, 0); }

}  // namespace

// Looks the pointer up among the open documents without reading through it, so it can be asked
// after the problem was closed; the answer is then null.
CProblemDoc* ProblemSummary::Problem() const {
  const std::vector<kv::doc::Document*> open = OpenDocuments();
  return std::find(open.begin(), open.end(), static_cast<kv::doc::Document*>(problem_)) != open.end() ? problem_ : nullptr;
}

// The kind and class decide which optional rows appear, so a change of either needs a complete
// refill. Nothing is added for a closed problem.
void ProblemSummary::FillPane(CPropertiesPane& pane, std::uint16_t) {
  if (Problem() == nullptr) return;
  CProblemDoc& p = *problem_;
  PropertyGridBuilder b(pane);
  b.SetEditable(true);
  b.BeginGroup(kGeneral);
  b.AddChoice(kKind, {}, KindOptions(), ProblemSheet::PositionOfKind(p.kind));
  b.AddChoice(kClass, {}, Options(ProblemSheet::ClassNamesId(p.kind), ProblemSheet::ClassCount(p.kind)), p.geometryClass);
  const ProblemSheet::GeneralGroups g = ProblemSheet::GroupsFor(p.kind, p.geometryClass);
  // The z length is stored in metres and shown in the problem's length unit: 0.5 m in a unit of
  // 0.01 m shows 50. ApplyProperty multiplies by the same factor on the way back.
  if (g.zLength)
    b.AddFloat(kZLength, static_cast<float>(p.zLength / MetresPerLengthUnit(p.lengthUnit)),
               kv::base::GetLine(kv::base::LoadResString(IDS_LENGTH_UNIT_NAMES), p.lengthUnit));
  if (g.frequency) b.AddFloat(kFrequency, p.frequency);
  if (g.planeStrain) b.AddChoice(kPlaneStrain, {}, Options(IDS_PLANE_STRAIN_NAMES, 2), p.flags & ProblemFlags::kPlaneStrain ? 1 : 0);
  b.AddChoice(kPrecision, {}, Options(IDS_PRECISION_NAMES, 3), p.precision);
  const ProblemProps& props = p.GetProps();
  AddFile(b, kModel, Shown(p, p.GetModelPath()), SlotExtension(props, kModelSlot));
  AddFile(b, kData, Shown(p, p.GetDataPath()), SlotExtension(props, kDataSlot));
  if (!p.GetFileName(kLibrarySlot).empty()) AddFile(b, kLibrary, Shown(p, p.GetLibraryPath()), SlotExtension(props, kLibrarySlot));
  if (p.IsCircuitKind()) AddFile(b, kCircuit, Shown(p, p.GetCircuitPath()), SlotExtension(props, kCircuitSlot));
  // The all-ones value means that there is no solve time, and the row is left out. Otherwise it is
  // shown for information and cannot be edited.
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
    // The clamp bounds the index into links whatever linkCount holds; a negative count lists
    // nothing.
    for (int k = 0; k < std::clamp(p.linkCount, 0, 3); ++k) {
      const ProblemLink& link = p.links[static_cast<std::size_t>(k)];
      const int type = LinkTypeOf(link);
      // Link 2 of type 5 gets (2 << 16) | 1505 = 132577. ApplyProperty takes the index and the
      // type apart again.
      const std::uint32_t data = (static_cast<std::uint32_t>(k) << 16) | (kLinkFirst + static_cast<unsigned>(type));
      if (p.LinkHasTime(k)) {
        // A link with a time: a group named after its type with the file and the time.
        b.BeginGroupByName(LinkTypeName(type), data);
        // The file and time rows carry just their own ids; the link they belong to is found
        // through the group's data word.
        AddFile(b, kLinkFile, Shown(p, p.GetLinkPath(k)), ProblemExtension());
        b.AddFloat(kLinkTime, link.time);
        b.EndGroup();
      } else {
        // Without a time there is no group, so this single row carries the link's data word
        // itself.
        auto item = std::make_unique<PropertyItem>(LinkTypeName(type), Shown(p, p.GetLinkPath(k)), data);
        MakeFileItem(item.get(), ProblemExtension());
        b.Top()->AddSubItem(std::move(item));
      }
      if (type == 5) {
        PropertyItem* option = b.AddChoice(kLinkOption, {}, Options(1329, 2), link.option & 1);
        // The option row is added after the link's own group has ended, so the link's index goes
        // into its own data word.
        option->SetData((static_cast<std::uint32_t>(k) << 16) | kLinkOption);
      }
    }
    if (p.linkCount < 3) {
      // The "not set" entry takes position 0, so allowed type k stands at position k + 1.
      std::string types = kv::base::LoadResString(IDS_TREE_NOT_SET);
      for (int type : allowed) types += ";" + LinkTypeName(type);
      b.BeginGroup(kNewLink);
      b.AddChoice(kNewLinkType, {}, types, 0);
      AddFile(b, kNewLinkFile, {}, ProblemExtension());
      b.EndGroup();
    }
    b.EndGroup();
  }

  if (p.IsTransient()) {
    const ProblemSheet::Timing t = ProblemSheet::TimingOf(p);
    b.BeginGroup(kTiming);
    b.AddFloat(kTimeLimit, static_cast<float>(t.timeLimit));
    // Step and output interval have no row under adaptive stepping, which is why switching it
    // rebuilds the pane.
    if (!t.adaptive) b.AddFloat(kStep, static_cast<float>(t.step));
    b.AddChoice(kAdaptive, {}, Options(34036, 2), t.adaptive ? 1 : 0);
    b.AddFloat(kOutputStart, static_cast<float>(t.outputStart));
    if (!t.adaptive) b.AddFloat(kInterval, static_cast<float>(t.interval));
    if (p.kind == 3) {
      PropertyItem* item = b.AddText(kInitialTemperature, TemperatureTextToShown(p.initialTemperature), GetTemperatureUnitName());
      item->AllowEdit(true);
    }
    b.EndGroup();
  }
  std::string caption = kv::base::LoadResString(34037);
  // A caption text without the placeholder is used as it is.
  if (const std::size_t at = caption.find("%1"); at != std::string::npos) caption.replace(at, 2, p.GetTitle());
  pane.SetCaption(caption);
}

// Every edit goes into a copy, so any return before ApplyProps leaves the document as it was.
// Cases set rebuild when the edit can change other rows or the edited value itself.
void ProblemSummary::ApplyProperty(CPropertiesPane& pane, PropertyItem& property) {
  if (Problem() == nullptr) return;
  CProblemDoc& p = *problem_;
  const std::uint32_t data = property.Data();
  const unsigned id = data & 0xFFFF;
  // The items of a link's own group take the link from the group's data word.
  const std::uint32_t owner = property.Parent() && property.Parent()->Data() != 0 ? property.Parent()->Data() : data;
  const int linkIndex = static_cast<int>(owner >> 16);
  const unsigned ownerId = owner & 0xFFFF;
  // Ids 1500 to 1505 give types 0 to 5; anything else gives -1, meaning that the owner is not a
  // link.
  const int linkType = ownerId >= kLinkFirst && ownerId <= kLinkFirst + 5 ? static_cast<int>(ownerId - kLinkFirst) : -1;
  // True for the file row inside a link's group and for a single link row, whose own id is the
  // type id.
  const bool linkFile = linkType >= 0 && (id == kLinkFile || id == ownerId);
  ProblemProps copy = p.GetProps();
  // Puts the row's old value back and posts the message. Used as "return refuse(...)", it also
  // ends the edit with nothing applied.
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
    // Just this flag's bit is replaced; the other flags in the word survive.
    case kPlaneStrain: copy.flags = (copy.flags & ~ProblemFlags::kPlaneStrain) | (option == 1 ? ProblemFlags::kPlaneStrain : 0); break;
    case kPolar: copy.flags = (copy.flags & ~ProblemFlags::kPolar) | (option == 1 ? ProblemFlags::kPolar : 0); break;
    // The stored z length stays in metres, so its shown number changes with the unit: 50 becomes
    // 500 when the unit goes from 0.01 m to 0.001 m. The rebuild redraws it.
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
      // SetTimeLimit can move the output start. The comparison reads the previous timing from
      // copy, so it must come before StoreTiming overwrites it.
      rebuild = t.outputStart != ProblemSheet::TimingOf(copy).outputStart;
      ProblemSheet::StoreTiming(copy, t);
      break;
    }
    case kStep: {
      if (ProblemSheet::CheckValue(Value::ComputationStep, number())) return refuse(30023);
      ProblemSheet::Timing t = ProblemSheet::TimingOf(copy);
      ProblemSheet::SetComputationStep(t, number());
      // The same order matters here: a new step can change the interval, and the old one is still
      // in copy until StoreTiming.
      rebuild = t.interval != ProblemSheet::TimingOf(copy).interval;
      ProblemSheet::StoreTiming(copy, t);
      break;
    }
    case kInterval: {
      if (ProblemSheet::CheckValue(Value::OutputInterval, number())) return refuse(30023);
      ProblemSheet::Timing t = ProblemSheet::TimingOf(copy);
      // The interval may not fall below the step: 0.5 typed with a step of 2 is stored as 2, and
      // because that differs from the typed number the pane is rebuilt to show it.
      t.interval = std::max(number(), t.step);
      rebuild = t.interval != number();
      ProblemSheet::StoreTiming(copy, t);
      break;
    }
    case kOutputStart: {
      ProblemSheet::Timing t = ProblemSheet::TimingOf(copy);
      // The start is checked against the time limit. A start that is too late has its own message;
      // other failures share the general one.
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
      // The data file is required, whereas an empty name clears any of the other slots.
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
      // Editing either row of the pair leads here. Until both a type and a file are given the edit
      // ends quietly, leaving the half-filled pair alone. Position 2 picks allowed[1], since
      // position 0 is "not set".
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
    case kInitialTemperature: {
      // A number or formula in the display unit (or with its own unit), stored in kelvin.
      const std::string text = property.ValueText();
      const TemperatureLabel split = SplitTemperatureUnit(text);
      std::string message;
      // The formula is checked without its unit, but the conversion below needs the whole text,
      // because the unit decides how the number is turned into kelvin.
      if (!ValidateFormula(split.label.c_str(), &message)) {
        property.ResetOriginalValue();
        pane.PostMessageBoxText(message.empty() ? kv::base::LoadResString(32775) : message);
        return;
      }
      copy.initialTemperature = TemperatureTextToStored(text);
      break;
    }
    case kLinkTime: {
      if (linkType < 0 || linkIndex >= copy.linkCount) return;
      // Written as a negated comparison so that NaN is refused along with negative times.
      if (!(number() >= 0)) return refuse(30023);
      std::string error;
      // The new time goes through AddLink with the link's present type and path, so its checks
      // apply here too; a negative result refuses the edit.
      if (copy.AddLink(linkType, copy.GetLinkPath(linkIndex), &error, static_cast<float>(number()), 0) < 0) {
        property.ResetOriginalValue();
        if (!error.empty()) pane.PostMessageBoxText(error);
        return;
      }
      break;
    }
    case kLinkOption:
      if (linkIndex >= copy.linkCount) return;
      // Bit 0 holds the choice and the higher bits are kept: an option of 6 becomes 7 when the
      // second entry is chosen.
      copy.links[static_cast<std::size_t>(linkIndex)].option =
          (copy.links[static_cast<std::size_t>(linkIndex)].option & ~1) | (option == 1 ? 1 : 0);
      break;
    default:
      // Link file rows have no fixed id of their own when they stand alone, so they are recognised
      // here. Clearing the name removes the link; other unknown rows end without applying
      // anything.
      if (linkFile && linkIndex < copy.linkCount) {
        const std::string path = Resolved(p, property.ValueText(), ProblemExtension());
        if (path.empty()) {
          copy.RemoveLink(linkIndex);
        } else {
          std::string error;
          if (copy.AddLink(linkType, path, &error, -1, 0) < 0) {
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
  // The confirmation is taken and reset before applying, so it counts for one attempt and cannot
  // carry over to the next edit.
  const bool confirmed = pane.confirmed;
  pane.confirmed = false;
  // A nonzero result is a question for the user. It is posted with the edited row's data word, and
  // the views are not updated.
  if (const int message = p.ApplyProps(copy, confirmed); message != 0) {
    pane.PostConfirmation(static_cast<unsigned>(message), {data});
    return;
  }
  p.UpdateAllViews(nullptr);
  if (rebuild || confirmed)
    if (kv::doc::Application* application = kv::doc::Application::Current())
      application->PostCommand(nullptr, ProblemCommands::kRefreshPane);
}

// Returns the same summary for a problem as long as its entry lives; the map owns it, so callers
// must not delete it. Calling with null does the clean-up alone and returns null.
ProblemSummary* SummaryOf(CProblemDoc* problem) {
  static std::map<CProblemDoc*, std::unique_ptr<ProblemSummary>> summaries;
  // The summaries of closed problems go: a pane still showing one forgets it first.
  for (auto it = summaries.begin(); it != summaries.end();) {
    // The requested problem's entry is kept without asking whether it is open.
    if (it->first == problem || it->second->Problem() != nullptr) {
      ++it;
      continue;
    }
    // Must come before the erase, which destroys the summary that a pane may still point to.
    kv::ui::CPropertiesPane::ControllerGone(it->second.get());
    it = summaries.erase(it);
  }
  if (problem == nullptr) return nullptr;
  std::unique_ptr<ProblemSummary>& summary = summaries[problem];
  if (!summary) summary = std::make_unique<ProblemSummary>(problem);
  return summary.get();
}

}  // namespace ProblemGui
