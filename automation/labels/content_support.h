#pragma once
// What the content objects share: flags as VARIANT_BOOL, the text error of a refused item
// text, the number a VARIANT property stands for, and the permittivity and permeability units.

#include <cstdint>
#include <string>

#include "data/items/data_item_rw.h"
#include "platform/com/values/guid.h"
#include "platform/com/values/hresult.h"
#include "platform/com/values/variant.h"

namespace Autoplex {

inline kv::com::VariantBool AsBool(bool value) { return value ? kv::com::VARIANT_TRUE : kv::com::VARIANT_FALSE; }

/// Help topic of the refused-text error.
inline constexpr std::uint32_t kTextErrorHelpContext = 10027 + 0x30000;

/// Sets the error information of a refused item text (no source) and answers DISP_E_EXCEPTION.
kv::com::HRESULT ReportItemTextError(const std::string& message, const kv::com::IID& iid);

/// Puts a number or a formula text into the item; the text error when the item refuses it.
kv::com::HRESULT PutItemText(DataItemSingleRW<float>& item, const kv::com::Variant& value, const kv::com::IID& iid);
/// The item's VARIANT into *out (E_POINTER for null).
kv::com::HRESULT GetItemText(const DataItemSingleRW<float>& item, kv::com::Variant* out);

/// The number a VARIANT property stands for: the value as a number in the English (United
/// States) locale, else its text evaluated as a formula at t = x = y = 0; 0 otherwise.
double NumberOfVariant(const kv::com::Variant& value);

/// Permittivity as stored (F/m) to the interface's unit and back: relative unless absolute.
double PermittivityToClient(float stored, bool absolute);
float PermittivityFromClient(double value, bool absolute);
/// Reluctivity as stored (m/H) to a permeability and back; 0 stays 0.
double PermeabilityToClient(float stored, bool absolute);
float ReluctivityFromClient(double value, bool absolute);

/// A value that a non-negative property refuses.
inline bool IsNegativeOrNaN(double value) { return !(value >= 0); }

}  // namespace Autoplex
