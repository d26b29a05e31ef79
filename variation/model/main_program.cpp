/*
 * Wraps the main program's automation server so that the model works with C++ values and
 * exceptions instead of result codes. ConnectMainProgram comes first: it creates the application
 * object and records its version before handing it out. Problems and circuit elements are then
 * looked up by walking the server's collections, and the two adapter classes read and write their
 * properties. Failed calls pass through Check and become ComError, except in ReadVersion, which
 * falls back to zeros.
 */
#include "variation/model/main_program.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "platform/base/io/paths.h"
#include "platform/com/core/error_info.h"
#include "platform/com/registry/activation.h"
#include "platform/com/values/variant.h"

namespace tvl {

using namespace Autoplex;
using kv::com::BString;
using kv::com::Variant;

// Has to follow the call it tests directly, because another automation call in between could
// replace the error description. Non-negative codes, S_FALSE included, count as success. Without a
// description the code itself becomes the text, such as "Unknown error 0x80004005"; the name in
// what does not reach the message.
void Check(kv::com::HRESULT hr, const char* what) {
  if (hr >= 0) return;
  const std::optional<kv::com::ErrorInfo> info = kv::com::GetErrorInfo();
  std::string text = info && !info->description.empty() ? info->description : std::string();
  if (text.empty()) {
    char code[32];
    std::snprintf(code, sizeof code, "Unknown error 0x%0X", static_cast<unsigned>(hr));
    text = code;
  }
  (void)what;
  throw ComError(hr, text);
}

std::string FromBString(const BString& text) { return text.ToUtf8(); }
BString ToBString(const std::string& text) { return BString::FromUtf8(text); }

bool SameFileName(const std::string& a, const std::string& b) { return kv::base::EqualsIgnoringCase(a, b); }

ComPtr<IApplication> ConnectMainProgram() {
  ComPtr<IApplication> application;
  Check(kv::com::CreateInstance("Kelvane.Application", nullptr, kv::com::CtxLocalServer, IApplication::iid,
                                reinterpret_cast<void**>(application.Put())),
        "connect");
  Need(application, "Kelvane.Application");
  SetMainAppVersion(ReadVersion(application.Get()));
  return application;
}

ProgramVersion ReadVersion(IApplication* application) {
  BString text;
  ProgramVersion version{0, 0, 0, 0};
  if (application->get_Version(&text) < 0) return version;
  const std::string v = FromBString(text);
  std::size_t at = 0;
  for (int& part : version) {
    while (at < v.size() && !std::isdigit(static_cast<unsigned char>(v[at]))) ++at;
    if (at >= v.size()) break;
    part = std::atoi(v.c_str() + at);
    while (at < v.size() && std::isdigit(static_cast<unsigned char>(v[at]))) ++at;
    if (at < v.size() && v[at] != '.') break;
  }
  return version;
}

ComPtr<IProblem> FindOrOpenProblem(IApplication* application, const std::string& path) {
  ComPtr<Documents> problems;
  Check(application->get_Problems(problems.Put()), "Problems");
  std::int32_t count = 0;
  Check(Need(problems, "Problems")->get_Count(&count), "Count");
  for (std::int32_t i = 1; i <= count; ++i) {
    ComPtr<IDocument> document;
    Check(problems->get_Item(Variant::FromI4(i), document.Put()), "Item");
    BString name;
    Check(Need(document, "Item")->get_FullName(&name), "FullName");
    // The comparison is with the document's full name, so a relative path would not match a
    // problem that is already open.
    if (SameFileName(FromBString(name), path)) {
      ComPtr<IProblem> problem;
      Check(document->QueryInterface(IProblem::iid, reinterpret_cast<void**>(problem.Put())), "IProblem");
      return problem;
    }
  }
  ComPtr<IDocument> document;
  // Reached only when no open document matched, so a problem that is already open is reused.
  Check(problems->Open(ToBString(path), document.Put()), "Open");
  ComPtr<IProblem> problem;
  Check(Need(document, "Open")->QueryInterface(IProblem::iid, reinterpret_cast<void**>(problem.Put())), "IProblem");
  return problem;
}

// The adapter holds a plain pointer, so the caller must keep the problem referenced while using
// it.
double AutomationProblem::Frequency() {
  double v = 0;
  Check(problem_->get_Frequency(&v), "Frequency");
  return v;
}
void AutomationProblem::SetFrequency(double hertz) { Check(problem_->put_Frequency(hertz), "Frequency"); }
double AutomationProblem::ZLength() {
  double v = 0;
  Check(problem_->get_ZLength(&v), "ZLength");
  return v;
}
void AutomationProblem::SetZLength(double length) { Check(problem_->put_ZLength(length), "ZLength"); }

std::int32_t AutomationDevice::Type() {
  std::int32_t type = 0;
  Check(device_->get_Type(&type), "Type");
  return type;
}
std::string AutomationDevice::Name() {
  BString name;
  Check(device_->get_Name(&name), "Name");
  return FromBString(name);
}
std::string AutomationDevice::ValueText() {
  Variant value, text;
  Check(device_->get_Value(&value), "Value");
  // The server hands the value over as a variant; converting it to text lets numbers and strings
  // be read alike, and a value that cannot be converted raises ComError.
  Check(kv::com::ChangeType(value, kv::com::VT_BSTR, &text), "Value");
  return text.String().ToUtf8();
}
void AutomationDevice::SetValue(double value) { Check(device_->put_Value(Variant::FromR8(value)), "Value"); }
double AutomationDevice::Phase() {
  Variant value, number;
  Check(device_->get_Phase(&value), "Phase");
  // Phase is needed as a number, so text that does not convert to one raises ComError.
  Check(kv::com::ChangeType(value, kv::com::VT_R8, &number), "Phase");
  return number.R8();
}
void AutomationDevice::SetPhase(double value) { Check(device_->put_Phase(Variant::FromR8(value)), "Phase"); }

// Names are compared exactly, unlike file names, and the first match wins. The result is empty
// when nothing matches, so callers must test it before use; devices itself must not be null.
ComPtr<Device> FindDevice(Devices* devices, const std::string& name) {
  std::int32_t count = 0;
  Check(devices->get_Count(&count), "Count");
  for (std::int32_t i = 1; i <= count; ++i) {
    ComPtr<Device> device;
    Check(devices->get_Item(Variant::FromI4(i), device.Put()), "Item");
    BString text;
    Check(Need(device, "Item")->get_Name(&text), "Name");
    if (FromBString(text) == name) return device;
  }
  return {};
}

}  // namespace tvl
