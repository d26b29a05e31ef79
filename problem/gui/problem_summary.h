#pragma once
// The problem's summary in the properties pane: kind, geometry, z length, frequency, plane
// model, precision, files, solve time, units and coordinates, links (with their times and
// options) and time stepping with the initial temperature. File items browse with the filter of
// the template that opens that kind of file. An edit
// goes into a copy of the properties, is checked, and is applied through ApplyProps, whose
// results question the pane asks.

#include "ui/gui/panes/properties_pane.h"

class CProblemDoc;

namespace ProblemGui {

class ProblemSummary : public kv::ui::PropertyPaneController {
public:
  /// Item ids (the names' resource numbers).
  enum Item : unsigned { kGeneral = 34007, kKind = 34008, kUnits = 34012, kTiming = 34013, kPrecision = 34014,
                         kPlaneStrain = 34016, kClass = 34018, kUnit = 34020, kPolar = 34025, kZLength = 34027,
                         kFrequency = 34028, kTimeLimit = 34030, kAdaptive = 34032, kStep = 34033, kInterval = 34034,
                         kOutputStart = 34035, kModel = 34040, kData = 34041, kLibrary = 34042, kCircuit = 34043,
                         kLinks = 34044, kNewLink = 34045, kNewLinkType = 34046, kNewLinkFile = 34047, kSolveTime = 34053,
                         kInitialTemperature = 158, kLinkFile = 35681, kLinkTime = 35682, kLinkOption = 1328 };
  explicit ProblemSummary(CProblemDoc* problem) : problem_(problem) {}
  void FillPane(kv::ui::CPropertiesPane& pane, std::uint16_t reason) override;
  void ApplyProperty(kv::ui::CPropertiesPane& pane, kv::ui::PropertyItem& property) override;
  unsigned GetHelpId() override { return 1401; }
  /// The problem, or null when it has closed (the pane may hold a summary a moment longer).
  CProblemDoc* Problem() const;

private:
  CProblemDoc* problem_;
};

/// The summary of a problem, made on first use; null for null. Each call drops the summaries of
/// problems that have closed, after telling the panes that show them.
ProblemSummary* SummaryOf(CProblemDoc* problem);

}  // namespace ProblemGui
