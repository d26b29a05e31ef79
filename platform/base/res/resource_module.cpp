#include "platform/base/res/resource_module.h"

#include <algorithm>
#include <atomic>

#include "platform/base/services/trace.h"
#include "res/platform.h"

namespace kv::base {
namespace {

std::atomic<const ResourceModule*> g_programModule{nullptr};
thread_local const ResourceModule* t_currentModule = nullptr;

}  // namespace

ResourceModule::ResourceModule(std::string name, const ResString* strings, size_t count,
                               const ResourceModule* fallback)
    : name_(std::move(name)), strings_(strings), count_(strings ? count : 0), fallback_(fallback) {}

const ResString* ResourceModule::FindString(unsigned id) const {
  // The fallback chain is bounded: a language variant has one base.
  const ResourceModule* module = this;
  for (int depth = 0; module != nullptr && depth < 8; ++depth, module = module->fallback_) {
    const ResString* begin = module->strings_;
    const ResString* end = begin + module->count_;
    const ResString* found =
        std::lower_bound(begin, end, id, [](const ResString& entry, unsigned key) { return entry.id < key; });
    if (found != end && found->id == id) return found;
  }
  return nullptr;
}

const ResourceModule& PlatformModule() { return kv::res::platform::Module(); }

void SetProgramModule(const ResourceModule* module) { g_programModule.store(module); }
const ResourceModule* ProgramModule() { return g_programModule.load(); }

const ResourceModule* CurrentModule() { return t_currentModule; }

ModuleScope::ModuleScope(const ResourceModule& module) : previous_(t_currentModule) {
  t_currentModule = &module;
}

ModuleScope::~ModuleScope() { t_currentModule = previous_; }

const ResString* FindResString(unsigned id) {
  if (const ResourceModule* current = t_currentModule) {
    if (const ResString* found = current->FindString(id)) return found;
  }
  if (const ResourceModule* program = g_programModule.load()) {
    if (const ResString* found = program->FindString(id)) return found;
  }
  return PlatformModule().FindString(id);
}

std::string LoadResString(unsigned id) {
  if (const ResString* found = FindResString(id)) return std::string(found->text);
  TraceLine("resource string " + std::to_string(id) + " is missing");
  return {};
}

std::string GetLine(std::string_view text, int n) {
  size_t start = 0;
  for (int line = 0; line < n; ++line) {
    const size_t feed = text.find('\n', start);
    if (feed == std::string_view::npos) return {};
    start = feed + 1;
  }
  const size_t end = text.find('\n', start);
  return std::string(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

}  // namespace kv::base
