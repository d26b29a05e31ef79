/*
 * Runs the command as a chain in which each stage needs the one before: CheckWindow finds the
 * contour, InitialQuantity picks a value id and ReadSections fills the reader, before the runner
 * gets both objects. A null app leaves the application pointer empty, which CheckWindow refuses.
 */
#include "addins/harmonics/engine/command.h"

#include "addins/harmonics/engine/settings_file.h"
#include "platform/base/res/resource_module.h"
#include "res/ondrel.h"

namespace ondrel {

kv::com::HRESULT RunHarmonicsCommand(kv::com::IDispatch* app, const DialogRunner& runDialog) {
  const kv::base::ModuleScope scope(kv::res::ondrel::Module());
  kv::com::ComPtr<Autoplex::IApplication> application;
  if (app != nullptr) app->QueryInterface(Autoplex::IApplication::iid, reinterpret_cast<void**>(application.Put()));
  ContourReader reader(application.Get());
  if (!reader.CheckWindow()) return kv::com::S_OK;
  int quantity = reader.InitialQuantity();
  // Value id 5 is index 5 with component 0.
  if (quantity < 0) quantity = 5;
  if (!reader.ReadSections(quantity)) return kv::com::S_OK;
  HarmonicAnalysis analysis;
  analysis.quantity.Set(quantity);
  analysis.LoadSettings(SettingsFile());
  if (runDialog) runDialog(reader, analysis);
  return kv::com::S_OK;
}

}  // namespace ondrel
