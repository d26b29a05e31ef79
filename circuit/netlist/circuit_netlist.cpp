/*
 * Turns a circuit file into records and compiles their texts into items that share the records'
 * indices. Loading for a problem takes the path and the need for phases from it, then runs the
 * general load, which reads the records first and compiles afterwards.
 */
#include "circuit/netlist/circuit_netlist.h"

#include "circuit/document/circuit_doc.h"
#include "core/formula/formula.h"
#include "common/problem_kind.h"
#include "problem/props/problem_props.h"

CircuitNetlist::CircuitNetlist() = default;
CircuitNetlist::~CircuitNetlist() = default;

bool ReadCircuitFile(const std::filesystem::path& path, CircuitNetlist& netlist) {
  CCircuitDoc document(true);
  if (!document.OnOpenDocument(path)) return false;
  document.BuildNetlist(netlist);
  document.OnCloseDocument();
  return true;
}

namespace {

void Compile(DataItemSingleRO<float>& item, const std::string& text) {
  item.tag |= 0x2000;
  item.SetFormulaText(text.c_str());
  SetFormulaTime(0);
  SetFormulaPoint(0, 0);
}

}  // namespace

bool CircuitNetlist::Load(const std::filesystem::path& path, bool withPhases) {
  if (!ReadCircuitFile(path, *this)) return false;
  const std::size_t n = records.size();
  // Every record gets an item, so index i means the same element in both vectors; wires and blocks
  // keep the default one.
  values.assign(n, DataItemSingleRO<float>{});
  for (std::size_t i = 0; i < n; ++i)
    if (records[i].type != CircuitType::kWire && records[i].type != CircuitType::kBlock)
      Compile(values[i], records[i].value);
  // Reached only when every value has compiled; an exception from a formula leaves the flag as it
  // was, though the records are already replaced.
  loaded = true;
  if (withPhases) {
    phases.assign(n, DataItemSingleRO<float>{});
    for (std::size_t i = 0; i < n; ++i)
      if (records[i].type == CircuitType::kVoltageSource || records[i].type == CircuitType::kCurrentSource)
        Compile(phases[i], records[i].phase);
    phasesLoaded = true;
  }
  return true;
}

bool CircuitNetlist::LoadForProblem(const ProblemProps& problem) {
  if (!problem.HasCircuit()) return false;
  return Load(problem.GetCircuitPath(), problem.kind == ProblemKind::AcMagnetics || problem.kind == ProblemKind::AcConduction);
}
