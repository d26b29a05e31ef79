#pragma once
// The coclass map: the names of the automation classes ("TypeLib", "Application", "Problem",
// "Model", "DataDoc", "Result") and their identifiers, taken from the compiled-in interface
// library at start-up. Loading it registers the library, as loading a type library did.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "platform/com/core/type_info.h"
#include "platform/com/values/guid.h"

namespace Autoplex {

class TypeLibClassMap {
public:
  /// Fills the map from a library; names the library lacks get no entry.
  explicit TypeLibClassMap(const kv::com::TypeLibrary& library);
  /// The identifier stored for the name; IID_NULL (GUID_NULL) when there is none.
  kv::com::Guid FindClsid(std::string_view name) const;
  std::uint16_t Major() const { return major_; }
  std::uint16_t Minor() const { return minor_; }
  std::size_t Size() const { return map_.size(); }

private:
  std::uint16_t major_ = 0;
  std::uint16_t minor_ = 0;
  std::map<std::string, kv::com::Guid, std::less<>> map_;
};

/// The names looked up in the library, in order.
inline constexpr const char* kCoclassNames[] = {"Application", "Problem", "Model", "DataDoc", "Result"};

/// The program's map (made from the main program's interface library on first use).
const TypeLibClassMap& ProgramClassMap();
/// FindClsid of the program's map.
kv::com::Guid FindClsid(std::string_view name);

}  // namespace Autoplex
