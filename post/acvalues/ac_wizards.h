#pragma once
// The computations of the inductance and impedance wizards of AC magnetics results: the
// conductor lists with their currents and voltages, the field energy and the flux linkage of
// a side, and the inductance and impedance that follow. Their pages come with the GUI.

#include <complex>
#include <cstdint>
#include <string>
#include <vector>

#include "post/acvalues/ac_integrals.h"

namespace DavuZaduzEddy {

/// A conducting block label of the impedance wizard.
struct ImpedanceConductor {
  std::string name;
  int record = -1;           ///< block record index
  std::uint16_t flags = 0;   ///< bit 0: the label carries a source
  Phasor voltage, current;  ///< V = V0 / sigma times the depth; I = the total current of its blocks
};

/// One entry per block record with a non-zero conductivity, in record order.
std::vector<ImpedanceConductor> BuildImpedanceConductorList(const ShowDoc& doc);

struct ImpedanceResult {
  Phasor z;
  double resistance = 0, reactance = 0, magnitude = 0;
  double inductance = 0;  ///< X / (2 pi f); 0 at frequency 0
};

/// The impedance of the selected conductors: in series while their currents are equal, in
/// parallel while their voltages are equal, otherwise the sum of each one's V / I.
ImpedanceResult ComputeImpedance(const std::vector<const ImpedanceConductor*>& selected, double frequency);

/// A conductor of the inductance wizard: a block label in use with its total current.
struct InductanceConductor {
  std::string name;
  int record = -1;
  std::uint16_t kind = 0x1;  ///< 0x1 block label, 0x8 current divided over its blocks
  Phasor current;
};

std::vector<InductanceConductor> BuildInductanceConductorList(const ShowDoc& doc);

/// The time-averaged magnetic field energy of all blocks in use (per the model depth).
double FieldEnergy(const ShowDoc& doc);
/// The time-averaged field energy of the blocks of some block records.
double FieldEnergyOfRecords(const ShowDoc& doc, const std::vector<int>& records);
/// The flux per turn of a side: the mean potential of each record's blocks times the depth.
Phasor SideFlux(const ShowDoc& doc, const std::vector<int>& records);

/// L = 4 W / |I|^2 for a peak current I; 0 without current.
double InductanceFromEnergy(double energy, Phasor current);
/// L = |N (A - B) / I|; a side marked invalid (doubling) counts the other side twice.
double InductanceFromFlux(Phasor sideA, bool aValid, Phasor sideB, bool bValid, double turns, Phasor current);

}  // namespace DavuZaduzEddy
