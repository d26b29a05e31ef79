/*
 * Copies the identifiers of the automation classes out of a type library into a name map at
 * construction, so that later lookups read only that map.
 */
#include "automation/server/type_lib_class_map.h"

#include "automation/idl/autoplex.h"

namespace Autoplex {

TypeLibClassMap::TypeLibClassMap(const kv::com::TypeLibrary& library) {
  // With a null libid the map stays empty and the version stays 0.0, so FindClsid returns IID_NULL
  // for every name.
  if (library.libid == kv::com::IID_NULL) return;
  map_.emplace("TypeLib", library.libid);
  major_ = library.major;
  minor_ = library.minor;
  for (const char* name : kCoclassNames) {
    // Exact names only: the map's keys compare bytewise.
    for (const kv::com::CoclassInfo& coclass : library.coclasses)
      if (coclass.name == name) {
        map_.emplace(name, coclass.clsid);
        break;
      }
  }
}

kv::com::Guid TypeLibClassMap::FindClsid(std::string_view name) const {
  const auto found = map_.find(name);
  return found == map_.end() ? kv::com::IID_NULL : found->second;
}

const TypeLibClassMap& ProgramClassMap() {
  static const TypeLibClassMap map(AutoplexTypeLibrary());
  return map;
}

kv::com::Guid FindClsid(std::string_view name) { return ProgramClassMap().FindClsid(name); }

}  // namespace Autoplex
