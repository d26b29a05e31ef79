#include "platform/com/registry/class_registry.h"

#include "platform/base/services/trace.h"

namespace kv::com {
namespace {

using kv::base::Access;
using kv::base::SettingsKey;
using kv::base::SettingsScope;

constexpr std::size_t kMaxEnumeratedKeys = 100000;

// The key below Classes\ from the first trusted scope that has it.
std::optional<SettingsKey> OpenClassKey(const std::string& path) {
  for (SettingsScope scope : {SettingsScope::User, SettingsScope::Machine}) {
    const kv::base::SettingsTrust trust = kv::base::HiveTrust(scope);
    if (!trust.trusted) {
      kv::base::TraceLine("class registry: ignoring the classes of " + trust.reason);
      continue;
    }
    if (auto key = SettingsKey::Open(scope, "Classes\\" + path, Access::ReadOnly)) return key;
  }
  return std::nullopt;
}

std::string ClassPath(const CLSID& clsid) { return "CLSID\\" + clsid.ToString(); }

std::optional<std::string> ReadClassValue(const std::string& path, std::string_view name) {
  if (auto key = OpenClassKey(path)) return key->ReadString(name);
  return std::nullopt;
}

std::optional<std::filesystem::path> AbsoluteOrNothing(const std::optional<std::string>& text, const CLSID& clsid) {
  if (!text) return std::nullopt;
  std::filesystem::path path(*text);
  if (!path.is_absolute()) {
    kv::base::TraceLine("class registry: server path \"" + *text + "\" of " + clsid.ToString() + " is not absolute");
    return std::nullopt;
  }
  return path;
}

class Writer {
public:
  explicit Writer(SettingsScope scope) : scope_(scope) {}
  void Set(const std::string& path, std::string_view name, std::string_view value) {
    if (!ok_) return;
    auto key = SettingsKey::Create(scope_, "Classes\\" + path);
    ok_ = key && key->WriteString(name, value);
  }
  void Touch(const std::string& path) {
    if (ok_) ok_ = SettingsKey::Create(scope_, "Classes\\" + path).has_value();
  }
  bool Ok() const { return ok_; }

private:
  SettingsScope scope_;
  bool ok_ = true;
};

}  // namespace

ClassRegistry& ClassRegistry::Instance() {
  static ClassRegistry registry;
  return registry;
}

HRESULT ClassRegistry::CLSIDFromProgID(std::string_view text, CLSID* out) const {
  if (!out) return E_POINTER;
  *out = IID_NULL;
  if (!text.empty() && text.front() == '{') {
    const auto parsed = Guid::Parse(text);
    if (!parsed) return CO_E_CLASSSTRING;
    *out = *parsed;
    return S_OK;
  }
  if (text.empty() || text.find('\\') != std::string_view::npos) return CO_E_CLASSSTRING;
  const std::string progId(text);
  auto key = OpenClassKey(progId);
  if (!key) return CO_E_CLASSSTRING;
  if (auto current = key->ReadString("CurVer"); current && !current->empty() && current->find('\\') == std::string::npos) {
    if (auto clsid = ReadClassValue(*current, "CLSID"))
      if (auto parsed = Guid::Parse(*clsid)) {
        *out = *parsed;
        return S_OK;
      }
  }
  if (auto clsid = key->ReadString("CLSID"))
    if (auto parsed = Guid::Parse(*clsid)) {
      *out = *parsed;
      return S_OK;
    }
  return CO_E_CLASSSTRING;
}

HRESULT ClassRegistry::ProgIDFromCLSID(const CLSID& clsid, std::string* out) const {
  if (!out) return E_POINTER;
  out->clear();
  auto progId = ReadClassValue(ClassPath(clsid), "ProgID");
  if (!progId || progId->empty()) return REGDB_E_CLASSNOTREG;
  *out = *progId;
  return S_OK;
}

std::vector<CLSID> ClassRegistry::ClassesInCategory(const CATID& category) const {
  std::vector<CLSID> found;
  for (SettingsScope scope : {SettingsScope::User, SettingsScope::Machine}) {
    if (!kv::base::HiveTrust(scope).trusted) continue;
    auto classes = SettingsKey::Open(scope, "Classes\\CLSID", Access::ReadOnly);
    if (!classes) continue;
    const std::size_t count = std::min(classes->SubKeyCount(), kMaxEnumeratedKeys);
    for (std::size_t i = 0; i < count; ++i) {
      const auto name = classes->SubKeyName(i);
      if (!name) break;
      const auto clsid = Guid::Parse(*name);
      if (!clsid || std::find(found.begin(), found.end(), *clsid) != found.end()) continue;
      if (OpenClassKey(ClassPath(*clsid) + "\\Implemented Categories\\" + category.ToString())) found.push_back(*clsid);
    }
  }
  return found;
}

std::optional<LocalServerEntry> ClassRegistry::LocalServer(const CLSID& clsid) const {
  auto key = OpenClassKey(ClassPath(clsid) + "\\LocalServer");
  if (!key) return std::nullopt;
  auto path = AbsoluteOrNothing(key->ReadString("Path"), clsid);
  if (!path) return std::nullopt;
  LocalServerEntry entry;
  entry.path = *path;
  const std::string arguments = key->ReadString("Arguments").value_or("");
  std::size_t start = 0;
  while (start <= arguments.size()) {
    const std::size_t end = std::min(arguments.find('\n', start), arguments.size());
    if (end > start) entry.arguments.push_back(arguments.substr(start, end - start));
    start = end + 1;
  }
  return entry;
}

std::optional<std::string> ClassRegistry::InprocServerText(const CLSID& clsid) const {
  return ReadClassValue(ClassPath(clsid) + "\\InprocServer", "Path");
}

std::optional<std::filesystem::path> ClassRegistry::InprocServer(const CLSID& clsid) const {
  return AbsoluteOrNothing(InprocServerText(clsid), clsid);
}

bool ClassRegistry::IsRegistered(const CLSID& clsid) const { return OpenClassKey(ClassPath(clsid)).has_value(); }

HRESULT ClassRegistry::Register(const ClassRegistration& e, SettingsScope scope) {
  if (e.clsid == IID_NULL) return E_INVALIDARG;
  if ((e.localServer && !e.localServer->path.is_absolute()) || (e.inprocServer && !e.inprocServer->is_absolute())) {
    kv::base::TraceLine("class registry: refused to register " + e.clsid.ToString() + " with a relative server path");
    return E_INVALIDARG;
  }
  for (const std::string* id : {&e.progId, &e.versionIndependentProgId})
    if (id->find('\\') != std::string::npos) return E_INVALIDARG;
  const std::string clsidText = e.clsid.ToString();
  const std::string classPath = ClassPath(e.clsid);
  Writer w(scope);
  if (!e.progId.empty()) {
    w.Set(e.progId, "", e.description);
    w.Set(e.progId, "CLSID", clsidText);
  }
  if (!e.versionIndependentProgId.empty() && e.versionIndependentProgId != e.progId) {
    w.Set(e.versionIndependentProgId, "", e.description);
    w.Set(e.versionIndependentProgId, "CLSID", clsidText);
    if (!e.progId.empty()) w.Set(e.versionIndependentProgId, "CurVer", e.progId);
  }
  w.Set(classPath, "", e.description);
  if (!e.progId.empty()) w.Set(classPath, "ProgID", e.progId);
  if (!e.versionIndependentProgId.empty()) w.Set(classPath, "VersionIndependentProgID", e.versionIndependentProgId);
  if (e.appId) w.Set(classPath, "AppID", e.appId->ToString());
  if (e.typeLib) w.Set(classPath, "TypeLib", e.typeLib->ToString());
  if (!e.version.empty()) w.Set(classPath, "Version", e.version);
  if (e.localServer) {
    std::string arguments;
    for (const std::string& a : e.localServer->arguments) {
      if (!arguments.empty()) arguments += '\n';
      arguments += a;
    }
    w.Set(classPath + "\\LocalServer", "Path", e.localServer->path.string());
    w.Set(classPath + "\\LocalServer", "Arguments", arguments);
  }
  if (e.inprocServer) {
    w.Set(classPath + "\\InprocServer", "Path", e.inprocServer->string());
    w.Set(classPath + "\\InprocServer", "ThreadingModel", "Apartment");
  }
  for (const CATID& category : e.categories) w.Touch(classPath + "\\Implemented Categories\\" + category.ToString());
  if (e.appId) {
    const std::string appIdText = e.appId->ToString();
    w.Set("AppID\\" + appIdText, "",
          !e.appIdDescription.empty() ? e.appIdDescription : e.moduleName.empty() ? e.description : e.moduleName);
    if (!e.moduleName.empty() && e.moduleName.find('\\') == std::string::npos) {
      w.Set("AppID\\" + e.moduleName, "", e.moduleName);
      w.Set("AppID\\" + e.moduleName, "AppID", appIdText);
    }
  }
  if (!w.Ok()) {
    kv::base::TraceLine("class registry: could not write the entries of " + clsidText);
    return E_ACCESSDENIED;
  }
  return S_OK;
}

HRESULT ClassRegistry::Unregister(const ClassRegistration& e, SettingsScope scope) {
  auto classes = SettingsKey::Open(scope, "Classes", Access::ReadWrite);
  if (!classes) return S_OK;
  const std::string clsidText = e.clsid.ToString();
  classes->DeleteSubKeyTree(ClassPath(e.clsid));
  for (const std::string* id : {&e.progId, &e.versionIndependentProgId}) {
    if (id->empty() || id->find('\\') != std::string::npos) continue;
    auto key = classes->OpenSubKey(*id, Access::ReadOnly);
    if (key && Guid::Parse(key->ReadString("CLSID").value_or("")) == e.clsid) classes->DeleteSubKeyTree(*id);
  }
  if (e.appId) {
    const std::string appIdText = e.appId->ToString();
    bool inUse = false;
    if (auto all = classes->OpenSubKey("CLSID", Access::ReadOnly)) {
      const std::size_t count = std::min(all->SubKeyCount(), kMaxEnumeratedKeys);
      for (std::size_t i = 0; i < count && !inUse; ++i)
        if (auto name = all->SubKeyName(i))
          if (auto other = all->OpenSubKey(*name, Access::ReadOnly))
            inUse = Guid::Parse(other->ReadString("AppID").value_or("")) == e.appId;
    }
    if (!inUse) {
      classes->DeleteSubKeyTree("AppID\\" + appIdText);
      if (!e.moduleName.empty() && e.moduleName.find('\\') == std::string::npos) {
        auto module = classes->OpenSubKey("AppID\\" + e.moduleName, Access::ReadOnly);
        if (module && Guid::Parse(module->ReadString("AppID").value_or("")) == e.appId)
          classes->DeleteSubKeyTree("AppID\\" + e.moduleName);
      }
    }
  }
  // Containers emptied by this removal go too, so register + unregister leaves the hive as it was.
  for (const char* container : {"CLSID", "AppID"})
    if (auto key = classes->OpenSubKey(container, Access::ReadOnly); key && key->SubKeyCount() == 0 && key->ValueCount() == 0)
      classes->DeleteSubKeyTree(container);
  // Nothing may be left that names this class.
  return classes->OpenSubKey(ClassPath(e.clsid), Access::ReadOnly) ? E_ACCESSDENIED : S_OK;
}

HRESULT ClassRegistry::RegisterTypeLibrary(const Guid& libid, std::uint16_t major, std::uint16_t minor,
                                           std::string_view name, const std::filesystem::path& module,
                                           SettingsScope scope) {
  if (!module.is_absolute()) return E_INVALIDARG;
  Writer w(scope);
  const std::string path = "TypeLib\\" + libid.ToString() + "\\" + std::to_string(major) + "." + std::to_string(minor);
  w.Set(path, "", name);
  w.Set(path, "Module", module.string());
  return w.Ok() ? S_OK : E_ACCESSDENIED;
}

HRESULT ClassRegistry::UnregisterTypeLibrary(const Guid& libid, std::uint16_t major, std::uint16_t minor,
                                             SettingsScope scope) {
  auto classes = SettingsKey::Open(scope, "Classes", Access::ReadWrite);
  if (!classes) return S_OK;
  const std::string library = "TypeLib\\" + libid.ToString();
  classes->DeleteSubKeyTree(library + "\\" + std::to_string(major) + "." + std::to_string(minor));
  for (const std::string& path : {library, std::string("TypeLib")})
    if (auto key = classes->OpenSubKey(path, Access::ReadOnly); key && key->SubKeyCount() == 0 && key->ValueCount() == 0)
      classes->DeleteSubKeyTree(path);
  return S_OK;
}

}  // namespace kv::com
