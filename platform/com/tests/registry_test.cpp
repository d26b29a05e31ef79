/*
 * Tests class registration, activation, plug-in loading and the table of running objects against
 * real settings files. The Registry fixture redirects the settings folders through environment
 * variables, so entries land in a temporary tree that is removed afterwards. Activation is then
 * followed from a ProgID to a CLSID, and on to a class object of this process or a plug-in's
 * library. Class objects and running objects are kept in process-wide tables that the fixture does
 * not reset, so those tests revoke their own cookies.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "platform/base/res/resource_module.h"
#include "platform/base/services/trace.h"
#include "platform/base/settings/settings_store.h"
#include "platform/com/core/com_ptr.h"
#include "platform/com/registry/activation.h"
#include "platform/com/registry/class_registry.h"
#include "platform/com/registry/plugin.h"
#include "platform/com/registry/running_objects.h"
#include "platform/com/tests/test_objects.h"

namespace kv::comtest {
namespace {

namespace fs = std::filesystem;
using com::ClassRegistration;
using com::ClassRegistry;
using com::ComPtr;
using kv::base::SettingsScope;

// Parsed while compiling: a malformed string has no value, so it stops the build instead of
// failing a test.
constexpr com::CLSID kAppClsid = com::Guid::Parse("3D0B5E72-9A14-4C68-B7F2-1E6A8C4D2B90").value();
constexpr com::Guid kAppId = com::Guid::Parse("6F2A9C31-4D8E-4B17-95C0-7E3B1A5D8F62").value();
// Must equal CLSID_PluginThing in the test plug-in, since the tests look for the plug-in's
// registration under this id.
constexpr com::CLSID kPluginClsid = com::Guid::Parse("8B3F6D21-7E4A-4C95-A0D8-2F1C9E6B5A74").value();

// Points both settings scopes at fresh folders for the test's lifetime.
class Registry : public ::testing::Test {
protected:
  void SetUp() override {
    // The process id and the test name keep parallel runs and neighbouring tests out of each
    // other's files.
    root_ = fs::temp_directory_path() / ("kv_com_registry_" + std::to_string(getpid()) + "_" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an interrupted run with the same process id may have left behind.
    fs::remove_all(root_);
    fs::create_directories(root_ / "home");
    fs::create_directories(root_ / "etc");
    Save("XDG_CONFIG_HOME", (root_ / "home").string());
    Save("XDG_CONFIG_DIRS", (root_ / "etc").string());
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
    fs::remove_all(root_);
  }
  // Remembers the present value before replacing it, so that TearDown can restore it. The old text
  // is copied into a string first, because setenv may invalidate the pointer that getenv returned.
  void Save(const std::string& name, const std::string& value) {
    const char* old = std::getenv(name.c_str());
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    setenv(name.c_str(), value.c_str(), 1);
  }
  // Returns the raw settings file of one scope. A file that does not exist yet reads as empty
  // text.
  static std::string Text(SettingsScope scope) {
    std::ifstream in(kv::base::SettingsFilePath(scope));
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
  }
  // A complete entry for an out-of-process server. Tests change single fields of their own copy,
  // so each case differs from this one only where it matters.
  static ClassRegistration Application() {
    ClassRegistration r;
    r.clsid = kAppClsid;
    r.description = "Kelvane application";
    r.progId = "Kelvane.Application.6";
    r.versionIndependentProgId = "Kelvane.Application";
    r.appId = kAppId;
    r.moduleName = "KelvaneFennic";
    r.version = "6.6";
    r.localServer = com::LocalServerEntry{"/opt/kelvane/bin/KelvaneFennic", {"-Automation"}};
    r.categories.push_back(com::CATID_Programmable);
    return r;
  }

  fs::path root_;
  // An entry without a value records that the variable was not set, so it is unset again and not
  // left as an empty string.
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(Registry, RegisteringWritesExactlyTheClassKeys) {
  ASSERT_EQ(ClassRegistry::Instance().Register(Application(), SettingsScope::User), com::S_OK);
  std::string text = Text(SettingsScope::User);
  // Finds the first line that starts with a bracket; the + 1 steps over the line break. If there
  // is none, npos + 1 wraps to 0, the whole text is kept and the comparison below shows it.
  text = text.substr(text.find("\n[") + 1);  // past the header lines
  // Comparing the complete text checks the order of the keys and the absence of extra ones. Both
  // ProgIDs carry the CLSID, the one without a version adds CurVer, and the AppID is stored twice:
  // under its id and under the module name.
  EXPECT_EQ(text,
            "[Classes\\Kelvane.Application.6]\n"
            "@=\"Kelvane application\"\n"
            "\"CLSID\"=\"{3D0B5E72-9A14-4C68-B7F2-1E6A8C4D2B90}\"\n"
            "[Classes\\Kelvane.Application]\n"
            "@=\"Kelvane application\"\n"
            "\"CLSID\"=\"{3D0B5E72-9A14-4C68-B7F2-1E6A8C4D2B90}\"\n"
            "\"CurVer\"=\"Kelvane.Application.6\"\n"
            "[Classes\\CLSID\\{3D0B5E72-9A14-4C68-B7F2-1E6A8C4D2B90}]\n"
            "@=\"Kelvane application\"\n"
            "\"ProgID\"=\"Kelvane.Application.6\"\n"
            "\"VersionIndependentProgID\"=\"Kelvane.Application\"\n"
            "\"AppID\"=\"{6F2A9C31-4D8E-4B17-95C0-7E3B1A5D8F62}\"\n"
            "\"Version\"=\"6.6\"\n"
            "[Classes\\CLSID\\{3D0B5E72-9A14-4C68-B7F2-1E6A8C4D2B90}\\LocalServer]\n"
            "\"Path\"=\"/opt/kelvane/bin/KelvaneFennic\"\n"
            "\"Arguments\"=\"-Automation\"\n"
            "[Classes\\CLSID\\{3D0B5E72-9A14-4C68-B7F2-1E6A8C4D2B90}\\Implemented Categories\\{40FC6ED5-2438-11CF-A3DB-080036F12502}]\n"
            "[Classes\\AppID\\{6F2A9C31-4D8E-4B17-95C0-7E3B1A5D8F62}]\n"
            "@=\"KelvaneFennic\"\n"
            "[Classes\\AppID\\KelvaneFennic]\n"
            "@=\"KelvaneFennic\"\n"
            "\"AppID\"=\"{6F2A9C31-4D8E-4B17-95C0-7E3B1A5D8F62}\"\n");

  const ClassRegistry& registry = ClassRegistry::Instance();
  com::CLSID clsid;
  EXPECT_EQ(registry.CLSIDFromProgID("Kelvane.Application.6", &clsid), com::S_OK);
  EXPECT_EQ(clsid, kAppClsid);
  // Upper and lower case make no difference in a ProgID.
  EXPECT_EQ(registry.CLSIDFromProgID("kelvane.application", &clsid), com::S_OK);
  EXPECT_EQ(clsid, kAppClsid);
  // Text in braces is parsed as an id and not looked up: this class is not registered here, yet
  // the call succeeds.
  EXPECT_EQ(registry.CLSIDFromProgID("{8B3F6D21-7E4A-4C95-A0D8-2F1C9E6B5A74}", &clsid), com::S_OK);
  EXPECT_EQ(clsid, kPluginClsid);
  EXPECT_EQ(registry.CLSIDFromProgID("{not a guid}", &clsid), com::CO_E_CLASSSTRING);
  EXPECT_EQ(registry.CLSIDFromProgID("No.Such.Class", &clsid), com::CO_E_CLASSSTRING);
  std::string progId;
  EXPECT_EQ(registry.ProgIDFromCLSID(kAppClsid, &progId), com::S_OK);
  EXPECT_EQ(progId, "Kelvane.Application.6");
  // The same id has no entry to take a ProgID from, so the reverse lookup fails.
  EXPECT_EQ(registry.ProgIDFromCLSID(kPluginClsid, &progId), com::REGDB_E_CLASSNOTREG);
  EXPECT_EQ(registry.ClassesInCategory(com::CATID_Programmable), std::vector<com::CLSID>{kAppClsid});
  const auto server = registry.LocalServer(kAppClsid);
  ASSERT_TRUE(server.has_value());
  EXPECT_EQ(server->path, "/opt/kelvane/bin/KelvaneFennic");
  EXPECT_EQ(server->arguments, std::vector<std::string>{"-Automation"});
}

TEST_F(Registry, TypeLibraryEntryNamesItsModule) {
  const com::TypeLibrary& library = ComTestTypeLibrary();
  // A relative module path is refused, as it would mean a different file in each working
  // directory.
  EXPECT_EQ(ClassRegistry::Instance().RegisterTypeLibrary(library.libid, library.major, library.minor, library.name,
                                                          "relative/libtest.so", SettingsScope::User),
            com::E_INVALIDARG);
  ASSERT_EQ(ClassRegistry::Instance().RegisterTypeLibrary(library.libid, library.major, library.minor, library.name,
                                                          "/opt/kelvane/lib/libtest.so", SettingsScope::User),
            com::S_OK);
  auto key = kv::base::SettingsKey::Open(SettingsScope::User,
                                         "Classes\\TypeLib\\" + library.libid.ToString() + "\\1.2", kv::base::Access::ReadOnly);
  // The entry is filed under the library's id followed by its version, here 1.2.
  ASSERT_TRUE(key.has_value());
  EXPECT_EQ(key->ReadString(""), "ComTest");
  EXPECT_EQ(key->ReadString("Module"), "/opt/kelvane/lib/libtest.so");
}

TEST_F(Registry, CurVerIsFollowedOnce) {
  ClassRegistration v2 = Application();
  v2.clsid = kPluginClsid;
  v2.progId = "Kelvane.Application.7";
  // Without this name Register writes no versionless key, which leaves the test free to build one
  // that holds only CurVer.
  v2.versionIndependentProgId.clear();
  v2.appId.reset();
  ASSERT_EQ(ClassRegistry::Instance().Register(v2, SettingsScope::User), com::S_OK);
  auto key = kv::base::SettingsKey::Create(SettingsScope::User, "Classes\\Kelvane.Application");
  ASSERT_TRUE(key);
  key->WriteString("CurVer", "Kelvane.Application.7");
  com::CLSID clsid;
  // The versionless key has no CLSID, so the lookup has to go from Kelvane.Application through
  // CurVer to Kelvane.Application.7 and take the CLSID there.
  EXPECT_EQ(ClassRegistry::Instance().CLSIDFromProgID("Kelvane.Application", &clsid), com::S_OK);
  EXPECT_EQ(clsid, kPluginClsid);
}

TEST_F(Registry, UnregisteringRemovesOnlyWhatRegisteringWrote) {
  // An unrelated key is written first, so the comparison also proves that unregistering leaves
  // other products' entries alone.
  auto other = kv::base::SettingsKey::Create(SettingsScope::User, "Classes\\Other.Product");
  ASSERT_TRUE(other);
  other->WriteString("CLSID", "{11111111-2222-3333-4444-555555555555}");
  const std::string before = Text(SettingsScope::User);
  ASSERT_EQ(ClassRegistry::Instance().Register(Application(), SettingsScope::User), com::S_OK);
  ASSERT_EQ(ClassRegistry::Instance().Unregister(Application(), SettingsScope::User), com::S_OK);
  const std::string after = Text(SettingsScope::User);
  EXPECT_EQ(after, before);
  EXPECT_NE(after.find("Other.Product"), std::string::npos);
  // These searches name the leftover if the comparison above fails: ProgIDs, module name or CLSID.
  EXPECT_EQ(after.find("Kelvane."), std::string::npos) << after;
  EXPECT_EQ(after.find("KelvaneFennic"), std::string::npos) << after;
  EXPECT_EQ(after.find("3D0B5E72"), std::string::npos) << after;
  com::CLSID clsid;
  EXPECT_EQ(ClassRegistry::Instance().CLSIDFromProgID("Kelvane.Application", &clsid), com::CO_E_CLASSSTRING);
}

TEST_F(Registry, UserEntryHidesMachineEntryAndUnsafeHivesAreIgnored) {
  ClassRegistration machine = Application();
  // The two scopes get different paths for one class, so the path returned tells which scope
  // answered.
  machine.localServer->path = "/usr/lib/kelvane/KelvaneFennic";
  ASSERT_EQ(ClassRegistry::Instance().Register(machine, SettingsScope::Machine), com::S_OK);
  EXPECT_EQ(ClassRegistry::Instance().LocalServer(kAppClsid)->path, "/usr/lib/kelvane/KelvaneFennic");
  ASSERT_EQ(ClassRegistry::Instance().Register(Application(), SettingsScope::User), com::S_OK);
  EXPECT_EQ(ClassRegistry::Instance().LocalServer(kAppClsid)->path, "/opt/kelvane/bin/KelvaneFennic");

  ::chmod(kv::base::SettingsFilePath(SettingsScope::User).c_str(), 0666);
  // The user file has just become writable by everyone. Its entry is ignored from now on, so the
  // machine path shows through again, and the capture must be open before the lookup to catch the
  // reason.
  kv::base::ScopedTraceCapture trace;
  EXPECT_EQ(ClassRegistry::Instance().LocalServer(kAppClsid)->path, "/usr/lib/kelvane/KelvaneFennic");
  EXPECT_TRUE(trace.Contains("writable by group or others"));
  ::chmod(kv::base::SettingsFilePath(SettingsScope::Machine).c_str(), 0666);
  // With both files writable by others the class counts as unregistered, although both entries are
  // still on disk.
  EXPECT_FALSE(ClassRegistry::Instance().LocalServer(kAppClsid).has_value());
  EXPECT_FALSE(ClassRegistry::Instance().IsRegistered(kAppClsid));
  void* out = nullptr;
  EXPECT_EQ(com::CreateInstance(kAppClsid, nullptr, com::CtxAll, com::IUnknown::iid, &out), com::REGDB_E_CLASSNOTREG);
}

TEST_F(Registry, RelativeServerPathsAreRefused) {
  ClassRegistration relative = Application();
  relative.localServer->path = "bin/KelvaneFennic";
  EXPECT_EQ(ClassRegistry::Instance().Register(relative, SettingsScope::User), com::E_INVALIDARG);
  relative = Application();
  // With the local server removed, the in-process path is the only thing left to refuse.
  relative.localServer.reset();
  relative.inprocServer = "libthing.so";
  EXPECT_EQ(ClassRegistry::Instance().Register(relative, SettingsScope::User), com::E_INVALIDARG);
  // A refused registration leaves no partial entry behind.
  EXPECT_FALSE(ClassRegistry::Instance().IsRegistered(kAppClsid));
}

TEST_F(Registry, ActivationAsksForAClassAndRefusesAggregation) {
  void* out = nullptr;
  // An unknown CLSID and an unknown ProgID fail differently: the first is a missing class, the
  // second a name that cannot be turned into a class at all.
  EXPECT_EQ(com::CreateInstance(kAppClsid, nullptr, com::CtxAll, com::IUnknown::iid, &out), com::REGDB_E_CLASSNOTREG);
  EXPECT_EQ(com::CreateInstance("No.Such", nullptr, com::CtxAll, com::IUnknown::iid, &out), com::CO_E_CLASSSTRING);
  ASSERT_EQ(ClassRegistry::Instance().Register(Application(), SettingsScope::User), com::S_OK);
  kv::base::ScopedTraceCapture trace;
  EXPECT_EQ(com::CreateInstance(kAppClsid, nullptr, com::CtxLocalServer, com::IUnknown::iid, &out),
            com::CO_E_SERVER_EXEC_FAILURE);  // no remote layer in this process

  // A class object registered by this process comes first.
  ComPtr<com::IClassFactory> factory;
  ASSERT_EQ(com::GetClassFactory<CoTestPoint>(com::IClassFactory::iid, reinterpret_cast<void**>(factory.Put())), com::S_OK);
  std::uint32_t cookie = 0, second = 0;
  ASSERT_EQ(com::RegisterClassObject(kAppClsid, factory.Get(), com::RegisterClass::MultipleUse, &cookie), com::S_OK);
  EXPECT_NE(cookie, 0u);
  // A class can have only one such registration at a time; the first one stays in force.
  EXPECT_EQ(com::RegisterClassObject(kAppClsid, factory.Get(), com::RegisterClass::MultipleUse, &second), com::CO_E_OBJISREG);
  ComPtr<ITestPoint> point;
  // The ProgID leads through the settings entry to kAppClsid. The class object of this process
  // then answers, so the local server, which failed above, is not needed.
  EXPECT_EQ(com::CreateInstance("Kelvane.Application", nullptr, com::CtxAll, ITestPoint::iid,
                                reinterpret_cast<void**>(point.Put())), com::S_OK);
  EXPECT_NE(com::ImplementationOf<CoTestPoint>(point.Get()), nullptr);
  EXPECT_EQ(com::CreateInstance(kAppClsid, point.Get(), com::CtxAll, com::IUnknown::iid, &out), com::CLASS_E_NOAGGREGATION);
  EXPECT_EQ(out, nullptr);
  // The registration belongs to the process and not to the fixture's folders, so leaving it would
  // let later tests create this class unexpectedly. A cookie works for one revocation.
  EXPECT_EQ(com::RevokeClassObject(cookie), com::S_OK);
  EXPECT_EQ(com::RevokeClassObject(cookie), com::E_INVALIDARG);
}

class Plugins : public Registry {
protected:
  // Writes the path straight into the settings, past the checks in Register, so that activation
  // itself has to deal with a bad one.
  void Entry(const std::string& path) {
    auto key = kv::base::SettingsKey::Create(SettingsScope::User, "Classes\\CLSID\\" + kPluginClsid.ToString() + "\\InprocServer");
    ASSERT_TRUE(key);
    ASSERT_TRUE(key->WriteString("Path", path));
  }
};

TEST_F(Plugins, RegisteredPluginIsCreatedByProgIdAndStaysInUseWhileItsObjectsLive) {
  ASSERT_EQ(com::RegisterPlugin(KV_TEST_PLUGIN), com::S_OK);
  // The stored path is compared with the normalized form, so dot segments in the build's path do
  // not matter.
  EXPECT_EQ(ClassRegistry::Instance().InprocServer(kPluginClsid), fs::path(KV_TEST_PLUGIN).lexically_normal());
  ComPtr<com::IDispatch> thing;
  ASSERT_EQ(com::CreateInstance("KvTest.Plugin", nullptr, com::CtxInprocServer, com::IDispatch::iid,
                                reinterpret_cast<void**>(thing.Put())), com::S_OK);
  // The live object keeps its plug-in in use.
  EXPECT_EQ(com::PluginCanUnloadNow(KV_TEST_PLUGIN), com::S_FALSE);

  // Late-bound calls reach the plug-in's own interfaces; its strings are found inside its methods.
  com::BString name = com::BString::FromUtf8("greeting");
  com::DISPID id = 0;
  ASSERT_EQ(thing->GetIDsOfNames(com::IID_NULL, &name, 1, 0, &id), com::S_OK);
  com::Variant greeting;
  com::DispParams none;
  ASSERT_EQ(thing->Invoke(id, com::IID_NULL, 0, com::DISPATCH_PROPERTYGET, &none, &greeting, nullptr, nullptr), com::S_OK);
  EXPECT_EQ(greeting.String().ToUtf8(), "Hello from the plug-in");
  kv::base::ScopedTraceCapture trace;
  // The same number is looked up here without the plug-in's ModuleScope in place.
  EXPECT_EQ(kv::base::LoadResString(61001), "");

  thing.Reset();
  EXPECT_EQ(com::PluginCanUnloadNow(KV_TEST_PLUGIN), com::S_OK);
  // With RTLD_NOLOAD dlopen never loads anything; it returns a handle only for a library that is
  // already in the process. Being free to unload therefore did not unload it.
  EXPECT_NE(dlopen(KV_TEST_PLUGIN, RTLD_NOW | RTLD_NOLOAD), nullptr);  // stays loaded

  // The second argument reverses the registration.
  ASSERT_EQ(com::RegisterPlugin(KV_TEST_PLUGIN, true), com::S_OK);
  EXPECT_FALSE(ClassRegistry::Instance().IsRegistered(kPluginClsid));
}

TEST(ModulePaths, NameThePluginAndTheProgram) {
  const fs::path program = com::CurrentExecutablePath();
  EXPECT_TRUE(program.is_absolute());
  EXPECT_EQ(program.filename(), "kv_com_tests");
  // The address lies in the runtime's shared library, so the result names that library and not the
  // test program.
  EXPECT_EQ(com::ModulePath(reinterpret_cast<const void*>(&com::CurrentExecutablePath)).filename(), "libkv_com.so");
}

TEST_F(Plugins, RegistrationToolWritesTheEntries) {
  // The tool is a child process and inherits the variables set by the fixture, so it writes to the
  // same temporary files that this process reads. The quotes keep a path with spaces in one piece.
  const std::string command = std::string("'") + KVREGSVR_PATH + "' '" + KV_TEST_PLUGIN + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  com::CLSID clsid;
  EXPECT_EQ(ClassRegistry::Instance().CLSIDFromProgID("KvTest.Plugin.1", &clsid), com::S_OK);
  EXPECT_EQ(clsid, kPluginClsid);
  // A failing exit code is wanted here, so the tool's message is discarded.
  EXPECT_NE(std::system((std::string("'") + KVREGSVR_PATH + "' relative/libthing.so 2>/dev/null").c_str()), 0);
  ASSERT_EQ(std::system((std::string("'") + KVREGSVR_PATH + "' -u '" + KV_TEST_PLUGIN + "'").c_str()), 0);
  EXPECT_FALSE(ClassRegistry::Instance().IsRegistered(kPluginClsid));
}

TEST_F(Plugins, BadPluginsAreRefused) {
  // A copy of the sound plug-in reached by a relative path.
  const fs::path copy = root_ / "copy.so";
  fs::copy_file(KV_TEST_PLUGIN, copy);
  const fs::path cwd = fs::current_path();
  // From this folder the relative names below do lead to a sound library. Their refusal must
  // therefore come from the path being relative and not from a missing file.
  fs::current_path(root_);
  // Each case pairs a path with words from the trace, because all of them fail with the same code
  // and only the trace tells the reasons apart.
  const struct {
    std::string path;
    const char* trace;
  } cases[] = {
      {"copy.so", "not absolute"},
      {"./copy.so", "not absolute"},
      {KV_TEST_PLUGIN_NOENTRY, "no DllGetClassObject"},
      {KV_TEST_PLUGIN_OTHERABI, "ABI version"},
      {(root_ / "missing.so").string(), "refused"},
  };
  for (const auto& c : cases) {
    // Overwrites the same value each time, so one entry is tested after the other.
    Entry(c.path);
    kv::base::ScopedTraceCapture trace;
    // Starts non-null to prove that a failed activation clears the result.
    void* out = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(com::CreateInstance(kPluginClsid, nullptr, com::CtxInprocServer, com::IUnknown::iid, &out),
              com::CO_E_SERVER_EXEC_FAILURE)
        << c.path;
    EXPECT_EQ(out, nullptr);
    EXPECT_TRUE(trace.Contains(c.trace)) << c.path;
  }
  // Must come before TearDown, which deletes the folder the process is standing in.
  fs::current_path(cwd);
  // A sound plug-in asked for a class it does not serve.
  void* factory = nullptr;
  // The library loads properly here, so the plug-in's own refusal is passed on instead of the
  // general failure code seen above.
  EXPECT_EQ(com::GetPluginClassObject(KV_TEST_PLUGIN, kAppClsid, com::IClassFactory::iid, &factory),
            com::CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(factory, nullptr);
}

TEST(RunningObjects, RegisterFindAndRevoke) {
  ComPtr<ITestPoint> point;
  ASSERT_EQ(CoTestPoint::CreateInstance(&point), com::S_OK);
  com::RunningObjectTable* rot = com::GetRunningObjectTable();
  ASSERT_NE(rot, nullptr);
  const com::ItemName name{'!', "Kelvane.Application:" + std::to_string(getpid())};
  EXPECT_EQ(name.DisplayName(), "!Kelvane.Application:" + std::to_string(getpid()));
  std::uint32_t cookie = 0, second = 0;
  // Holds no reference; it is used only to read the count while point keeps the object alive.
  CoTestPoint* impl = com::ImplementationOf<CoTestPoint>(point.Get());
  ASSERT_EQ(rot->Register(0, point.Get(), name, &cookie), com::S_OK);
  EXPECT_NE(cookie, 0u);
  EXPECT_EQ(impl->RefCount(), 1u) << "an entry without the keep-alive flag holds no reference";
  ComPtr<com::IUnknown> found;
  ASSERT_EQ(rot->GetObject(name, found.Put()), com::S_OK);
  EXPECT_EQ(found.Get(), point.As<com::IUnknown>().Get());
  EXPECT_EQ(rot->DisplayNames(), std::vector<std::string>{name.DisplayName()});
  // A lookup returns a reference. It has to go before the next count, which would otherwise be 3
  // and not 2.
  found.Reset();
  // A second entry under the same name is allowed: the code is a success that mentions the
  // duplicate, and the new entry has its own cookie.
  EXPECT_EQ(rot->Register(com::ROTFLAGS_REGISTRATIONKEEPSALIVE, point.Get(), name, &second),
            com::MK_S_MONIKERALREADYREGISTERED);
  EXPECT_NE(second, cookie);
  EXPECT_EQ(impl->RefCount(), 2u) << "a keep-alive entry holds one";
  // Removing this entry gives back its reference, while the first entry stays until its own cookie
  // is revoked.
  EXPECT_EQ(rot->Revoke(second), com::S_OK);
  EXPECT_EQ(impl->RefCount(), 1u);
  EXPECT_EQ(rot->Revoke(cookie), com::S_OK);
  EXPECT_EQ(rot->Revoke(cookie), com::E_INVALIDARG);
  // Both entries are gone, so the name is unknown again although the object still lives.
  EXPECT_EQ(rot->GetObject(name, found.Put()), com::MK_E_UNAVAILABLE);
  EXPECT_TRUE(rot->DisplayNames().empty());
}

TEST(RunningObjects, ActiveObjectsByClass) {
  ComPtr<com::IUnknown> out;
  EXPECT_EQ(com::GetActiveObject(kAppClsid, out.Put()), com::MK_E_UNAVAILABLE);
  ComPtr<ITestPoint> point;
  ASSERT_EQ(CoTestPoint::CreateInstance(&point), com::S_OK);
  CoTestPoint* impl = com::ImplementationOf<CoTestPoint>(point.Get());
  std::uint32_t weak = 0, strong = 0;
  ASSERT_EQ(com::RegisterActiveObject(point.Get(), kAppClsid, com::ActiveObjectFlags::Weak, &weak), com::S_OK);
  EXPECT_EQ(impl->RefCount(), 1u);  // a weak entry holds no reference
  ASSERT_EQ(com::GetActiveObject(kAppClsid, out.Put()), com::S_OK);
  EXPECT_EQ(out.Get(), point.As<com::IUnknown>().Get());
  // Drops the reference from the lookup, so that the later count of 2 is made up of point and the
  // strong entry alone.
  out.Reset();
  EXPECT_EQ(com::RevokeActiveObject(weak), com::S_OK);
  EXPECT_EQ(com::RevokeActiveObject(weak), com::E_INVALIDARG);
  ASSERT_EQ(com::RegisterActiveObject(point.Get(), kPluginClsid, com::ActiveObjectFlags::Strong, &strong), com::S_OK);
  EXPECT_EQ(impl->RefCount(), 2u);
  // The weak entry is already revoked, yet its number is not handed out again, so an old cookie
  // cannot hit the new entry.
  EXPECT_NE(strong, weak);
  EXPECT_EQ(com::RevokeActiveObject(strong), com::S_OK);
  EXPECT_EQ(impl->RefCount(), 1u);
}

}  // namespace
}  // namespace kv::comtest
