/*
 * Finds strings, menus, tool bars, images and accelerators by number. The free functions ask the
 * thread's current module, then the program's, then the platform's; the Find methods of a module
 * also walk its fallback chain, so a chain is finished before the next module is tried.
 * Accelerators are looked up in each module's own table only. Modules are held by plain pointer
 * and must outlive their registration or scope.
 */
#include "platform/base/res/resource_module.h"

#include <algorithm>
#include <atomic>

#include "platform/base/services/trace.h"
#include "res/platform.h"

namespace kv::base {
namespace {

// One pointer for the whole process, read and set from different threads, hence atomic. The
// current module below is per thread, so a scope on one thread does not affect lookups on another.
std::atomic<const ResourceModule*> g_programModule{nullptr};
thread_local const ResourceModule* t_currentModule = nullptr;

}  // namespace

// A null strings pointer forces the count to 0, so FindString then searches an empty range.
ResourceModule::ResourceModule(std::string name, const ResString* strings, size_t count,
                               const ResourceModule* fallback, const ResUiTables* ui)
    : name_(std::move(name)), strings_(strings), count_(strings ? count : 0), fallback_(fallback), ui_(ui) {}

// The shared empty table has zero counts, so callers can loop over the result without a null
// check.
const ResUiTables& ResourceModule::Ui() const {
  static const ResUiTables empty;
  return ui_ != nullptr ? *ui_ : empty;
}

// Scans linearly, so menus need no order, and the first of two equal ids wins. The depth limit
// covers this module and up to seven fallbacks, and also ends a chain that leads back to itself.
const ResMenu* ResourceModule::FindMenu(unsigned id) const {
  const ResourceModule* module = this;
  for (int depth = 0; module != nullptr && depth < 8; ++depth, module = module->fallback_) {
    const ResUiTables& ui = module->Ui();
    for (size_t k = 0; k < ui.menuCount; ++k)
      if (ui.menus[k].id == id) return &ui.menus[k];
  }
  return nullptr;
}

const ResToolBar* ResourceModule::FindToolBar(unsigned id) const {
  const ResourceModule* module = this;
  for (int depth = 0; module != nullptr && depth < 8; ++depth, module = module->fallback_) {
    const ResUiTables& ui = module->Ui();
    for (size_t k = 0; k < ui.toolBarCount; ++k)
      if (ui.toolBars[k].id == id) return &ui.toolBars[k];
  }
  return nullptr;
}

// The kind is part of the key, so a bitmap and an icon may share a number.
const ResImage* ResourceModule::FindImage(ResImage::Kind kind, unsigned id) const {
  const ResourceModule* module = this;
  for (int depth = 0; module != nullptr && depth < 8; ++depth, module = module->fallback_) {
    const ResUiTables& ui = module->Ui();
    for (size_t k = 0; k < ui.imageCount; ++k)
      if (ui.images[k].id == id && ui.images[k].kind == kind) return &ui.images[k];
  }
  return nullptr;
}

const ResString* ResourceModule::FindString(unsigned id) const {
  // The fallback chain is bounded: a language variant has one base.
  const ResourceModule* module = this;
  for (int depth = 0; module != nullptr && depth < 8; ++depth, module = module->fallback_) {
    const ResString* begin = module->strings_;
    const ResString* end = begin + module->count_;
    // Binary search, valid only for ascending ids. It yields the first entry not below id: among
    // 10, 20 and 30, a search for 15 lands on 20, so the equality test must follow.
    const ResString* found =
        std::lower_bound(begin, end, id, [](const ResString& entry, unsigned key) { return entry.id < key; });
    if (found != end && found->id == id) return found;
  }
  return nullptr;
}

namespace {

// find returns null to pass the search on to the next module. The same module may fill two places
// in the order, which only repeats a failed search.
template <class T, class Find>
const T* FindInModules(Find find) {
  const ResourceModule* order[3] = {CurrentModule(), ProgramModule(), &PlatformModule()};
  for (const ResourceModule* module : order) {
    if (module == nullptr) continue;
    if (const T* found = find(*module)) return found;
  }
  return nullptr;
}

}  // namespace

const ResMenu* FindResMenu(unsigned id) {
  return FindInModules<ResMenu>([id](const ResourceModule& m) { return m.FindMenu(id); });
}
const ResToolBar* FindResToolBar(unsigned id) {
  return FindInModules<ResToolBar>([id](const ResourceModule& m) { return m.FindToolBar(id); });
}
const ResImage* FindResImage(ResImage::Kind kind, unsigned id) {
  return FindInModules<ResImage>([kind, id](const ResourceModule& m) { return m.FindImage(kind, id); });
}
// Tables are not merged: if the current module has a single entry for this table, the result is
// that entry alone, even when the program's module has more.
std::vector<ResAccelerator> FindResAccelerators(unsigned table) {
  const ResourceModule* order[3] = {CurrentModule(), ProgramModule(), &PlatformModule()};
  for (const ResourceModule* module : order) {
    if (module == nullptr) continue;
    std::vector<ResAccelerator> found;
    const ResUiTables& ui = module->Ui();
    for (size_t k = 0; k < ui.acceleratorCount; ++k)
      if (ui.accelerators[k].table == table) found.push_back(ui.accelerators[k]);
    if (!found.empty()) return found;
  }
  return {};
}

const ResourceModule& PlatformModule() { return kv::res::platform::Module(); }

void SetProgramModule(const ResourceModule* module) { g_programModule.store(module); }
const ResourceModule* ProgramModule() { return g_programModule.load(); }

const ResourceModule* CurrentModule() { return t_currentModule; }

// Saves the old module before replacing it, which makes nesting work. Scopes must end in reverse
// order on the thread that opened them, or a wrong module stays current.
ModuleScope::ModuleScope(const ResourceModule& module) : previous_(t_currentModule) {
  t_currentModule = &module;
}

ModuleScope::~ModuleScope() { t_currentModule = previous_; }

// Returns a pointer into the owning module's table, not a copy. The order matches FindInModules,
// so keep the two alike.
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
