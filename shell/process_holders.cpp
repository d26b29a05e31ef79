/*
 * Keeps the process-wide state in function-local statics, each built on first use, so callers in
 * other files' static initialisers find it ready. One mutex covers the registration's record
 * pointer and its revoker.
 */
#include "shell/process_holders.h"

#include <map>
#include <mutex>

#include "shell/kelvane_app.h"

namespace kv::shell {
namespace {

std::mutex& HolderMutex() {
  static std::mutex mutex;
  return mutex;
}
std::unique_ptr<RunningObjectRecord>& Held() {
  static std::unique_ptr<RunningObjectRecord> record;
  return record;
}
RunningObjectRegistration::Revoker& HeldRevoker() {
  static RunningObjectRegistration::Revoker revoker;
  return revoker;
}
std::map<int, std::vector<TemplateRegistrarFunction>>& Registrars() {
  static std::map<int, std::vector<TemplateRegistrarFunction>> registrars;
  return registrars;
}

}  // namespace

void RunningObjectRegistration::SetRevoker(Revoker revoker) {
  std::lock_guard lock(HolderMutex());
  HeldRevoker() = std::move(revoker);
}

void RunningObjectRegistration::Replace(std::unique_ptr<RunningObjectRecord> record) {
  std::unique_ptr<RunningObjectRecord> old;
  Revoker revoker;
  {
    // Only the swap and the revoker's copy happen under the lock. The revoker runs after it is
    // released, so it may call back into this class without deadlocking on the non-recursive
    // mutex.
    std::lock_guard lock(HolderMutex());
    old = std::move(Held());
    Held() = std::move(record);
    revoker = HeldRevoker();
  }
  if (old && old->cookie != 0) {
    if (revoker) revoker(old->cookie);
    old->cookie = 0;
  }
}

const RunningObjectRecord* RunningObjectRegistration::Current() {
  std::lock_guard lock(HolderMutex());
  return Held().get();
}

void AddTemplateRegistrar(int row, TemplateRegistrarFunction registrar) {
  // Registrars of one row keep the order in which they were added.
  Registrars()[row].push_back(std::move(registrar));
}

std::vector<TemplateRegistrarFunction> TemplateRegistrars(int row) {
  auto found = Registrars().find(row);
  // Looking up with find leaves the table unchanged for an unknown row, where operator[] would
  // insert an empty one.
  return found == Registrars().end() ? std::vector<TemplateRegistrarFunction>{} : found->second;
}

std::array<double, 4>& AutomationShapeRecord() {
  static std::array<double, 4> record{0, 0, 1, 1};
  return record;
}

}  // namespace kv::shell
