/*
 * Turns a numbered automation failure into a COM result code plus an error-info record that holds
 * source, description and help context. ReportAutomationError looks up the message and passes it
 * to AutomationErrorInfo, which publishes the record and returns the code;
 * ReportAutomationErrorText does the same for free text but returns DISP_E_EXCEPTION. The help
 * file path is shared by the whole process and must be set before the failures that are to carry
 * it.
 */
#include "automation/errors/automation_errors.h"

#include "automation/server/type_lib_class_map.h"
#include "platform/base/res/resource_module.h"
#include "platform/com/core/error_info.h"
#include "platform/com/registry/class_registry.h"

namespace Autoplex {
namespace {

std::string& HelpFilePath() {
  static std::string path;
  return path;
}

std::string MessageText(std::int32_t id) {
  // The sign is checked first, because a negative id would turn into a huge unsigned one in the
  // cast.
  if (id >= 0 && kv::base::FindResString(static_cast<unsigned>(id)) != nullptr)
    return kv::base::LoadResString(static_cast<unsigned>(id));
  return "Unknown Error";
}

// The programmatic identifier of the Application class, when one is registered.
std::string ApplicationSource() {
  const kv::com::CLSID clsid = FindClsid("Application");
  if (clsid == kv::com::IID_NULL) return {};
  std::string progId;
  if (kv::com::Failed(kv::com::ClassRegistry::Instance().ProgIDFromCLSID(clsid, &progId))) return {};
  return progId;
}

}  // namespace

kv::com::HRESULT AutomationFailureCode(std::int32_t id) {
  // Only the low 16 bits of the id survive: 1001 (0x3E9) gives 0x800403E9.
  return static_cast<kv::com::HRESULT>(0x80040000u | (static_cast<std::uint32_t>(id) & 0xFFFFu));
}

void SetAutomationHelpFile(std::string path) { HelpFilePath() = std::move(path); }
const std::string& AutomationHelpFile() { return HelpFilePath(); }

kv::com::HRESULT AutomationErrorInfo(std::int32_t id, const kv::com::IID& iid, const std::string& text) {
  kv::com::ErrorInfo info;
  info.iid = iid;
  info.source = ApplicationSource();
  info.description = text.empty() ? MessageText(id) : text;  // the runtime cuts it to 1023 units
  // A context of 0 stands for no help topic, so neither help field is filled then.
  const std::uint32_t context = static_cast<std::uint32_t>(id) + kHelpContextOffset;
  if (context != 0 && !HelpFilePath().empty()) {
    info.helpContext = context;
    info.helpFile = HelpFilePath();
  }
  kv::com::SetErrorInfo(std::move(info));
  return AutomationFailureCode(id);
}

kv::com::HRESULT ReportAutomationError(std::int32_t id, const kv::com::IID& iid) {
  return AutomationErrorInfo(id, iid, MessageText(id));
}

kv::com::HRESULT ReportAutomationErrorText(const char* text, const kv::com::IID& iid) {
  kv::com::ErrorInfo info;
  info.iid = iid;
  info.source = ApplicationSource();
  if (text != nullptr) info.description = text;
  kv::com::SetErrorInfo(std::move(info));
  return kv::com::DISP_E_EXCEPTION;
}

}  // namespace Autoplex
