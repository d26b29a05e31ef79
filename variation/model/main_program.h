#pragma once
// The connection to the main program through its automation server, and the helpers the
// model uses on it: result-code checks that raise ComError with the server's description,
// finding or opening a problem, the problem and circuit-element seams over the automation
// objects, and the version of the connected program.

#include <filesystem>
#include <string>

#include "automation/idl/autoplex.h"
#include "platform/com/core/com_ptr.h"
#include "variation/model/seams.h"

namespace tvl {

using kv::com::ComPtr;

/// Raises ComError for a failed result code, with the description the server gave.
void Check(kv::com::HRESULT hr, const char* what);
/// A result that must be there: ComError E_POINTER when the pointer is empty.
template <typename T>
T* Need(const ComPtr<T>& p, const char* what) {
  if (!p) throw ComError(kEPointer, std::string(what) + ": no object");
  return p.Get();
}

std::string FromBString(const kv::com::BString& text);
kv::com::BString ToBString(const std::string& text);
bool SameFileName(const std::string& a, const std::string& b);

/// Creates the application object by its programmatic identifier and reads its version.
ComPtr<Autoplex::IApplication> ConnectMainProgram();
/// The version of the connected program from IApplication::Version ("6.6" gives 6.6.0.0).
ProgramVersion ReadVersion(Autoplex::IApplication* application);

/// Among the open problems the one whose full name equals path (without regard to case);
/// otherwise the problem opened through the problems collection.
ComPtr<Autoplex::IProblem> FindOrOpenProblem(Autoplex::IApplication* application, const std::string& path);

/// The problem seam over IProblem.
class AutomationProblem : public ProblemObject {
public:
  explicit AutomationProblem(Autoplex::IProblem* problem) : problem_(problem) {}
  double Frequency() override;
  void SetFrequency(double hertz) override;
  double ZLength() override;
  void SetZLength(double length) override;

private:
  Autoplex::IProblem* problem_;
};

/// The circuit-element seam over Device.
class AutomationDevice : public DeviceObject {
public:
  explicit AutomationDevice(ComPtr<Autoplex::Device> device) : device_(std::move(device)) {}
  std::int32_t Type() override;
  std::string Name() override;
  std::string ValueText() override;
  void SetValue(double value) override;
  double Phase() override;
  void SetPhase(double value) override;

private:
  ComPtr<Autoplex::Device> device_;
};

/// The circuit element of that name among the devices, or none.
ComPtr<Autoplex::Device> FindDevice(Autoplex::Devices* devices, const std::string& name);

}  // namespace tvl
