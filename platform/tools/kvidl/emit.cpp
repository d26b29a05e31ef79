#include "platform/tools/kvidl/emit.h"

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace kvidl {
namespace {

std::string GuidExpr(const std::string& uuid) { return "::kv::com::Guid::Parse(\"" + uuid + "\").value()"; }

// The namespaces of imported interfaces, by name; set for the file being emitted.
const File* g_file = nullptr;

std::string Qualified(const std::string& ns, const std::string& name) {
  if (name == "IUnknown" || name == "IDispatch") return "::kv::com::" + name;
  std::string space = ns;
  if (g_file)
    for (const Interface& itf : g_file->interfaces)
      if (itf.imported && itf.name == name) space = itf.cppNamespace;
  return space.empty() ? "::" + name : "::" + space + "::" + name;
}

std::string ObjectType(const Param& p, const std::string& ns) { return Qualified(ns, p.objectName); }

std::string ValueType(const Param& p, const std::string& ns) {
  switch (p.type) {
    case Type::Short: return "std::int16_t";
    case Type::Long: return "std::int32_t";
    case Type::Hyper: return "std::int64_t";
    case Type::Float: return "float";
    case Type::Double: return "double";
    case Type::Bool: return "::kv::com::VariantBool";
    case Type::String: return "::kv::com::BString";
    case Type::Variant: return "::kv::com::Variant";
    case Type::Array: return "::kv::com::SafeArrayPtr";
    case Type::Object: return ObjectType(p, ns) + "*";
  }
  return "void";
}

std::string CppParamType(const Param& p, const std::string& ns) {
  if (p.direction == Direction::In) {
    switch (p.type) {
      case Type::String: return "const ::kv::com::BString&";
      case Type::Variant: return "const ::kv::com::Variant&";
      case Type::Array: return "const ::kv::com::SafeArray*";
      default: return ValueType(p, ns);
    }
  }
  if (!p.sizeIs.empty()) return "::kv::com::Variant*";
  return ValueType(p, ns) + "*";
}

std::string CppName(const Member& m) {
  switch (m.kind) {
    case Kind::Method: return m.name;
    case Kind::Get: return "get_" + m.name;
    case Kind::Put: return "put_" + m.name;
    case Kind::PutRef: return "putref_" + m.name;
  }
  return m.name;
}

const char* ReadAccessor(Type t) {
  switch (t) {
    case Type::Short: return "I2()";
    case Type::Long: return "I4()";
    case Type::Hyper: return "I8()";
    case Type::Float: return "R4()";
    case Type::Double: return "R8()";
    case Type::Bool: return "Bool()";
    case Type::String: return "String()";
    default: return "";
  }
}

std::string ToVariant(const Param& p, const std::string& local) {
  switch (p.type) {
    case Type::Short: return "::kv::com::Variant::FromI2(" + local + ")";
    case Type::Long: return "::kv::com::Variant::FromI4(" + local + ")";
    case Type::Hyper: return "::kv::com::Variant::FromI8(" + local + ")";
    case Type::Float: return "::kv::com::Variant::FromR4(" + local + ")";
    case Type::Double: return "::kv::com::Variant::FromR8(" + local + ")";
    case Type::Bool: return "::kv::com::Variant::FromVariantBool(" + local + ")";
    case Type::String: return "::kv::com::Variant::FromString(std::move(" + local + "))";
    case Type::Variant: return "std::move(" + local + ")";
    case Type::Array: return "::kv::com::Variant::FromArray(std::move(" + local + "))";
    case Type::Object: return "::kv::com::detail::ObjectToVariant(" + local + ")";
  }
  return "{}";
}

const char* ParamTypeName(Type t) {
  switch (t) {
    case Type::Short: return "Short";
    case Type::Long: return "Long";
    case Type::Hyper: return "Hyper";
    case Type::Float: return "Float";
    case Type::Double: return "Double";
    case Type::Bool: return "Bool";
    case Type::String: return "String";
    case Type::Variant: return "Variant";
    case Type::Array: return "Array";
    case Type::Object: return "Object";
  }
  return "Variant";
}

const char* ElementTag(const Param& p) {
  switch (p.element) {
    case Type::Short: return "VT_I2";
    case Type::Long: return "VT_I4";
    case Type::Hyper: return "VT_I8";
    case Type::Float: return "VT_R4";
    case Type::Double: return "VT_R8";
    case Type::Bool: return "VT_BOOL";
    case Type::String: return "VT_BSTR";
    case Type::Variant: return "VT_VARIANT";
    case Type::Array: return "VT_EMPTY";
    case Type::Object: return p.objectName == "IDispatch" ? "VT_DISPATCH" : "VT_UNKNOWN";
  }
  return "VT_EMPTY";
}

const char* DirectionName(Direction d) {
  switch (d) {
    case Direction::In: return "In";
    case Direction::Out: return "Out";
    case Direction::InOut: return "InOut";
    case Direction::Retval: return "Retval";
  }
  return "In";
}

const char* KindName(Kind k) {
  switch (k) {
    case Kind::Method: return "Method";
    case Kind::Get: return "Get";
    case Kind::Put: return "Put";
    case Kind::PutRef: return "PutRef";
  }
  return "Method";
}

std::string Escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

std::string DefaultExpr(const Param& p) {
  const std::string& lit = *p.defaultLiteral;
  if (lit.front() == '"') return "::kv::com::Variant::FromUtf8(\"" + Escape(lit.substr(1, lit.size() - 2)) + "\")";
  if (lit == "true" || lit == "false") return "::kv::com::Variant::FromBool(" + lit + ")";
  const bool real = lit.find_first_of(".eE") != std::string::npos;
  if (real) return "::kv::com::Variant::FromR8(" + lit + ")";
  // An integer is a long where it fits, as the platform's compiler types it; read in decimal
  // so that leading zeros do not make it octal.
  const long long value = std::stoll(lit, nullptr, 10);
  if (value >= INT32_MIN && value <= INT32_MAX)
    return "::kv::com::Variant::FromI4(" + std::to_string(value) + ")";
  if (value == INT64_MIN) return "::kv::com::Variant::FromI8(-9223372036854775807LL - 1)";
  return "::kv::com::Variant::FromI8(" + std::to_string(value) + "LL)";
}

}  // namespace

std::string EmitHeader(const File& file, const std::string& ns) {
  g_file = &file;
  std::ostringstream o;
  o << "// Generated by kvidl from " << file.path << "; do not edit.\n#pragma once\n\n"
    << "#include <cstdint>\n\n#include \"platform/com/core/object.h\"\n#include \"platform/com/core/type_info.h\"\n"
    << "#include \"platform/com/values/safe_array.h\"\n";
  for (const std::string& h : file.importHeaders) o << "#include \"" << h << "\"\n";
  o << "\n";
  if (!ns.empty()) o << "namespace " << ns << " {\n\n";
  for (const Interface& itf : file.interfaces)
    if (!itf.imported) o << "struct " << itf.name << ";\n";
  o << "\n";
  for (const Interface& itf : file.interfaces) {
    if (itf.imported) continue;
    const std::string base = Qualified(ns, itf.base);
    o << "struct " << itf.name << " : " << base << " {\n"
      << "  static constexpr ::kv::com::IID iid = " << GuidExpr(itf.uuid) << ";\n"
      << "  using BaseInterface = " << base << ";\n"
      << "  static constexpr const char* kName = \"" << itf.name << "\";\n"
      << "  static const ::kv::com::InterfaceInfo& Info();\n";
    for (const Member& m : itf.members) {
      o << "  virtual ::kv::com::HRESULT " << CppName(m) << "(";
      for (std::size_t i = 0; i < m.params.size(); ++i)
        o << (i ? ", " : "") << CppParamType(m.params[i], ns) << " " << m.params[i].name;
      o << ") = 0;\n";
    }
    o << "\nprotected:\n  ~" << itf.name << "() = default;\n};\n\n";
  }
  if (file.library.present) {
    o << "inline constexpr ::kv::com::Guid LIBID_" << file.library.name << " = " << GuidExpr(file.library.uuid) << ";\n";
    o << "/// The library block: identifier, version, classes and interfaces.\n"
      << "const ::kv::com::TypeLibrary& " << file.library.name << "TypeLibrary();\n";
  }
  for (const Coclass& c : file.coclasses)
    o << "inline constexpr ::kv::com::CLSID CLSID_" << c.name << " = " << GuidExpr(c.uuid) << ";\n";
  if (!ns.empty()) o << "\n}  // namespace " << ns << "\n";
  return o.str();
}

std::string EmitSource(const File& file, const std::string& ns, const std::string& headerInclude) {
  g_file = &file;
  std::ostringstream o;
  o << "// Generated by kvidl from " << file.path << "; do not edit.\n#include \"" << headerInclude << "\"\n\n"
    << "#include <utility>\n\nnamespace {\n\n";
  for (const Interface& itf : file.interfaces) {
    if (itf.imported) continue;
    for (const Member& m : itf.members) {
      o << "::kv::com::HRESULT Invoke_" << itf.name << "_" << m.slot
        << "([[maybe_unused]] void* itf, [[maybe_unused]] ::kv::com::Variant* args, [[maybe_unused]] ::kv::com::Variant* result) {\n";
      bool sized = false;
      for (const Param& p : m.params) sized = sized || !p.sizeIs.empty();
      if (sized) {
        o << "  return ::kv::com::E_NOTIMPL;  // counted arrays are not dispatched\n}\n\n";
        continue;
      }
      o << "  auto* self = static_cast<" << Qualified(ns, itf.name) << "*>(itf);\n";
      std::string call;
      for (std::size_t i = 0; i < m.params.size(); ++i) {
        const Param& p = m.params[i];
        const std::string arg = "args[" + std::to_string(i) + "]";
        const std::string local = "v" + std::to_string(i);
        if (!call.empty()) call += ", ";
        if (p.direction == Direction::In) {
          if (p.type == Type::Variant) call += arg;
          else if (p.type == Type::Array) call += arg + ".Array()";
          else if (p.type == Type::Object) call += "::kv::com::detail::ObjectFromVariant<" + ObjectType(p, ns) + ">(" + arg + ")";
          else call += arg + "." + ReadAccessor(p.type);
          continue;
        }
        o << "  " << ValueType(p, ns) << " " << local;
        if (p.direction == Direction::InOut) {
          if (p.type == Type::Variant) o << " = " << arg;
          else o << " = " << arg << "." << ReadAccessor(p.type);
        } else {
          o << (p.type == Type::Object ? " = nullptr" : "{}");
        }
        o << ";\n";
        call += "&" + local;
      }
      o << "  const ::kv::com::HRESULT hr = self->" << CppName(m) << "(" << call << ");\n";
      for (std::size_t i = 0; i < m.params.size(); ++i) {
        const Param& p = m.params[i];
        const std::string local = "v" + std::to_string(i);
        if (p.direction == Direction::Out || p.direction == Direction::InOut)
          o << "  args[" << i << "] = " << ToVariant(p, local) << ";\n";
        else if (p.direction == Direction::Retval)
          o << "  {\n    ::kv::com::Variant r = " << ToVariant(p, local) << ";\n    if (result) *result = std::move(r);\n  }\n";
      }
      o << "  return hr;\n}\n\n";
    }
  }
  o << "}  // namespace\n\n";
  for (const Interface& itf : file.interfaces) {
    if (itf.imported) continue;
    const std::string q = Qualified(ns, itf.name);
    const bool userBase = itf.base != "IUnknown" && itf.base != "IDispatch";
    bool dual = itf.base == "IDispatch";
    std::size_t depth = 0;
    for (const Interface* level = &itf; !dual && level && depth++ <= file.interfaces.size();) {
      const Interface* next = nullptr;
      for (const Interface& other : file.interfaces)
        if (other.name == level->base) next = &other;
      if (next && next->base == "IDispatch") dual = true;
      level = next;
    }
    o << "const ::kv::com::InterfaceInfo& " << q << "::Info() {\n"
      << "  static const ::kv::com::InterfaceInfo info = [] {\n"
      << "    using namespace ::kv::com;\n"
      << "    InterfaceInfo i;\n"
      << "    i.name = \"" << itf.name << "\";\n"
      << "    i.iid = " << q << "::iid;\n";
    if (userBase)
      o << "    i.base = &" << Qualified(ns, itf.base) << "::Info();\n"
        << "    i.toBase = [](void* p) -> void* { return static_cast<" << Qualified(ns, itf.base)
        << "*>(static_cast<" << q << "*>(p)); };\n";
    o << "    i.dual = " << (dual ? "true" : "false") << ";\n"
      << "    i.errorInfo = " << (itf.errorInfo ? "true" : "false") << ";\n"
      << "    i.firstSlot = " << itf.firstSlot << ";\n"
      << "    i.lastSlot = " << itf.lastSlot << ";\n";
    for (const auto& [a, b] : itf.reserved) o << "    i.reserved.emplace_back(" << a << ", " << b << ");\n";
    for (const Member& m : itf.members) {
      o << "    {\n      MemberInfo m;\n"
        << "      m.name = \"" << m.name << "\";\n"
        << "      m.kind = MemberKind::" << KindName(m.kind) << ";\n"
        << "      m.slot = " << m.slot << ";\n"
        << "      m.dispid = " << m.dispid.value_or(m.slot) << ";\n";
      if (m.isDefault) o << "      m.isDefault = true;\n";
      if (m.isNewEnum) o << "      m.isNewEnum = true;\n";
      o << "      m.invoke = &Invoke_" << itf.name << "_" << m.slot << ";\n";
      for (std::size_t pi = 0; pi < m.params.size(); ++pi) {
        const Param& p = m.params[pi];
        o << "      {\n        ParamInfo p;\n"
          << "        p.name = \"" << p.name << "\";\n"
          << "        p.type = ParamType::" << ParamTypeName(p.type) << ";\n"
          << "        p.direction = ParamDirection::" << DirectionName(p.direction) << ";\n";
        if (p.type == Type::Array) o << "        p.arrayElement = " << ElementTag(p) << ";\n";
        if (p.type == Type::Object) o << "        p.objectIid = " << ObjectType(p, ns) << "::iid;\n";
        if (p.optional) o << "        p.optional = true;\n";
        if (p.defaultLiteral) o << "        p.hasDefault = true;\n        p.defaultValue = " << DefaultExpr(p) << ";\n";
        if (!p.sizeIs.empty())
          for (std::size_t k = 0; k < m.params.size(); ++k)
            if (m.params[k].name == p.sizeIs) o << "        p.sizeIs = " << k << ";\n";
        o << "        m.params.push_back(std::move(p));\n      }\n";
      }
      o << "      i.members.push_back(std::move(m));\n    }\n";
    }
    o << "    return i;\n  }();\n  return info;\n}\n\n";
  }
  o << "namespace {\n[[maybe_unused]] const bool g_registered = [] {\n";
  for (const Interface& itf : file.interfaces)
    if (!itf.imported) o << "  ::kv::com::RegisterInterface(" << Qualified(ns, itf.name) << "::Info());\n";
  o << "  return true;\n}();\n}  // namespace\n";
  if (file.library.present) {
    o << "\nconst ::kv::com::TypeLibrary& " << Qualified(ns, file.library.name) << "TypeLibrary() {\n"
      << "  static const ::kv::com::TypeLibrary library = [] {\n"
      << "    ::kv::com::TypeLibrary l;\n"
      << "    l.name = \"" << file.library.name << "\";\n"
      << "    l.libid = " << GuidExpr(file.library.uuid) << ";\n"
      << "    l.major = " << file.library.major << ";\n    l.minor = " << file.library.minor << ";\n";
    for (const Coclass& c : file.coclasses) {
      o << "    l.coclasses.push_back({\"" << c.name << "\", " << GuidExpr(c.uuid) << ", \"" << Escape(c.progId)
        << "\", \"" << Escape(c.description) << "\", " << (c.programmable ? "true" : "false") << ", ";
      if (!c.defaultInterface.empty())
        o << Qualified(ns, c.defaultInterface) << "::iid";
      else
        o << "::kv::com::IID_NULL";
      o << "});\n";
    }
    for (const Interface& itf : file.interfaces)
      if (!itf.imported) o << "    l.interfaces.push_back(&" << Qualified(ns, itf.name) << "::Info());\n";
    o << "    return l;\n  }();\n  return library;\n}\n";
  }
  return o.str();
}

namespace {

// The interfaces from itf up its chain of declared bases (itf first).
std::vector<const Interface*> Chain(const File& file, const Interface& itf) {
  std::vector<const Interface*> chain{&itf};
  for (std::size_t guard = 0; guard <= file.interfaces.size(); ++guard) {
    const Interface* next = nullptr;
    for (const Interface& other : file.interfaces)
      if (other.name == chain.back()->base) next = &other;
    if (!next) break;
    chain.push_back(next);
  }
  return chain;
}

std::string InToVariant(const Param& p, const std::string& value) {
  switch (p.type) {
    case Type::Short: return "::kv::com::Variant::FromI2(" + value + ")";
    case Type::Long: return "::kv::com::Variant::FromI4(" + value + ")";
    case Type::Hyper: return "::kv::com::Variant::FromI8(" + value + ")";
    case Type::Float: return "::kv::com::Variant::FromR4(" + value + ")";
    case Type::Double: return "::kv::com::Variant::FromR8(" + value + ")";
    case Type::Bool: return "::kv::com::Variant::FromVariantBool(" + value + ")";
    case Type::String: return "::kv::com::Variant::FromString(" + value + ")";
    case Type::Variant: return value;
    case Type::Array: return "::kv::com::remote::ArrayArgument(" + value + ")";
    case Type::Object: return "::kv::com::Variant::FromUnknown(" + value + ")";
  }
  return "{}";
}

std::string FromVariant(const Param& p, const std::string& v, const std::string& ns) {
  switch (p.type) {
    case Type::Short: return v + ".I2()";
    case Type::Long: return v + ".I4()";
    case Type::Hyper: return v + ".I8()";
    case Type::Float: return v + ".R4()";
    case Type::Double: return v + ".R8()";
    case Type::Bool: return v + ".Bool()";
    case Type::String: return v + ".String()";
    case Type::Variant: return "std::move(" + v + ")";
    case Type::Array: return "::kv::com::remote::ArrayResult(" + v + ")";
    case Type::Object: return "::kv::com::remote::ObjectResult<" + ObjectType(p, ns) + ">(" + v + ")";
  }
  return "{}";
}

}  // namespace

std::string EmitProxy(const File& file, const std::string& ns, const std::string& headerInclude) {
  g_file = &file;
  std::ostringstream o;
  o << "// Generated by kvidl from " << file.path << "; do not edit.\n#include \"" << headerInclude << "\"\n\n"
    << "#include <utility>\n\n#include \"platform/com/remote/proxy.h\"\n\nnamespace {\n\n";
  for (const Interface& itf : file.interfaces) {
    if (itf.imported) continue;
    const std::string q = Qualified(ns, itf.name);
    const std::vector<const Interface*> chain = Chain(file, itf);
    const bool dual = chain.back()->base == "IDispatch";
    const std::string cls = "Proxy_" + itf.name;
    o << "class " << cls << " final : public " << q << ", public ::kv::com::remote::ProxyFacet {\n"
      << "public:\n"
      << "  explicit " << cls << "(::kv::com::remote::ProxyCore* core) : ProxyFacet(core, " << q << "::Info()) {}\n"
      << "  ::kv::com::IUnknown* AsUnknown() override { return static_cast<" << q << "*>(this); }\n"
      << "  ::kv::com::IDispatch* AsDispatch() override { return "
      << (dual ? "static_cast<" + q + "*>(this)" : std::string("nullptr")) << "; }\n"
      << "  ::kv::com::HRESULT QueryInterface(const ::kv::com::IID& iid, void** out) override { return FacetQueryInterface(iid, out); }\n"
      << "  std::uint32_t AddRef() override { return FacetAddRef(); }\n"
      << "  std::uint32_t Release() override { return FacetRelease(); }\n";
    if (dual) {
      o << "  ::kv::com::HRESULT GetTypeInfoCount(std::uint32_t* count) override {\n"
        << "    if (!count) return ::kv::com::E_POINTER;\n    *count = 1;\n    return ::kv::com::S_OK;\n  }\n"
        << "  ::kv::com::HRESULT GetTypeInfo(std::uint32_t index, ::kv::com::LocaleId, ::kv::com::ITypeInfo** out) override {\n"
        << "    if (!out) return ::kv::com::E_POINTER;\n    *out = nullptr;\n"
        << "    if (index != 0) return ::kv::com::DISP_E_BADINDEX;\n"
        << "    *out = ::kv::com::TypeInfoOf(" << q << "::Info());\n    (*out)->AddRef();\n    return ::kv::com::S_OK;\n  }\n"
        << "  ::kv::com::HRESULT GetIDsOfNames(const ::kv::com::IID&, const ::kv::com::BString* names, std::uint32_t count,\n"
        << "                                   ::kv::com::LocaleId, ::kv::com::DISPID* ids) override {\n"
        << "    return ::kv::com::DispatchGetIDsOfNames(" << q << "::Info(), names, count, ids);\n  }\n"
        << "  ::kv::com::HRESULT Invoke(::kv::com::DISPID member, const ::kv::com::IID&, ::kv::com::LocaleId, std::uint16_t flags,\n"
        << "                            ::kv::com::DispParams* params, ::kv::com::Variant* result, ::kv::com::ExcepInfo* exception,\n"
        << "                            std::uint32_t* argumentError) override {\n"
        << "    return ::kv::com::DispatchInvoke(" << q << "::Info(), static_cast<" << q
        << "*>(this), member, flags, params, result, exception, argumentError);\n  }\n";
    }
    for (const Interface* level : chain) {
      const std::string levelNs = level->imported ? level->cppNamespace : ns;
      for (const Member& m : level->members) {
        o << "  ::kv::com::HRESULT " << CppName(m) << "(";
        for (std::size_t i = 0; i < m.params.size(); ++i)
          o << (i ? ", " : "") << CppParamType(m.params[i], levelNs) << " " << m.params[i].name;
        o << ") override {\n";
        bool sized = false;
        for (const Param& p : m.params) sized = sized || !p.sizeIs.empty();
        if (sized) {
          for (const Param& p : m.params) o << "    (void)" << p.name << ";\n";
          o << "    return ::kv::com::E_NOTIMPL;  // counted arrays do not cross processes\n  }\n";
          continue;
        }
        for (const Param& p : m.params) {
          if (p.direction == Direction::In) continue;
          o << "    if (!" << p.name << ") return ::kv::com::E_POINTER;\n";
        }
        o << "    ::kv::com::Variant kv_args[" << std::max<std::size_t>(1, m.params.size()) << "];\n";
        for (std::size_t i = 0; i < m.params.size(); ++i) {
          const Param& p = m.params[i];
          if (p.direction == Direction::In)
            o << "    kv_args[" << i << "] = " << InToVariant(p, p.name) << ";\n";
          else if (p.direction == Direction::InOut)
            o << "    kv_args[" << i << "] = " << InToVariant(p, "*" + p.name) << ";\n";
        }
        for (const Param& p : m.params) {
          if (p.direction != Direction::Out && p.direction != Direction::Retval) continue;
          o << "    *" << p.name << " = {};\n";
        }
        o << "    ::kv::com::Variant kv_result;\n"
          << "    const ::kv::com::HRESULT kv_hr = RemoteCall(" << m.slot << ", kv_args, &kv_result);\n"
          << "    if (::kv::com::Failed(kv_hr)) return kv_hr;\n";
        for (std::size_t i = 0; i < m.params.size(); ++i) {
          const Param& p = m.params[i];
          if (p.direction == Direction::Out || p.direction == Direction::InOut)
            o << "    *" << p.name << " = " << FromVariant(p, "kv_args[" + std::to_string(i) + "]", levelNs) << ";\n";
          else if (p.direction == Direction::Retval)
            o << "    *" << p.name << " = " << FromVariant(p, "kv_result", levelNs) << ";\n";
        }
        o << "    return kv_hr;\n  }\n";
      }
    }
    o << "};\n\n";
  }
  o << "[[maybe_unused]] const bool g_proxies = [] {\n";
  for (const Interface& itf : file.interfaces) {
    if (itf.imported) continue;
    o << "  ::kv::com::remote::RegisterProxyFactory(" << Qualified(ns, itf.name) << "::iid, [](::kv::com::remote::ProxyCore* core) -> ::kv::com::remote::ProxyFacet* { return new Proxy_" << itf.name << "(core); });\n";
  }
  o << "  return true;\n}();\n\n}  // namespace\n";
  return o.str();
}

}  // namespace kvidl
