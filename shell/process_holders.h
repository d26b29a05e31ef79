#pragma once
// Process-wide objects of the main program that are not part of any document: the holder of
// the running-object registration, the registrars of templates that other subsystems own, the
// name of the model clipboard format and the automation shape record. All are made on the
// main thread before any other thread starts.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace kv::shell {

class CKelvaneApp;

/// The record of one registration of the running application for automation clients.
struct RunningObjectRecord {
  std::uint32_t cookie = 0;  ///< 0: not registered
};

/// The process-wide holder of the running-object registration (null at start).
class RunningObjectRegistration {
public:
  /// Revokes a cookie from the running-object table; installed by the automation layer.
  using Revoker = std::function<void(std::uint32_t cookie)>;
  static void SetRevoker(Revoker revoker);
  /// Installs a new record; an old one's cookie (when not 0) is revoked and set to 0 before
  /// the old record is freed. Null removes the registration (the exit sequence).
  static void Replace(std::unique_ptr<RunningObjectRecord> record);
  static const RunningObjectRecord* Current();
};

/// Templates whose code lives elsewhere (the postprocessors, the circuit editor) add
/// themselves to the application at their row of the template table.
using TemplateRegistrarFunction = std::function<void(CKelvaneApp& application, int row)>;
void AddTemplateRegistrar(int row, TemplateRegistrarFunction registrar);
std::vector<TemplateRegistrarFunction> TemplateRegistrars(int row);

/// The name under which every running instance registers the model clipboard format.
inline constexpr const char* kModelClipboardFormatName = "Kelvane Clipboard Format";

/// The record the automation shape operations hand on: starts as 0, 0, 1, 1.
std::array<double, 4>& AutomationShapeRecord();

}  // namespace kv::shell
