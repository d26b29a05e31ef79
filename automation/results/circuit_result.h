#pragma once
// The circuit results of a results document (transient and AC magnetics with a circuit): the
// devices of the linked circuit, which report the currents and voltages of the results.

#include <memory>

#include "automation/idl/results.h"
#include "automation/objects/circuit_thunk.h"

class CProblemDoc;

namespace Autoplex {

class CoCircuitResult final : public kv::com::Object<CoCircuitResult, CircuitResult, kv::com::ISupportErrorInfo> {
public:
  static constexpr kv::com::IID ErrorInfoIids[] = {CircuitResult::iid};

  /// The circuit results of the problem's circuit document (opened when it is not) with the
  /// results' values, counted into *out; S_FALSE when the problem has no circuit.
  static HRESULT Make(CProblemDoc& problem, CircuitValues values, kv::com::IDispatch** out);

  /// The result object of the results whose circuit values the devices report.
  HRESULT get_Result(IResult** result) override;
  HRESULT get_Devices(Devices** devices) override;

private:
  kv::com::ComPtr<ICircuit> circuitRef_;
  CCircuitDocThunk* circuit_ = nullptr;
  CircuitValues values_;
};

}  // namespace Autoplex
