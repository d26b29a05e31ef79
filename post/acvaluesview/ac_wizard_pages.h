#pragma once
// The pages of the harmonic postprocessor's wizards over the Values window's wizard chapters:
// the impedance page (the selected conductors' impedance, resistance, reactance and
// inductance) and the inductance wizard's steps (method, field energy or flux linkage of two
// sides, the current and the result). Each page writes its result into its chapter item at
// once and keeps what it restores when the wizard opens again.

#include <optional>
#include <string>
#include <vector>

#include "post/acvalues/ac_wizards.h"
#include "post/acvaluesview/ac_values_chapters.h"
#include "post/valuesview/wizards.h"

namespace DavuZaduzEddy {

/// Item codes of the wizards' results.
namespace WizardItems {
inline constexpr int kImpedance = 3051, kResistance = 52, kReactance = 53, kInductance = 60;
inline constexpr int kByEnergy = 35461, kByFlux = 35462, kFlux = 3001, kCurrent = 3002, kResult = 3003, kEnergy = 3005,
                     kEnergyCurrent = 3006, kEnergyResult = 3007;
}  // namespace WizardItems

// The fonts of the wizard pages' titles and subtitles are the general wizard framework's.
using kv::post::valuesview::FontSpec;
using kv::post::valuesview::FontSpecFromText;
using kv::post::valuesview::FontSpecOfString;
using kv::post::valuesview::kWizardSubtitleFont;
using kv::post::valuesview::kWizardTitleFont;

/// "name  (I = |I| A)" and, for the impedance page, ", U = |V| V".
std::string ConductorEntryText(const std::string& name, Phasor current);
std::string ImpedanceEntryText(const ImpedanceConductor& c);

class AcImpedancePage {
public:
  AcImpedancePage(const ShowDoc& doc, AcWizardChapter* chapter);
  /// The conductors with a current, as the page lists them (sorted by text).
  const std::vector<const ImpedanceConductor*>& Listed() const { return listed_; }
  /// Computes the impedance of the selected conductors (in display order) and mirrors it
  /// into the chapter.
  ImpedanceResult Update(const std::vector<const ImpedanceConductor*>& selected);
  /// Leaving the page: the chapter keeps the names of the selected conductors.
  void Leave(const std::vector<const ImpedanceConductor*>& selected);
  const ImpedanceResult& Result() const { return result_; }

private:
  const ShowDoc& doc_;
  AcWizardChapter* chapter_;
  std::vector<ImpedanceConductor> conductors_;
  std::vector<const ImpedanceConductor*> listed_;
  ImpedanceResult result_;
};

/// The entries of the inductance wizard's lists: the conductors, then the inside-contour and
/// the doubling entries.
struct InductanceEntry {
  enum Kind { kConductor, kInsideContour, kDoubling };
  Kind kind = kConductor;
  InductanceConductor conductor;
  std::string Text() const;
};

class AcInductanceWizard {
public:
  enum Page { kWelcome, kEnergy, kFlux, kCurrent, kComplete };
  AcInductanceWizard(const ShowDoc& doc, const AcContour& contour, AcWizardChapter* chapter);

  bool energyMethod = false;
  /// The next or previous page by the method.
  Page Next(Page p) const;
  Page Back(Page p) const;
  /// The page that made a chapter item (the method follows from it).
  Page PageForItem(int code);
  void ChooseMethod(bool energy);

  const std::vector<InductanceEntry>& Entries() const { return entries_; }
  /// Entries the flux page's source list starts with (the inside-contour entry only with a
  /// closed contour).
  std::vector<const InductanceEntry*> FluxEntries() const;
  /// Conductors with a current for the current page.
  std::vector<const InductanceEntry*> CurrentEntries() const;

  /// The current page: |sum I| / N, or |sum I| with N the summed turns of multi-turn labels.
  double UpdateCurrent(const std::vector<const InductanceEntry*>& selected, unsigned& turns);
  /// The flux page: |N c| with c = A - B, or twice the side that is not the doubling entry.
  double UpdateFlux(const std::vector<const InductanceEntry*>& a, const std::vector<const InductanceEntry*>& b,
                    unsigned turns);
  double ComputeEnergy();
  /// The result page's L from the kept current and flux or energy.
  double Complete();
  double current = 0, flux = 0, energy = 0, inductance = 0;

private:
  Phasor Side(const std::vector<const InductanceEntry*>& side, bool& valid) const;
  void Store(int code, int image, const std::string& name, const std::string& symbol, const std::string& unit,
             double value);
  double Kept(int code, double fallback) const;
  const ShowDoc& doc_;
  const AcContour& contour_;
  AcWizardChapter* chapter_;
  std::vector<InductanceEntry> entries_;
};

}  // namespace DavuZaduzEddy
