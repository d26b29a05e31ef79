/*
 * Maps class names to factories in one process-wide table, guarded by a mutex for both registering
 * and finding. Records sit behind unique_ptr and are never erased, so a pointer handed out stays
 * valid while the map grows or a name is registered again. CreateObject then calls the record's
 * factory.
 */
#include "platform/doc/runtime_class.h"

#include <map>
#include <memory>
#include <mutex>

#include "platform/base/services/trace.h"

namespace kv::doc {
namespace {

struct Registry {
  std::mutex mutex;
  std::map<std::string, std::unique_ptr<RuntimeClass>, std::less<>> classes;
};

// Built on first use, so registering from another file's static initialiser works.
Registry& TheRegistry() {
  static Registry registry;
  return registry;
}

}  // namespace

const RuntimeClass* RuntimeClass::Register(std::string name, Factory create) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  auto found = registry.classes.find(name);
  if (found != registry.classes.end()) {
    // Keep the record (others may hold it); only its factory changes.
    *found->second = RuntimeClass(name, std::move(create));
    return found->second.get();
  }
  // The name is copied here because it is moved into the key below.
  auto record = std::make_unique<RuntimeClass>(name, std::move(create));
  const RuntimeClass* result = record.get();
  registry.classes.emplace(std::move(name), std::move(record));
  return result;
}

const RuntimeClass* RuntimeClass::Find(std::string_view name) {
  Registry& registry = TheRegistry();
  std::lock_guard lock(registry.mutex);
  auto found = registry.classes.find(name);
  return found == registry.classes.end() ? nullptr : found->second.get();
}

CommandTarget* RuntimeClass::CreateObject() const {
  if (!create_) return nullptr;
  try {
    return create_();
  } catch (const std::exception& error) {
    kv::base::TraceLine("cannot create an object of class " + name_ + ": " + error.what());
    return nullptr;
  }
}

}  // namespace kv::doc
