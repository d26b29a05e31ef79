/*
 * Keeps one connection record for the whole process, and the functions here read and change it
 * through State(). GetMainApp works on a local pointer and stores it as its last step, so an error
 * raised on the way leaves the record without a connection and the next call starts from the
 * beginning. SetKeepMainProgramDocuments has to come before the first GetMainApp, because the flag
 * is read while connecting.
 */
#include "variation/study/connection.h"

#include <cstdio>

#include "platform/com/registry/activation.h"
#include "platform/com/values/variant.h"
#include "variation/model/main_program.h"
#include "variation/model/tool_texts.h"
#include "variation/study/errors.h"

namespace tvl {

using namespace Autoplex;
using kv::com::ComPtr;

namespace {

struct Connection {
  ComPtr<IApplication> application;
  ProgramVersion version{4, 3, 0, 0};
  bool keepDocuments = false;
  bool dropperSet = false;
};

Connection& State() {
  static Connection connection;
  return connection;
}

void CloseAll(Documents* documents) {
  if (documents) Check(documents->CloseAll(), "CloseAll");
}

}  // namespace

ProgramVersion ParseVersionText(const std::string& text, ProgramVersion fallback) {
  int v[4] = {fallback[0], fallback[1], fallback[2], fallback[3]};
  // sscanf stops at the first part that does not match and leaves the remaining entries as they
  // were: "5.1" over {4, 3, 2, 1} gives 5.1.2.1.
  std::sscanf(text.c_str(), "%d.%d.%d.%d", &v[0], &v[1], &v[2], &v[3]);
  return {v[0], v[1], v[2], v[3]};
}

ComPtr<IApplication>& GetMainApp() {
  Connection& c = State();
  if (c.application) return c.application;
  if (!c.dropperSet) {
    // Installed before the first connection attempt, so that ShowComError can drop a connection
    // whose server has gone.
    SetConnectionDropper([] { ReleaseMainApp(); });
    c.dropperSet = true;
  }
  // The main program's interfaces register their proxies when their library loads: a use of
  // it here keeps a program that names them only in headers linked against it.
  (void)AutoplexTypeLibrary();
  ComPtr<IApplication> application;
  Check(kv::com::CreateInstance(LoadResString(438).c_str(), nullptr, kv::com::CtxLocalServer, IApplication::iid,
                                reinterpret_cast<void**>(application.Put())),
        "Kelvane.Application");
  Need(application, "Kelvane.Application");
  kv::com::BString text;
  Check(application->get_Version(&text), "Version");
  // The program gives four numbers; a part it leaves out counts as 0.
  c.version = ParseVersionText(FromBString(text), {0, 0, 0, 0});
  SetMainAppVersion(c.version);
  // The version is recorded before this test, so GetMainAppVersion also reports a program that was
  // refused.
  if (c.version < kMinimumVersion) {
    ReportMessage(FormatResString(150, "5.1"));
    return c.application;
  }
  ComPtr<Window> window;
  Check(application->get_MainWindow(window.Put()), "MainWindow");
  if (window) Check(window->put_Visible(kv::com::VARIANT_TRUE), "Visible");
  if (!c.keepDocuments) {
    ComPtr<Documents> models, problems;
    Check(application->get_Models(models.Put()), "Models");
    CloseAll(models.Get());
    Check(application->get_Problems(problems.Put()), "Problems");
    CloseAll(problems.Get());
  }
  c.application = std::move(application);
  return c.application;
}

ProgramVersion GetMainAppVersion() { return State().version; }

void ReleaseMainApp() { State().application = {}; }

void SetKeepMainProgramDocuments(bool keep) { State().keepDocuments = keep; }

}  // namespace tvl
