/*
 * Lets automation clients read and edit the devices of an open circuit and, when results are
 * attached, read their currents and voltages. The document's thunk makes a CoDevices, which lists
 * the devices afresh on each call and wraps them in CoDevice objects, passing its results along. A
 * CoDevice keeps a bare pointer to its element, which may have been deleted meanwhile, so its
 * methods call Index() before using it. Edits of name, value and phase go through
 * ApplyDeviceProperties and are refused on devices that carry results.
 */
#include "automation/objects/circuit_thunk.h"

#include <cstdio>

#include "automation/errors/automation_errors.h"
#include "automation/objects/result_values.h"
#include "circuit/document/circuit_doc.h"
#include "circuit/view/circuit_edits.h"
#include "core/formula/formula.h"
#include "platform/com/core/enumerator.h"
#include "platform/doc/view.h"
#include "problem/document/problem_doc.h"

namespace Autoplex {

using kv::com::E_POINTER;
using kv::com::S_FALSE;
using kv::com::S_OK;
using kv::com::Variant;

namespace {

inline constexpr std::int32_t kErrorDeviceNameTaken = 5106;
inline constexpr std::size_t kMaxDeviceName = 16;

std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n\f\v");
  // Blank text ends here. Otherwise "  R1 " gives first 2 and last 3, so two characters are kept.
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n\f\v");
  return text.substr(first, last - first + 1);
}

// The devices of the circuit in list order.
std::vector<const CCircElement*> DevicesOf(const CCircuitDoc& circuit) {
  // Element slots can be empty and elements need not be devices, so a place in this list is not an
  // element index: with a non-device, R1, an empty slot and C1, the devices sit at 0 and 1 here
  // but at 1 and 3 in Elements().
  std::vector<const CCircElement*> devices;
  for (const auto& e : circuit.Elements())
    if (e && e->IsDevice()) devices.push_back(e.get());
  return devices;
}

// The first view of the circuit that keeps a selection of its elements.
std::pair<kv::doc::View*, CircuitEditTarget*> CircuitViewOf(CCircuitDoc& circuit) {
  // View and target are the same object seen through two classes, so both pointers are set or both
  // are null.
  for (kv::doc::View* view : circuit.Views())
    if (auto* target = dynamic_cast<CircuitEditTarget*>(view)) return {view, target};
  return {nullptr, nullptr};
}

}  // namespace

std::int32_t DeviceTypeOf(std::int32_t elementType) {
  switch (elementType) {
    case CircuitType::kResistor: return 0;
    case CircuitType::kCapacitor: return 1;
    case CircuitType::kInductor: return 2;
    case CircuitType::kVoltageSource: return 3;
    case CircuitType::kCurrentSource: return 4;
    case CircuitType::kBlock: return 5;
    default: return 6;
  }
}

// ---- circuit --------------------------------------------------------------------------------

CCircuitDoc* CCircuitDocThunk::GetCircuit() const { return dynamic_cast<CCircuitDoc*>(Document()); }

HRESULT CCircuitDocThunk::get_Problem(IProblem** problem) {
  if (!problem) return E_POINTER;
  *problem = nullptr;
  CCircuitDoc* circuit = GetCircuit();
  // A closed document is an error, whereas an open circuit with no linked problem is a plain
  // S_FALSE.
  if (!circuit) return ReportAutomationError(kErrorDocumentClosed, ICircuit::iid);
  CProblemDoc* linked = circuit->LinkedProblem();
  if (!linked) return S_FALSE;
  return kv::com::Succeeded(Autoplex::QueryThunkInterface(linked, IProblem::iid, reinterpret_cast<void**>(problem))) && *problem
             ? S_OK
             : S_FALSE;
}

HRESULT CCircuitDocThunk::get_Devices(Devices** devices) {
  if (!devices) return E_POINTER;
  *devices = nullptr;
  if (!GetCircuit()) return ReportAutomationError(kErrorDocumentClosed, ICircuit::iid);
  return kv::com::Succeeded(CoDevices::Make(this, devices)) && *devices ? S_OK : S_FALSE;
}

// ---- devices --------------------------------------------------------------------------------

HRESULT CoDevices::Make(CCircuitDocThunk* circuit, Devices** out, CircuitValues values) {
  if (!out) return E_POINTER;
  *out = nullptr;
  CoDevices* devices = MakeUnreferenced();
  if (!devices) return kv::com::E_OUTOFMEMORY;
  devices->circuit_ = circuit;
  // The counted reference keeps the thunk alive behind the raw circuit_ pointer. The document may
  // still close, so GetCircuit() is asked again at each use.
  devices->circuitRef_ = kv::com::ComPtr<ICircuit>(static_cast<ICircuit*>(circuit));
  devices->values_ = std::move(values);
  const HRESULT hr = devices->QueryInterface(Devices::iid, reinterpret_cast<void**>(out));
  if (kv::com::Failed(hr)) DestroyUnreferenced(devices);
  return hr;
}

HRESULT CoDevices::get__NewEnum(kv::com::IUnknown** enumerator) {
  if (!enumerator) return E_POINTER;
  *enumerator = nullptr;
  std::vector<Variant> items;
  // A closed circuit yields an empty walk here, not the error that get_Count reports.
  if (CCircuitDoc* circuit = circuit_->GetCircuit())
    for (const CCircElement* e : DevicesOf(*circuit)) {
      kv::com::ComPtr<Device> device;
      if (kv::com::Succeeded(CoDevice::Make(circuit_, e, device.Put(), values_)) && device)
        items.push_back(Variant::FromDispatch(device.Get()));
    }
  kv::com::IEnumVARIANT* walk = nullptr;
  // The walk runs over a list fixed at this moment, so devices added later don't show up in it.
  const HRESULT hr = kv::com::VariantEnumerator::FromSnapshot(std::move(items), &walk);
  *enumerator = walk;
  return hr;
}

HRESULT CoDevices::get_Item(const Variant& index, Device** item) {
  if (!item) return E_POINTER;
  *item = nullptr;
  if (index.IsEmpty() || (index.Type() == kv::com::VT_BSTR && index.String().Length() == 0))
    return ReportAutomationError(ErrorIdInvalidArgument(), Devices::iid);
  CCircuitDoc* circuit = circuit_->GetCircuit();
  if (!circuit) return ReportAutomationError(kErrorDocumentClosed, Devices::iid);
  const std::vector<const CCircElement*> devices = DevicesOf(*circuit);
  Variant converted;
  const CCircElement* found = nullptr;
  // The numeric reading comes first, so the text "2" asks for the second device; text that is not
  // a number is looked up as a label.
  if (kv::com::Succeeded(kv::com::ChangeType(index, kv::com::VT_I4, &converted))) {
    const std::int32_t n = converted.I4();
    // With three devices, 0 is an error, 3 gives devices[2], and 4 leaves found null.
    if (n < 1) return ReportAutomationError(ErrorIdIndexOutOfRange(), Devices::iid);
    if (static_cast<std::size_t>(n) <= devices.size()) found = devices[static_cast<std::size_t>(n) - 1];
  } else if (kv::com::Succeeded(kv::com::ChangeType(index, kv::com::VT_BSTR, &converted))) {
    const std::string name = converted.String().ToUtf8();
    for (const CCircElement* e : devices) {
      CircuitElementTexts texts;
      e->GetDeviceData(texts);
      // The match is exact, including case, and the first in list order wins when labels repeat.
      if (texts.label == name) {
        found = e;
        break;
      }
    }
  } else {
    return ReportAutomationError(ErrorIdInvalidArgument(), Devices::iid);
  }
  if (!found) return S_OK;  // a place above the count or a name no device has
  return kv::com::Succeeded(CoDevice::Make(circuit_, found, item, values_)) && *item ? S_OK : S_FALSE;
}

HRESULT CoDevices::get_Count(std::int32_t* count) {
  if (!count) return E_POINTER;
  *count = 0;
  CCircuitDoc* circuit = circuit_->GetCircuit();
  if (!circuit) return ReportAutomationError(kErrorDocumentClosed, Devices::iid);
  *count = static_cast<std::int32_t>(DevicesOf(*circuit).size());
  return S_OK;
}

// ---- device ---------------------------------------------------------------------------------

HRESULT CoDevice::Make(CCircuitDocThunk* circuit, const CCircElement* element, Device** out,
                       CircuitValues values) {
  if (!out) return E_POINTER;
  *out = nullptr;
  CoDevice* device = MakeUnreferenced();
  if (!device) return kv::com::E_OUTOFMEMORY;
  device->circuit_ = circuit;
  device->circuitRef_ = kv::com::ComPtr<ICircuit>(static_cast<ICircuit*>(circuit));
  device->element_ = element;
  device->values_ = std::move(values);
  const HRESULT hr = device->QueryInterface(Device::iid, reinterpret_cast<void**>(out));
  if (kv::com::Failed(hr)) DestroyUnreferenced(device);
  return hr;
}

std::int32_t CoDevice::Index() const {
  CCircuitDoc* circuit = circuit_ ? circuit_->GetCircuit() : nullptr;
  if (!circuit || !element_) return -1;
  const auto& elements = circuit->Elements();
  // The pointer is compared before it is dereferenced, because a deleted element leaves it
  // dangling. The result counts empty slots and non-devices too, which is the numbering that the
  // edit, the name check and the selection are given. A result of 0 or more also tells callers
  // that the circuit is open.
  for (std::size_t i = 0; i < elements.size(); ++i)
    if (elements[i].get() == element_) return element_->IsDevice() ? static_cast<std::int32_t>(i) : -1;
  return -1;
}

HRESULT CoDevice::get_Circuit(ICircuit** circuit) {
  if (!circuit) return E_POINTER;
  *circuit = nullptr;
  if (!circuit_ || !circuit_->GetCircuit()) return S_FALSE;
  // The client gets a reference of its own, which it must release.
  circuitRef_->AddRef();
  *circuit = circuitRef_.Get();
  return S_OK;
}

HRESULT CoDevice::get_Type(std::int32_t* type) {
  if (!type) return E_POINTER;
  *type = 0;
  if (Index() < 0) return S_FALSE;
  CircuitElementTexts texts;
  element_->GetDeviceData(texts);
  *type = DeviceTypeOf(texts.type);
  return S_OK;
}

HRESULT CoDevice::get_Name(BString* name) {
  if (!name) return E_POINTER;
  *name = BString();
  if (Index() < 0) return S_FALSE;
  CircuitElementTexts texts;
  element_->GetDeviceData(texts);
  *name = BString::FromUtf8(texts.label);
  return S_OK;
}

HRESULT CoDevice::put_Name(const BString& name) {
  const std::int32_t index = Index();
  if (index < 0 || values_) return S_FALSE;
  std::string text = Trimmed(name.ToUtf8());
  // The cut can leave a blank at the end, hence the second trim: "Input amplifier 2" is cut to 16
  // characters and ends as "Input amplifier".
  if (text.size() > kMaxDeviceName) text = Trimmed(text.substr(0, kMaxDeviceName));
  if (text.empty()) return S_FALSE;
  CCircuitDoc& circuit = *circuit_->GetCircuit();
  // The cast relies on Index() having confirmed IsDevice().
  auto& device = static_cast<const CCircDevice&>(*element_);
  // Setting the current name again succeeds without running an edit.
  if (text == device.name) return S_OK;
  // Only the names of the other devices that are not blocks are taken.
  if (circuit.FindDevice(text, index, false)) return ReportAutomationError(kErrorDeviceNameTaken, Device::iid);
  auto [view, target] = CircuitViewOf(circuit);
  // With no suitable view on the circuit an empty target stands in, because the edit is passed a
  // target in either case. The current value and phase go back in with the new name.
  CircuitEditTarget none;
  ApplyDeviceProperties(circuit, target ? *target : none, index, text, device.value, device.phase);
  return S_OK;
}

HRESULT CoDevice::GetText(bool phase, Variant* out) {
  if (!out) return E_POINTER;
  *out = Variant();
  if (Index() < 0) return S_FALSE;
  CircuitElementTexts texts;
  element_->GetDeviceData(texts);
  const Variant text = Variant::FromUtf8(phase ? texts.phase : texts.value);
  // Text that reads as a number goes out as one: "47" becomes the double 47, while text that does
  // not convert is returned as it stands.
  Variant number;
  *out = kv::com::Succeeded(kv::com::ChangeType(text, kv::com::VT_R8, &number)) ? number : text;
  return S_OK;
}

HRESULT CoDevice::PutText(bool phase, const Variant& value) {
  const std::int32_t index = Index();
  if (index < 0 || values_) return S_FALSE;
  std::string text;
  Variant converted;
  // The number is tried first, and with a fixed locale, so the decimal sign doesn't depend on the
  // user's settings.
  if (kv::com::Succeeded(kv::com::ChangeType(value, kv::com::VT_R8, &converted, kv::com::LOCALE_EN_US))) {
    char buffer[64];
    // The format pads to 14 characters and keeps six significant digits: 0.001 gets trailing
    // blanks, which Trimmed removes below, leaving "0.001".
    std::snprintf(buffer, sizeof buffer, "%-14g", converted.R8());
    text = buffer;
  } else if (kv::com::Succeeded(kv::com::ChangeType(value, kv::com::VT_BSTR, &converted))) {
    text = converted.String().ToUtf8();
  } else {
    return ReportAutomationError(ErrorIdInvalidArgument(), Device::iid);
  }
  text = Trimmed(text);
  std::string message;
  // Checked before the edit, so a refused formula leaves the circuit untouched and the client gets
  // the message.
  if (!ValidateFormula(text.c_str(), &message)) return ReportAutomationErrorText(message.c_str(), Device::iid);
  CCircuitDoc& circuit = *circuit_->GetCircuit();
  auto& device = static_cast<const CCircDevice&>(*element_);
  auto [view, target] = CircuitViewOf(circuit);
  CircuitEditTarget none;
  // The edit takes name, value and phase together, so the two that stay are passed back as they
  // are.
  ApplyDeviceProperties(circuit, target ? *target : none, index, device.name, phase ? device.value : text,
                        phase ? text : device.phase);
  return S_OK;
}

HRESULT CoDevice::get_Value(Variant* value) { return GetText(false, value); }
HRESULT CoDevice::put_Value(const Variant& value) { return PutText(false, value); }
HRESULT CoDevice::get_Phase(Variant* phase) { return GetText(true, phase); }
HRESULT CoDevice::put_Phase(const Variant& phase) { return PutText(true, phase); }

HRESULT CoDevice::get_Selected(VariantBool* selected) {
  if (!selected) return E_POINTER;
  *selected = kv::com::VARIANT_FALSE;
  const std::int32_t index = Index();
  if (index < 0) return S_FALSE;
  auto [view, target] = CircuitViewOf(*circuit_->GetCircuit());
  // The selection lives in a view, so a circuit without one answers S_FALSE and the flag stays
  // false.
  if (!target) return S_FALSE;
  *selected = target->selection.count(index) ? kv::com::VARIANT_TRUE : kv::com::VARIANT_FALSE;
  return S_OK;
}

HRESULT CoDevice::put_Selected(VariantBool selected) {
  const std::int32_t index = Index();
  if (index < 0) return S_FALSE;
  auto [view, target] = CircuitViewOf(*circuit_->GetCircuit());
  if (!target) return S_FALSE;
  const bool wanted = selected != 0, now = target->selection.count(index) != 0;
  // An unchanged state ends here, so no notification or repaint follows.
  if (wanted == now) return S_OK;
  if (wanted) target->selection.insert(index);
  else target->selection.erase(index);
  // The set was changed directly, so the target still has to be told and the view redrawn.
  target->OnSelectionChanged();
  view->InvalidateView();
  return S_OK;
}

HRESULT CoDevice::get_Result(IResult** result) {
  if (!result) return E_POINTER;
  *result = nullptr;
  return values_ ? values_->Result(result) : S_FALSE;
}

HRESULT CoDevice::CircuitValue(std::int32_t code, bool checked, kv::com::IDispatch** value) {
  if (!value) return E_POINTER;
  *value = nullptr;
  const std::int32_t index = Index();
  // For get_Voltage and get_Potential1 a deleted device is S_FALSE; get_Current and get_Potential0
  // go on and return a zero value.
  if (checked && index < 0) return S_FALSE;
  std::pair<double, double> v{0, 0};
  if (values_ && index >= 0) {
    // The results list the circuit's live elements in order.
    const auto& elements = circuit_->GetCircuit()->Elements();
    // Empty slots are missing from the results, so the element index is converted: with R1, an
    // empty slot and C1, C1 has index 2 but position 1.
    std::int32_t position = 0;
    for (std::int32_t i = 0; i < index; ++i)
      if (elements[static_cast<std::size_t>(i)] != nullptr) ++position;
    v = values_->Value(position, code);
  }
  ComplexValue* made = nullptr;
  if (kv::com::Failed(CoComplexValue::Make(v.first, v.second, {}, &made)) || !made) return S_FALSE;
  *value = made;
  return S_OK;
}

// The codes pick the quantity in the results: 1 the current, 2 the voltage, 3 and 4 the two
// potentials.
HRESULT CoDevice::get_Current(kv::com::IDispatch** value) { return CircuitValue(1, false, value); }
HRESULT CoDevice::get_Potential0(kv::com::IDispatch** value) { return CircuitValue(3, false, value); }
HRESULT CoDevice::get_Potential1(kv::com::IDispatch** value) { return CircuitValue(4, true, value); }
HRESULT CoDevice::get_Voltage(kv::com::IDispatch** value) { return CircuitValue(2, true, value); }

}  // namespace Autoplex
