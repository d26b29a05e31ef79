#pragma once
// CircuitNetlist: the circuit as the solvers and the circuit result views see it: one record
// per element of the circuit file in list order (wires included) with its type, texts and node
// numbers, one compiled value item per record and, for the AC kinds, one phase item.
// Loading reads the file through a temporary circuit document, so the format and the node
// numbering are the editor's.

#include <filesystem>
#include <vector>

#include "circuit/elements/circuit_element.h"
#include "data/items/data_item.h"

class CProblemDoc;
class ProblemProps;

class CircuitNetlist {
public:
  CircuitNetlist();
  ~CircuitNetlist();
  CircuitNetlist(const CircuitNetlist&) = delete;
  CircuitNetlist& operator=(const CircuitNetlist&) = delete;

  /// False when the problem names no circuit or the file does not load.
  bool LoadForProblem(const ProblemProps& problem);
  /// Reads the records and compiles the values (and the phases of the generators when
  /// withPhases); a text that is not a formula raises the formula's exception.
  bool Load(const std::filesystem::path& path, bool withPhases);

  std::vector<CircuitElementTexts> records;
  std::vector<DataItemSingleRO<float>> values;
  std::vector<DataItemSingleRO<float>> phases;
  bool loaded = false;
  bool phasesLoaded = false;
};

/// Reads the records only; false (records untouched) when the file does not open.
bool ReadCircuitFile(const std::filesystem::path& path, CircuitNetlist& netlist);
