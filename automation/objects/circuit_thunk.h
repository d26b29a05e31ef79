#pragma once
// The automation object of a circuit document (the common document interface with the
// circuit's document kind, the problem that links it and its devices), and the devices: a
// Device stands for one element object of the circuit. It holds the circuit's automation
// object, so a circuit closed meanwhile answers S_FALSE, and it looks its element up in the
// circuit's element list at every call, so a deleted element is never reached. Renaming and
// new values go the editor's way (one undo step of the editor, the labels laid out again).
// The circuit values of results are not served here.

#include <cstdint>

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

class CoDevices final : public kv::com::Object<CoDevices, Devices, kv::com::ISupportErrorInfo> {
public:
  static constexpr kv::com::IID ErrorInfoIids[] = {Devices::iid};
  static HRESULT Make(CCircuitDocThunk* circuit, Devices** out);

  HRESULT get__NewEnum(kv::com::IUnknown** enumerator) override;
  HRESULT get_Item(const kv::com::Variant& index, Device** item) override;
  HRESULT get_Count(std::int32_t* count) override;

private:
  kv::com::ComPtr<ICircuit> circuitRef_;
  CCircuitDocThunk* circuit_ = nullptr;
};

class CoDevice final : public kv::com::Object<CoDevice, Device, kv::com::ISupportErrorInfo> {
public:
  static constexpr kv::com::IID ErrorInfoIids[] = {Device::iid};
  static HRESULT Make(CCircuitDocThunk* circuit, const CCircElement* element, Device** out);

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

private:
  /// The element's index when it is still a device of the live circuit, else -1.
  std::int32_t Index() const;
  HRESULT GetText(bool phase, kv::com::Variant* out);
  HRESULT PutText(bool phase, const kv::com::Variant& value);

  kv::com::ComPtr<ICircuit> circuitRef_;
  CCircuitDocThunk* circuit_ = nullptr;
  const CCircElement* element_ = nullptr;  ///< compared only, never reached unless found in the list
};

}  // namespace Autoplex
