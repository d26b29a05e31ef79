/*
 * Converts between the VARIANTs and doubles of clients and the single-precision values kept in a
 * label's data. A refused item text is turned into COM error information before DISP_E_EXCEPTION
 * goes back, so the client can read why it failed. The unit helpers work in pairs that undo each
 * other up to float rounding.
 */
#include "automation/labels/content_support.h"

#include <utility>

#include "automation/errors/automation_errors.h"
#include "core/formula/formula.h"
#include "core/numerics/physical_constants.h"
#include "platform/com/core/error_info.h"

namespace Autoplex {

namespace {
using kv::physics::kEpsilon0;
using kv::physics::kInverseEpsilon0;
// Reluctivity of vacuum in m/H, the reciprocal of 4 pi 1e-7 H/m.
constexpr double kInverseMu0 = 795774.7154594767;
}  // namespace

kv::com::HRESULT ReportItemTextError(const std::string& message, const kv::com::IID& iid) {
  kv::com::ErrorInfo info;
  info.iid = iid;
  info.description = message;
  if (!AutomationHelpFile().empty()) {
    info.helpFile = AutomationHelpFile();
    info.helpContext = kTextErrorHelpContext;
  }
  kv::com::SetErrorInfo(std::move(info));
  return kv::com::DISP_E_EXCEPTION;
}

kv::com::HRESULT PutItemText(DataItemSingleRW<float>& item, const kv::com::Variant& value, const kv::com::IID& iid) {
  std::string error;
  if (item.PutVariant(value, &error)) return kv::com::S_OK;
  return ReportItemTextError(error.empty() ? std::string("The value is neither a number nor a formula.") : error, iid);
}

kv::com::HRESULT GetItemText(const DataItemSingleRW<float>& item, kv::com::Variant* out) {
  if (!out) return kv::com::E_POINTER;
  item.GetVariant(out);
  return kv::com::S_OK;
}

// The numeric conversion goes first, so a plain number never reaches the formula evaluator. The
// fixed locale keeps the reading of "1.5" independent of the user's decimal separator.
double NumberOfVariant(const kv::com::Variant& value) {
  kv::com::Variant number;
  if (kv::com::Succeeded(kv::com::ChangeType(value, kv::com::VT_R8, &number, kv::com::LOCALE_EN_US))) return number.R8();
  kv::com::Variant text;
  if (kv::com::Failed(kv::com::ChangeType(value, kv::com::VT_BSTR, &text, kv::com::LOCALE_EN_US))) return 0;
  const std::string formula = text.String().ToUtf8();
  return EvaluateFormulaText(formula.c_str(), 0, 0, 0);
}

double PermittivityToClient(float stored, bool absolute) {
  return absolute ? stored : static_cast<double>(stored) * kInverseEpsilon0;
}
float PermittivityFromClient(double value, bool absolute) {
  return static_cast<float>(absolute ? value : value * kEpsilon0);
}
double PermeabilityToClient(float stored, bool absolute) {
  double v = stored;
  if (v != 0) v = 1 / v;
  return absolute ? v : v * kInverseMu0;
}
// A relative permeability of 1000 is stored as 1/1000 * 795774.7 = 795.77 m/H. Zero skips the
// division, which would otherwise give infinity.
float ReluctivityFromClient(double value, bool absolute) {
  double x = value;
  if (x != 0) x = 1 / x;
  return static_cast<float>(absolute ? x : x * kInverseMu0);
}

}  // namespace Autoplex
