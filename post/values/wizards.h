#pragma once
// The computations of the inductance and capacitance wizards of the general postprocessor:
// the conductor list (block, edge and vertex labels that carry current, with their currents),
// the flux linkage of two groups of conductors, the electrode list (edge and vertex labels at
// a constant potential or carrying a charge, with their potentials and charges), the charge
// through the contour, and the result formulas. The wizard pages (trees, selections, Values
// items) come with the GUI and call these.

#include <string>
#include <vector>

#include "post/generaldoc/general_document.h"
#include "post/values/contour.h"

namespace kv::post::values {

namespace ConductorFlags {
inline constexpr unsigned kBlock = 0x1, kEdge = 0x2, kVertex = 0x4, kSeparateTurns = 0x8;
}

struct ConductorEntry {
  static constexpr int kContour = -1, kDoubling = -2, kEnd = -3;
  unsigned flags = 0;
  std::string name;
  int label = kEnd;  ///< model label index, or kContour / kDoubling / kEnd
  int image = 4;
  float current = 0;  ///< amperes
  int regions = 1;    ///< regions of a block label whose blocks count as separate turns
};

/// Block labels in use, edge labels with a surface current and vertex labels with a point
/// current, in label order, then the contour entry, the doubling entry and the end entry.
/// Empty when no label qualifies.
std::vector<ConductorEntry> BuildConductorList(const ResultsDocument& doc);

/// The flux linkage per turn of one group (block entries, the contour entry, the doubling
/// entry); raises turns to the region count of separate-turn labels. FLT_MAX for the doubling
/// entry.
float SumGroupFlux(const ResultsDocument& doc, const Contour& contour, const std::vector<const ConductorEntry*>& group,
                   unsigned& turns);
/// turns x the difference of the groups (twice the other group with the doubling entry), as a
/// magnitude.
double FluxLinkage(float groupA, float groupB, unsigned turns);
/// The current of the selected conductors: with separate-turn labels selected (P regions over
/// all, P > 1) the sum itself and turns = P, else the sum divided by turns.
double SelectedCurrent(const std::vector<const ConductorEntry*>& selected, unsigned& turns);
/// The magnetic field energy of the whole model.
double ModelFieldEnergy(const ResultsDocument& doc, int quantity);
/// L = |psi / I| and L = 2 W / I^2; 0 when I is 0.
double InductanceByFlux(double psi, double current);
double InductanceByEnergy(double energy, double current);

namespace ElectrodeFlags {
inline constexpr unsigned kEdge = 0x2, kVertex = 0x4, kContour = 0x8;
}

struct ElectrodeEntry {
  unsigned flags = 0;
  std::string name;
  int label = -1;  ///< model label index; -1 for the contour entry
  int image = 0;
  float potential = 0, charge = 0;
};

/// Edge labels with a constant given potential or offered as floating electrodes, and vertex
/// labels with a given potential or a point charge, in label order; a vertex label on a vertex
/// of an edge electrode adds its charge to that electrode once instead.
std::vector<ElectrodeEntry> BuildElectrodeList(const ResultsDocument& doc);
/// The contour entry of the charge page: the charge through the view's contour.
ElectrodeEntry ContourChargeEntry(const ResultsDocument& doc, const Contour& contour);

struct Capacitance {
  double byCharge = 0, byEnergy = 0;
};
/// C = Q / U (0 when U is 0); C = 2 W / U^2, or Q^2 / (2 W) when U is 0; 0 when W is 0.
Capacitance CapacitanceOf(double Q, double U, double W);

}  // namespace kv::post::values
