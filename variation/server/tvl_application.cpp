#include "variation/server/tvl_application.h"

#include <cstdio>
#include <string>

#include "platform/base/services/trace.h"
#include "platform/com/core/module.h"
#include "platform/com/registry/activation.h"
#include "platform/com/registry/class_registry.h"
#include "platform/com/remote/remote.h"
#include "variation/idl/tvl.h"
#include "variation/server/simple_interface.h"
#include "variation/study/connection.h"

namespace tvl {

using kv::com::HRESULT;

TvlApplication& TvlApplication::Instance() {
  static TvlApplication app;
  return app;
}

bool TvlApplication::OpenDocument(const std::string& path) {
  if (openInWindow) return openInWindow(path);
  std::string error;
  std::unique_ptr<CTVLDoc> doc = OpenStudyFile(path, error);
  if (!doc) {
    ReportMessage(error);
    return false;
  }
  analysisType = doc->GetStudyKind();
  documents.push_back(std::move(doc));
  return true;
}

CTVLDoc& TvlApplication::NewDocument(int kind) {
  documents.push_back(NewStudyDocument(kind));
  analysisType = kind;
  documents.back()->OnNewDocument();
  return *documents.back();
}

void TvlApplication::CloseAll() {
  for (auto& d : documents) d->OnCloseDocument();
  documents.clear();
}

namespace {

kv::com::ClassRegistration SimpleInterfaceRegistration(const std::filesystem::path& program) {
  kv::com::ClassRegistration registration;
  registration.clsid = TVL::CLSID_SimpleInterface;
  registration.description = "TVLSimpleInterface Class";
  registration.progId = "TVL.SimpleInterface.1";
  registration.versionIndependentProgId = "TVL.SimpleInterface";
  registration.typeLib = TVL::TVLTypeLibrary().libid;
  registration.version = "2.1";
  registration.localServer = kv::com::LocalServerEntry{program, {"-Automation"}};
  registration.categories = {kv::com::CATID_Programmable};
  // The program's application identifier: AppID\{id} titled "TVL" and AppID\<program file>.
  registration.appId = kv::com::Guid::Parse("E8ECCE99-67F1-41CC-9CFD-1A9AF84C7000").value();
  registration.moduleName = program.filename().string();
  registration.appIdDescription = "TVL";
  return registration;
}

}  // namespace

HRESULT RegisterTvlClasses(const std::filesystem::path& program) {
  kv::com::ClassRegistry& registry = kv::com::ClassRegistry::Instance();
  const HRESULT hr = registry.Register(SimpleInterfaceRegistration(program), kv::base::SettingsScope::User);
  if (kv::com::Failed(hr)) return hr;
  const kv::com::TypeLibrary& library = TVL::TVLTypeLibrary();
  return registry.RegisterTypeLibrary(library.libid, library.major, library.minor, "TVL 2.1 Object Library", program,
                                      kv::base::SettingsScope::User);
}

HRESULT UnregisterTvlClasses(const std::filesystem::path& program) {
  kv::com::ClassRegistry& registry = kv::com::ClassRegistry::Instance();
  const HRESULT hr = registry.Unregister(SimpleInterfaceRegistration(program), kv::base::SettingsScope::User);
  if (kv::com::Failed(hr)) return hr;
  const kv::com::TypeLibrary& library = TVL::TVLTypeLibrary();
  return registry.UnregisterTypeLibrary(library.libid, library.major, library.minor, kv::base::SettingsScope::User);
}

std::vector<kv::desktop::ShellFileType> TvlShellFileTypes() {
  return {{"TVL.Document", "Travelo Serial Analysis Settings", {".tvl"}, {}},
          {"TVL.ToleranceAnalysis", "Travelo Tolerance Analysis Settings", {".kta"}, {}},
          {"TVL.Optimization", "Travelo Optimization Settings", {".kva"}, {}}};
}

kv::desktop::ShellRegistration TvlShellRegistration(const std::filesystem::path& program,
                                                    const std::filesystem::path& dataFolder) {
  kv::desktop::ShellRegistration registration{dataFolder, program, {}};
  registration.name = "kelvane-travelo";
  registration.title = "Kelvane Travelo";
  registration.comment = "Serial, tolerance and optimisation studies of a Kelvane problem";
  return registration;
}

std::uint32_t PublishSimpleInterface() {
  kv::com::ComPtr<kv::com::IClassFactory> factory;
  kv::com::GetClassFactory<CTVLSimpleInterface>(kv::com::IClassFactory::iid, reinterpret_cast<void**>(factory.Put()));
  std::uint32_t cookie = 0;
  const HRESULT registered =
      kv::com::RegisterClassObject(TVL::CLSID_SimpleInterface, factory.Get(), kv::com::RegisterClass::MultipleUse, &cookie);
  if (kv::com::Failed(registered))
    kv::base::TraceLine("TVL: the simple interface is not served by this instance (" + std::to_string(registered) + ")");
  return kv::com::Failed(registered) ? 0 : cookie;
}

void WithdrawSimpleInterface(std::uint32_t cookie) {
  if (cookie != 0) kv::com::RevokeClassObject(cookie);
}

int ServeSimpleInterface(bool automation) {
  kv::com::ComPtr<kv::com::IClassFactory> factory;
  kv::com::GetClassFactory<CTVLSimpleInterface>(kv::com::IClassFactory::iid, reinterpret_cast<void**>(factory.Put()));
  std::uint32_t cookie = 0;
  const HRESULT registered =
      kv::com::RegisterClassObject(TVL::CLSID_SimpleInterface, factory.Get(), kv::com::RegisterClass::MultipleUse, &cookie);
  if (kv::com::Failed(registered)) {
    std::fprintf(stderr, "TVL: the simple interface cannot be served (0x%08X)\n", static_cast<unsigned>(registered));
    return 4;
  }
  bool quit = !automation;
  if (automation)
    kv::com::Module::OnLastUnlock([&quit] {
      quit = true;
      kv::com::WakeApartment();
    });
  kv::com::ConsoleApartmentHost host;
  while (!quit) host.RunUntil([&quit] { return quit; });
  kv::com::Module::OnLastUnlock({});
  kv::com::RevokeClassObject(cookie);
  TvlApplication::Instance().CloseAll();
  ReleaseMainApp();
  return 0;
}

}  // namespace tvl
