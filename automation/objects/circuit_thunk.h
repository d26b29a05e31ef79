#pragma once
// The automation object of a circuit document (the common document interface with the
// circuit's document kind, the problem that links it and its devices), and the devices: a
// Device stands for one element object of the circuit. It holds the circuit's automation
// object, so a circuit closed meanwhile answers S_FALSE, and it looks its element up in the
// circuit's element list at every call, so a deleted element is never reached. Renaming and
// new values go the editor's way (one undo step of the editor, the labels laid out again).
// Devices made for circuit results carry the results' circuit values (current, potentials and
// voltage as ComplexValue objects) and are read-only; the circuit's own devices read (0, 0).

#include <cstdint>
#include <memory>
#include <utility>

#include "automation/objects/document_thunk.h"

class CCircuitDoc;
class CCircElement;

namespace Autoplex {

class CCircuitDocThunk final : public IDocumentThunk<CCircuitDocThunk, ICircuit> {
public:
  static constexpr kv::com::IID ErrorInfoIids[] = {ICircuit::iid, IDocument::iid};

  /// The circuit document while attached, else null.
  CCircuitDoc* GetCircuit() const;

  HRESULT get_Problem(IProblem** problem) override;
  HRESULT get_Devices(Devices** devices) override;
};

/// Device types as clients see them, from the element types: 0 resistor, 1 capacitor,
/// 2 inductor, 3 voltage generator, 4 current generator, 5 block, 6 anything else.
std::int32_t DeviceTypeOf(std::int32_t elementType);

/// The circuit values of a results document as its devices report them.
class CircuitValueSource {
public:
  virtual ~CircuitValueSource() = default;
  /// (re, im) of a value code (1 current, 2 voltage, 3 and 4 the potentials of the two nodes)
  /// of the element at a position of the results' element list (the circuit's live elements in
  /// order); (0, 0) once the results have gone.
  virtual std::pair<double, double> Value(std::int32_t position, std::int32_t code) const = 0;
  /// The results document's result object; S_FALSE once it has gone.
  virtual HRESULT Result(IResult** result) const = 0;
};
using CircuitValues = std::shared_ptr<const CircuitValueSource>;

class CoDevices final : public kv::com::Object<CoDevices, Devices, kv::com::ISupportErrorInfo> {
public:
  static constexpr kv::com::IID ErrorInfoIids[] = {Devices::iid};
  /// values: the results' circuit values, or null for the circuit's own collection.
  static HRESULT Make(CCircuitDocThunk* circuit, Devices** out, CircuitValues values = nullptr);

  HRESULT get__NewEnum(kv::com::IUnknown** enumerator) override;
  HRESULT get_Item(const kv::com::Variant& index, Device** item) override;
  HRESULT get_Count(std::int32_t* count) override;

private:
  kv::com::ComPtr<ICircuit> circuitRef_;
  CCircuitDocThunk* circuit_ = nullptr;
  CircuitValues values_;
};

class CoDevice final : public kv::com::Object<CoDevice, Device, kv::com::ISupportErrorInfo> {
public:
  static constexpr kv::com::IID ErrorInfoIids[] = {Device::iid};
  static HRESULT Make(CCircuitDocThunk* circuit, const CCircElement* element, Device** out,
                      CircuitValues values = nullptr);

  HRESULT get_Circuit(ICircuit** circuit) override;
  HRESULT get_Type(std::int32_t* type) override;
  HRESULT get_Name(BString* name) override;
  HRESULT put_Name(const BString& name) override;
  HRESULT get_Value(kv::com::Variant* value) override;
  HRESULT put_Value(const kv::com::Variant& value) override;
  HRESULT get_Phase(kv::com::Variant* phase) override;
  HRESULT put_Phase(const kv::com::Variant& phase) override;
  HRESULT get_Selected(VariantBool* selected) override;
  HRESULT put_Selected(VariantBool selected) override;
  HRESULT get_Result(IResult** result) override;
  HRESULT get_Current(kv::com::IDispatch** value) override;
  HRESULT get_Potential0(kv::com::IDispatch** value) override;
  HRESULT get_Potential1(kv::com::IDispatch** value) override;
  HRESULT get_Voltage(kv::com::IDispatch** value) override;

private:
  /// A new ComplexValue holding the value code of this device (element check when checked).
  HRESULT CircuitValue(std::int32_t code, bool checked, kv::com::IDispatch** value);
  /// The element's index when it is still a device of the live circuit, else -1.
  std::int32_t Index() const;
  HRESULT GetText(bool phase, kv::com::Variant* out);
  HRESULT PutText(bool phase, const kv::com::Variant& value);

  kv::com::ComPtr<ICircuit> circuitRef_;
  CCircuitDocThunk* circuit_ = nullptr;
  const CCircElement* element_ = nullptr;  ///< compared only, never reached unless found in the list
  CircuitValues values_;
};

}  // namespace Autoplex
