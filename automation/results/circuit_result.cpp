/*
 * Builds the automation object for the circuit side of a problem's results and hands out its
 * device collection. Make finds or opens the linked circuit document, asks it for its circuit
 * interface and stores that with the values; the getters then work from these stored members. A
 * missing circuit is reported as S_FALSE, not as a failure code.
 */
#include "automation/results/circuit_result.h"

#include "platform/doc/application.h"
#include "problem/document/problem_doc.h"

namespace Autoplex {

using kv::com::E_POINTER;
using kv::com::S_FALSE;
using kv::com::S_OK;

HRESULT CoCircuitResult::Make(CProblemDoc& problem, CircuitValues values, kv::com::IDispatch** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!problem.HasCircuit()) return S_FALSE;
  ProblemCircuitDocument* document = problem.GetCircuitDocument();
  if (!document) {
    kv::doc::Application* application = kv::doc::Application::Current();
    const bool quiet = application ? application->SetQuiet(true) : false;
    // Opened with the application quiet; the state returned by the first SetQuiet call is put back
    // afterwards.
    problem.OpenLinkedDocument(kCircuitSlot, problem.files[kCircuitSlot], true);
    if (application) application->SetQuiet(quiet);
    document = problem.GetCircuitDocument();
  }
  if (!document) return S_FALSE;
  kv::com::ComPtr<ICircuit> circuit;
  if (kv::com::Failed(QueryThunkInterface(&document->AsDocument(), ICircuit::iid, reinterpret_cast<void**>(circuit.Put()))) ||
      !circuit)
    return S_FALSE;
  CoCircuitResult* object = MakeUnreferenced();
  if (!object) return kv::com::E_OUTOFMEMORY;
  // The raw pointer is taken before the move empties the smart pointer; circuitRef_ then keeps it
  // valid.
  object->circuit_ = static_cast<CCircuitDocThunk*>(circuit.Get());
  object->circuitRef_ = std::move(circuit);
  object->values_ = std::move(values);
  const HRESULT hr = object->QueryInterface(CircuitResult::iid, reinterpret_cast<void**>(out));
  // Without a successful QueryInterface nobody holds a reference, so the object must be destroyed
  // by hand.
  if (kv::com::Failed(hr)) DestroyUnreferenced(object);
  return hr;
}

HRESULT CoCircuitResult::get_Result(IResult** result) {
  if (!result) return E_POINTER;
  *result = nullptr;
  return values_ ? values_->Result(result) : S_FALSE;
}

HRESULT CoCircuitResult::get_Devices(Devices** devices) {
  if (!devices) return E_POINTER;
  *devices = nullptr;
  if (!circuit_->GetCircuit()) return S_FALSE;
  return kv::com::Succeeded(CoDevices::Make(circuit_, devices, values_)) && *devices ? S_OK : S_FALSE;
}

}  // namespace Autoplex
