// The program as an automation server for another process: this test is the client. It
// starts KelvaneFennic through the runtime (the class registered as a local server, the
// program started with -Automation on an offscreen display), opens the coaxial example, reads
// and changes settings, solves, saves and quits; the files it leaves equal those the batch
// program writes for the same problem. Malformed calls are answered with errors while the
// server goes on serving.
#include <gtest/gtest.h>

#include <cmath>

#include <algorithm>

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "automation/idl/autoplex.h"
#include "automation/server/automation_server.h"
#include "automation/tests/model_records.h"
#include "circuit/document/circuit_doc.h"
#include "circuit/view/circuit_edits.h"
#include "common/program_settings.h"
#include "problem/props/problem_props.h"
#include "examples/generator/examples.h"
#include "model/file/model_file.h"
#include "model/services/model_builder.h"
#include "platform/com/core/com_ptr.h"
#include "platform/com/core/error_info.h"
#include "platform/com/core/module.h"
#include "platform/com/registry/activation.h"
#include "platform/com/registry/class_registry.h"
#include "platform/com/remote/remote.h"
#include "platform/com/remote/runtime_folder.h"
#include "automation/testing/remote_sandbox.h"
#include "testing/bytes.h"

extern char** environ;

namespace Autoplex {
namespace {

namespace fs = std::filesystem;
using kv::com::BString;
using kv::com::ComPtr;
using kv::com::HRESULT;
using kv::com::Variant;

HRESULT Code(std::int32_t id) { return static_cast<HRESULT>(0x80040000u | static_cast<std::uint32_t>(id)); }

bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

class RemoteServer : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(sandbox_.Start("kva", "KvAutomationTests", KELVANE_FENNIC), "");
    root_ = sandbox_.root();
    ASSERT_EQ(kv::examples::WriteExamples(root_ / "work", nullptr, "coaxial_capacitor"), "");
  }

  void TearDown() override {
    const std::optional<pid_t> server = ServerPid();
    sandbox_.Stop(server);
  }

  void Set(const std::string& name, const std::string& value) { sandbox_.Set(name, value); }

  std::optional<pid_t> ServerPid() const {
    const auto entry = kv::com::remote::ReadEntry(root_ / "run" / "kelvane", "class-" + CLSID_Application.ToString());
    if (entry) serverPid_ = entry->pid;
    return serverPid_;
  }

  ComPtr<IApplication> Connect() {
    ComPtr<IApplication> application;
    const HRESULT hr = kv::com::CreateInstance("Kelvane.Application", nullptr, kv::com::CtxLocalServer,
                                               IApplication::iid, reinterpret_cast<void**>(application.Put()));
    EXPECT_EQ(hr, kv::com::S_OK);
    return application;
  }

  ComPtr<IProblem> OpenProblem(IApplication* application, const fs::path& path) {
    ComPtr<Documents> problems;
    EXPECT_EQ(application->get_Problems(problems.Put()), kv::com::S_OK);
    ComPtr<IDocument> document;
    EXPECT_EQ(problems->Open(BString::FromUtf8(path.string()), document.Put()), kv::com::S_OK);
    ComPtr<IProblem> problem;
    if (document) document->QueryInterface(IProblem::iid, reinterpret_cast<void**>(problem.Put()));
    return problem;
  }

  fs::path root_;
  mutable std::optional<pid_t> serverPid_;
  kv::automation::testing::RemoteSandbox sandbox_;
};

// Runs the batch program on a problem file; its exit status.
int RunBatch(const fs::path& problem) {
  const std::string command = std::string("\"") + KELVANE_FENNIC + "\" -batch \"" + problem.string() + "\" >/dev/null 2>&1";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(RemoteServer, OpenChangeSolveSaveAndQuitEqualTheBatchProgram) {
  ComPtr<IApplication> application = Connect();
  ASSERT_TRUE(application);
  BString name;
  ASSERT_EQ(application->get_Name(&name), kv::com::S_OK);
  EXPECT_EQ(name.ToUtf8(), "Kelvane 6.6");
  ComPtr<IApplication> second = Connect();
  EXPECT_EQ(second.Get(), application.Get()) << "every client shares the one application object";

  const fs::path path = root_ / "work" / "coaxial_capacitor.pbm";
  ComPtr<IProblem> problem = OpenProblem(application.Get(), path);
  ASSERT_TRUE(problem);
  std::int32_t kind = -1;
  problem->get_ProblemType(&kind);
  EXPECT_EQ(kind, 0);
  // A setting changed by the client: the depth of the plane problem, in its length unit.
  std::int32_t unit = -1;
  problem->get_LengthUnit(&unit);
  double depth = 0;
  ASSERT_EQ(problem->put_ZLength(2.5), kv::com::S_OK);
  problem->get_ZLength(&depth);
  EXPECT_NEAR(depth, 2.5, 1e-6);
  EXPECT_EQ(problem->put_ZLength(-1), Code(4017));
  const auto info = kv::com::GetErrorInfo();
  ASSERT_TRUE(info) << "the error information crosses the processes";
  EXPECT_EQ(info->iid, IProblem::iid);
  EXPECT_EQ(info->description, "The length in z must be positive.");
  EXPECT_NE(info->source.find("Kelvane.Application"), std::string::npos);

  ASSERT_EQ(problem->Save(), kv::com::S_OK);
  ComPtr<SolvingState> state;
  ASSERT_EQ(problem->SolveProblem(0, state.Put()), kv::com::S_OK);
  EXPECT_FALSE(state);
  kv::com::VariantBool solved = 0;
  problem->get_Solved(&solved);
  EXPECT_EQ(solved, kv::com::VARIANT_TRUE);
  ASSERT_EQ(problem->AnalyzeResults(), kv::com::S_OK);
  ComPtr<IResult> result;
  if (problem->get_Result(result.Put()) == kv::com::S_OK) {
    ComPtr<IProblem> back;
    ASSERT_EQ(result->get_Problem(back.Put()), kv::com::S_OK);
    EXPECT_EQ(back.Get(), problem.Get());
  }

  // The batch program solves a copy of the saved problem; the files are the same.
  const fs::path batch = root_ / "batch";
  fs::create_directories(batch);
  for (const char* file : {"coaxial_capacitor.pbm", "coaxial_capacitor.mod", "coaxial_capacitor.des"})
    fs::copy_file(root_ / "work" / file, batch / file);
  ASSERT_EQ(RunBatch(batch / "coaxial_capacitor.pbm"), 0);
  // Bytes 6-9 of a results file are the time it was written.
  auto withoutWriteTime = [](std::string bytes) { return bytes.size() >= 10 ? bytes.erase(6, 4) : bytes; };
  EXPECT_EQ(withoutWriteTime(kv::test::ReadBytes((root_ / "work" / "coaxial_capacitor.res").string())),
            withoutWriteTime(kv::test::ReadBytes((batch / "coaxial_capacitor.res").string())));
  EXPECT_EQ(kv::test::ReadBytes((root_ / "work" / "coaxial_capacitor.pbm").string()),
            kv::test::ReadBytes((batch / "coaxial_capacitor.pbm").string()));

  // Closing through the object cuts its clients off.
  ComPtr<Documents> problems;
  application->get_Problems(problems.Put());
  EXPECT_EQ(problem->Close(kv::com::VARIANT_FALSE, BString::FromUtf8("")), kv::com::S_OK);
  EXPECT_EQ(problem->get_Name(&name), kv::com::RPC_E_DISCONNECTED);
  std::int32_t count = -1;
  problems->get_Count(&count);
  EXPECT_EQ(count, 0);

  const std::optional<pid_t> server = ServerPid();
  ASSERT_TRUE(server);
  EXPECT_EQ(application->Quit(), kv::com::S_OK);
  EXPECT_TRUE(Eventually([&] { return !kv::com::remote::ProcessStartTime(*server).has_value(); },
                         std::chrono::seconds(30)))
      << "the server ends after Quit";
}

TEST_F(RemoteServer, CollectionsAndMalformedCallsWhileTheServerServes) {
  ComPtr<IApplication> application = Connect();
  ASSERT_TRUE(application);
  ComPtr<IProblem> problem = OpenProblem(application.Get(), root_ / "work" / "coaxial_capacitor.pbm");
  ASSERT_TRUE(problem);
  ComPtr<Documents> problems;
  ASSERT_EQ(application->get_Problems(problems.Put()), kv::com::S_OK);

  // The enumerator crosses the processes and moves its items in one reply.
  ComPtr<kv::com::IUnknown> unknown;
  ASSERT_EQ(problems->get__NewEnum(unknown.Put()), kv::com::S_OK);
  ComPtr<kv::com::IEnumVARIANT> walk;
  ASSERT_EQ(unknown->QueryInterface(kv::com::IEnumVARIANT::iid, reinterpret_cast<void**>(walk.Put())), kv::com::S_OK);
  Variant items[2];
  std::uint32_t fetched = 0;
  EXPECT_EQ(walk->Next(2, items, &fetched), kv::com::S_FALSE);
  ASSERT_EQ(fetched, 1u);
  ASSERT_EQ(items[0].Type(), kv::com::VT_DISPATCH);
  ComPtr<IDocument> first;
  items[0].Dispatch()->QueryInterface(IDocument::iid, reinterpret_cast<void**>(first.Put()));
  BString title;
  ASSERT_TRUE(first);
  first->get_Name(&title);
  EXPECT_EQ(title.ToUtf8(), "coaxial_capacitor.pbm");

  const fs::path garbage = root_ / "work" / "garbage.pbm";
  std::ofstream(garbage) << "not a problem file at all";
  ComPtr<SolvingState> solving;
  ComPtr<Rectangle> rect;
  ASSERT_EQ(application->NewRectangle(rect.Put()), kv::com::S_OK);
  ComPtr<Window> window;
  ComPtr<IDocument> item;
  kv::com::VariantBool flag = 0;
  struct Case {
    const char* what;
    std::function<HRESULT()> call;
    HRESULT expected;
  } cases[] = {
      {"index of another type", [&] { return problems->get_Item(Variant::FromDispatch(rect.Get()), item.Put()); },
       kv::com::S_FALSE},
      {"index out of range", [&] { return problems->get_Item(Variant::FromI4(5), item.Put()); }, Code(10001)},
      {"negative index", [&] { return problems->get_Item(Variant::FromI4(-7), item.Put()); }, Code(10001)},
      {"empty index", [&] { return problems->get_Item(Variant(), item.Put()); }, Code(10000)},
      {"huge name", [&] { return problems->get_Item(Variant::FromUtf8(std::string(200000, 'n')), item.Put()); },
       kv::com::S_FALSE},
      {"huge path", [&] { return problems->Open(BString::FromUtf8(std::string(200000, 'p')), item.Put()); },
       kv::com::S_FALSE},
      {"missing file", [&] { return problems->Open(BString::FromUtf8("/nonexistent/x.pbm"), item.Put()); },
       kv::com::DISP_E_EXCEPTION},
      {"garbage file", [&] { return problems->Open(BString::FromUtf8(garbage.string()), item.Put()); },
       kv::com::DISP_E_EXCEPTION},
      {"unknown solve mode", [&] { return problem->SolveProblem(99, solving.Put()); }, Code(10036)},
      {"negative solve mode", [&] { return problem->SolveProblem(-1, solving.Put()); }, Code(10036)},
      {"null rectangles", [&] { return rect->get_Intersect(nullptr, nullptr, &flag); }, kv::com::S_OK},
      {"null point", [&] { return rect->put_TopRight(nullptr); }, kv::com::S_FALSE},
      {"kind out of range", [&] { return problem->put_ProblemType(1 << 30); }, Code(10002)},
      {"label type", [&] { return problem->put_Precision(-5); }, Code(10031)},
      {"save as a folder", [&] { return problem->SaveAs(BString::FromUtf8(root_.string())); }, kv::com::STG_E_CANTSAVE},
      {"directory that does not exist",
       [&] { return application->put_CurrentDirectory(BString::FromUtf8("/nonexistent")); }, kv::com::E_INVALIDARG},
      {"window index", [&] {
         ComPtr<Windows> windows;
         application->get_Windows(windows.Put());
         return windows ? windows->get_Item(Variant::FromI4(1000), window.Put()) : kv::com::E_FAIL;
       },
       Code(10001)},
  };
  for (const Case& c : cases) {
    const HRESULT hr = c.call();
    EXPECT_EQ(hr, c.expected) << c.what;
    // Every failure says why.
    if (kv::com::Failed(hr) && hr != kv::com::STG_E_CANTSAVE && hr != kv::com::E_INVALIDARG) {
      const auto info = kv::com::GetErrorInfo();
      EXPECT_TRUE(info && !info->description.empty()) << c.what;
    }
    std::int32_t count = 0;
    ASSERT_EQ(problems->get_Count(&count), kv::com::S_OK) << "still serving after: " << c.what;
    EXPECT_EQ(count, 1) << c.what;
  }
  // Calls through the late-bound interface with wrong argument types are refused by the runtime.
  kv::com::DispParams params;
  Variant args[1] = {Variant::FromUtf8("not a number")};
  kv::com::DISPID named[1] = {kv::com::DISPID_PROPERTYPUT};
  params.args = args;
  params.count = 1;
  params.namedArgs = named;
  params.namedCount = 1;
  std::uint32_t argumentError = 99;
  Variant out;
  EXPECT_EQ(problem->Invoke(92 /* ZLength */, kv::com::IID_NULL, 0, kv::com::DISPATCH_PROPERTYPUT, &params, &out,
                            nullptr, &argumentError),
            kv::com::DISP_E_TYPEMISMATCH);
  application->Quit();
}


// The other client of the next test: connects, opens the problem, holds what it got and dies
// without releasing anything. Runs only when the next test starts it.
TEST(RemoteChild, HoldsObjectsAndDies) {
  const char* problemPath = std::getenv("KV_AUTOMATION_CHILD_PROBLEM");
  if (problemPath == nullptr) GTEST_SKIP() << "started by DyingClientReleasesItsObjects";
  ASSERT_EQ(kv::com::Apartment::Initialize(), kv::com::S_OK);
  ASSERT_EQ(kv::com::InitializeRemote({"KvAutomationChild", false}), kv::com::S_OK);
  ComPtr<IApplication> application;
  ASSERT_EQ(kv::com::CreateInstance("Kelvane.Application", nullptr, kv::com::CtxLocalServer, IApplication::iid,
                                    reinterpret_cast<void**>(application.Put())),
            kv::com::S_OK);
  ComPtr<Documents> problems;
  application->get_Problems(problems.Put());
  ComPtr<IDocument> document;
  ASSERT_EQ(problems->Open(BString::FromUtf8(problemPath), document.Put()), kv::com::S_OK);
  std::vector<ComPtr<Point>> points(50);
  for (auto& point : points) application->MakePoint(1, 2, point.Put());
  ::raise(SIGKILL);
}

TEST_F(RemoteServer, ADyingClientReleasesItsObjectsAndTheServerGoesOn) {
  ComPtr<IApplication> application = Connect();
  ASSERT_TRUE(application);
  const std::optional<pid_t> server = ServerPid();
  ASSERT_TRUE(server);
  const std::string problemPath = (root_ / "work" / "coaxial_capacitor.pbm").string();
  ::setenv("KV_AUTOMATION_CHILD_PROBLEM", problemPath.c_str(), 1);
  std::string self = fs::read_symlink("/proc/self/exe").string();
  std::string filter = "--gtest_filter=RemoteChild.HoldsObjectsAndDies";
  char* argv[] = {self.data(), filter.data(), nullptr};
  pid_t child = 0;
  ASSERT_EQ(::posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, environ), 0);
  ::unsetenv("KV_AUTOMATION_CHILD_PROBLEM");
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the child died holding its objects";

  // The server goes on: the document the child opened stays open (it shows in a window) and
  // answers this client.
  ComPtr<Documents> problems;
  ASSERT_EQ(application->get_Problems(problems.Put()), kv::com::S_OK);
  std::int32_t count = 0;
  ASSERT_EQ(problems->get_Count(&count), kv::com::S_OK);
  EXPECT_EQ(count, 1);
  ComPtr<IDocument> document;
  ASSERT_EQ(problems->get_Item(Variant::FromI4(1), document.Put()), kv::com::S_OK);
  BString name;
  EXPECT_EQ(document->get_Name(&name), kv::com::S_OK);
  EXPECT_EQ(ServerPid(), server);
  application->Quit();
}


// A server this client started for automation, with no user taking over, ends when the client
// lets go while it goes on running: when it releases every object it holds, and when it closes
// its connection with objects still held.
class RemoteServerLifetime : public RemoteServer {
public:
  void LetGo(bool closeConnection) {
    ComPtr<IApplication> application = Connect();
    ASSERT_TRUE(application);
    const std::optional<pid_t> server = ServerPid();
    ASSERT_TRUE(server);
    // A problem opened and solved, as a script does before it lets go.
    ComPtr<IProblem> problem = OpenProblem(application.Get(), root_ / "work" / "coaxial_capacitor.pbm");
    ASSERT_TRUE(problem);
    ComPtr<SolvingState> state;
    ASSERT_EQ(problem->SolveProblem(0, state.Put()), kv::com::S_OK);
    ComPtr<Documents> problems;
    ASSERT_EQ(application->get_Problems(problems.Put()), kv::com::S_OK);
    if (closeConnection) {
      kv::com::ShutdownRemote();
    } else {
      EXPECT_EQ(problem->Close(kv::com::VARIANT_FALSE, BString::FromUtf8("")), kv::com::S_OK);
    }
    problem.Reset();
    problems.Reset();
    application.Reset();
    EXPECT_TRUE(Eventually([&] { return !kv::com::remote::ProcessStartTime(*server).has_value(); },
                           std::chrono::seconds(30)))
        << "the server goes on after its only client let go";
  }
};

TEST_F(RemoteServerLifetime, AServerStartedForAClientEndsWhenTheClientReleasesEveryObject) { LetGo(false); }

TEST_F(RemoteServerLifetime, AServerStartedForAClientEndsWhenTheClientClosesItsConnection) { LetGo(true); }

// A client that lets go and at once connects again meets a server that is ending: it gets an
// application that answers (from a new server), never a dropped call.
TEST_F(RemoteServerLifetime, AClientThatComesBackWhileItsServerEndsGetsOneThatAnswers) {
  for (int round = 0; round < 6; ++round) {
    ComPtr<IApplication> application = Connect();
    ASSERT_TRUE(application) << round;
    BString version;
    EXPECT_EQ(application->get_Version(&version), kv::com::S_OK) << round;
    application.Reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(3 * round));
  }
}

// The user's desktop runs already: the client attaches to it instead of starting a server, and
// the document it opens is the desktop's own.
TEST_F(RemoteServer, AClientAttachesToTheRunningDesktop) {
  // A user who has seen the welcome page: its modal dialog would hold the desktop's start.
  ASSERT_TRUE(kv::common::ProfileSection().WriteInt("ShowWelcomeScreen", 0));
  std::string program = KELVANE_FENNIC;
  char* argv[] = {program.data(), nullptr};
  pid_t desktop = 0;
  ASSERT_EQ(::posix_spawn(&desktop, program.c_str(), nullptr, nullptr, argv, environ), 0);
  ASSERT_TRUE(Eventually([&] { return ServerPid() == desktop; }, std::chrono::seconds(30)))
      << "the desktop registers its classes at start";
  ComPtr<IApplication> application = Connect();
  ASSERT_TRUE(application);
  ComPtr<IProblem> problem = OpenProblem(application.Get(), root_ / "work" / "coaxial_capacitor.pbm");
  ASSERT_TRUE(problem);
  ComPtr<IDocument> active;
  EXPECT_EQ(application->get_ActiveDocument(active.Put()), kv::com::S_OK);
  ComPtr<Window> main;
  ASSERT_EQ(application->get_MainWindow(main.Put()), kv::com::S_OK);
  std::int32_t type = 0;
  main->get_WindowType(&type);
  EXPECT_EQ(type, 9);
  kv::com::VariantBool visible = 0;
  main->get_Visible(&visible);
  EXPECT_EQ(visible, kv::com::VARIANT_TRUE);
  EXPECT_EQ(application->Quit(), kv::com::S_OK);
  int status = 0;
  EXPECT_TRUE(Eventually([&] { return ::waitpid(desktop, &status, WNOHANG) == desktop; }, std::chrono::seconds(30)));
  EXPECT_TRUE(WIFEXITED(status));
}


// The model window the desktop shows for a client: found in the window collection by its
// caption in any letter case; closed in the desktop while the client holds the model's object,
// the object answers that its document has been closed and the server goes on.
// A client redraws the coaxial example's model through Shapes (arcs, spacings on the arcs'
// vertices, labels by conditions), meshes and solves it. (Record-for-record equality with the
// generator's model is shown in process, in metres; this model is in millimetres, and the
// conversion may round the client's numbers differently from the generator's.)
TEST_F(RemoteServer, AClientDrawsTheCoaxialModelThroughShapes) {
  ComPtr<IApplication> application = Connect();
  ASSERT_TRUE(application);
  ComPtr<IProblem> problem = OpenProblem(application.Get(), root_ / "work" / "coaxial_capacitor.pbm");
  ASSERT_TRUE(problem);
  ASSERT_EQ(problem->LoadModel(), kv::com::S_OK);
  ComPtr<IModel> model;
  ASSERT_EQ(problem->get_Model(model.Put()), kv::com::S_OK);
  ComPtr<Shapes> shapes;
  ASSERT_EQ(model->get_Shapes(shapes.Put()), kv::com::S_OK);
  std::int32_t count = 0;
  ASSERT_EQ(shapes->get_Count(&count), kv::com::S_OK);
  EXPECT_EQ(count, 6 + 6 + 3);
  ASSERT_EQ(shapes->DeleteAll(), kv::com::S_OK);
  ASSERT_EQ(shapes->get_Count(&count), kv::com::S_OK);
  ASSERT_EQ(count, 0);
  ASSERT_EQ(model->Save(), kv::com::S_OK);  // the pools are packed before the drawing

  std::int32_t unit = -1;
  ASSERT_EQ(model->get_LengthUnit(&unit), kv::com::S_OK);
  ASSERT_EQ(unit, 1);  // millimetres: the client gives its coordinates and spacings in them
  auto point = [&](double x, double y) {
    ComPtr<Point> p;
    EXPECT_EQ(application->MakePoint(x, y, p.Put()), kv::com::S_OK);
    return p;
  };
  constexpr double pi = 3.14159265358979323846;
  ComPtr<ShapeRange> r;
  for (auto [radius, spacing] : {std::pair{1.0, 0.1}, std::pair{3.0, 0.2}, std::pair{5.0, 0.3}}) {
    ASSERT_EQ(shapes->AddEdge(point(radius, 0).Get(), point(-radius, 0).Get(), pi, r.Put()), kv::com::S_OK);
    ASSERT_EQ(r->put_Spacing(spacing), kv::com::S_OK);
    ASSERT_EQ(shapes->AddEdge(point(-radius, 0).Get(), point(radius, 0).Get(), pi, r.Put()), kv::com::S_OK);
  }
  ComPtr<ShapeRange> blocks, edges, insideR2, ring, rim, outer, inner;
  ASSERT_EQ(shapes->get_Blocks(blocks.Put()), kv::com::S_OK);
  ASSERT_EQ(shapes->get_Edges(edges.Put()), kv::com::S_OK);
  ASSERT_EQ(blocks->InCircle(point(0, 0).Get(), 3, insideR2.Put()), kv::com::S_OK);
  ASSERT_EQ(insideR2->Nearest(point(2, 0.5).Get(), ring.Put()), kv::com::S_OK);
  ASSERT_EQ(ring->put_Label(BString::FromUtf8("Polyethylene")), kv::com::S_OK);
  ASSERT_EQ(blocks->Boundary(0, rim.Put()), kv::com::S_OK);
  ASSERT_EQ(rim->get_RightSide(outer.Put()), kv::com::S_OK);
  outer->get_Count(&count);
  if (count == 0) {
    ASSERT_EQ(rim->get_LeftSide(outer.Put()), kv::com::S_OK);
  }
  ASSERT_EQ(outer->put_Label(BString::FromUtf8("PTFE")), kv::com::S_OK);
  ASSERT_EQ(edges->InCircle(point(0, 0).Get(), 1, inner.Put()), kv::com::S_OK);
  ASSERT_EQ(inner->put_Label(BString::FromUtf8("Inner conductor")), kv::com::S_OK);
  ASSERT_EQ(rim->put_Label(BString::FromUtf8("Outer shield")), kv::com::S_OK);
  ASSERT_EQ(shapes->BuildMesh(kv::com::VARIANT_TRUE, kv::com::VARIANT_FALSE), kv::com::S_OK);
  ASSERT_EQ(model->Save(), kv::com::S_OK);

  // The drawn model equals the example's record for record: the example gives its millimetres
  // the way the model converts the client's, so even the stored metres are the same.
  const fs::path reference = root_ / "reference";
  ASSERT_EQ(kv::examples::WriteExamples(reference, nullptr, "coaxial_capacitor"), "");
  {
    ModelSpace::ModelBuilder example, drawn;
    ModelSpace::LoadModelFile(example.Document(), (reference / "coaxial_capacitor.mod").string());
    ModelSpace::LoadModelFile(drawn.Document(), (root_ / "work" / "coaxial_capacitor.mod").string());
    EXPECT_GT(example.MeshNodeCount(), 100);
    EXPECT_EQ(example.MeshNodeCount(), drawn.MeshNodeCount());
    testing::ExpectSameRecords(example.Document(), drawn.Document(), 1.0);
  }

  ComPtr<SolvingState> state;
  ASSERT_EQ(problem->SolveProblem(0, state.Put()), kv::com::S_OK);
  kv::com::VariantBool solved = 0;
  problem->get_Solved(&solved);
  EXPECT_EQ(solved, kv::com::VARIANT_TRUE);
  ASSERT_EQ(shapes->get_Count(&count), kv::com::S_OK);
  EXPECT_EQ(count, 6 + 6 + 3);
  ComPtr<ShapeRange> labelled;
  ASSERT_EQ(shapes->Labeled(BString(), BString::FromUtf8("Inner conductor"), BString::FromUtf8("PTFE"), labelled.Put()),
            kv::com::S_OK);
  labelled->get_Count(&count);
  EXPECT_EQ(count, 3);
  std::int32_t meshState = -1;
  ASSERT_EQ(shapes->get_MeshState(&meshState), kv::com::S_OK);
  EXPECT_EQ(meshState, 2);  // the two labelled blocks meshed, the inner conductor not

  // The capacitance and every other value: the client's results are those the batch program
  // writes from the example's own files (bytes 6-9 of a results file are the time it was written).
  ASSERT_EQ(RunBatch(reference / "coaxial_capacitor.pbm"), 0);
  auto withoutWriteTime = [](std::string bytes) { return bytes.size() >= 10 ? bytes.erase(6, 4) : bytes; };
  const std::string ours = kv::test::ReadBytes((root_ / "work" / "coaxial_capacitor.res").string());
  ASSERT_GT(ours.size(), 10u);
  EXPECT_EQ(withoutWriteTime(ours), withoutWriteTime(kv::test::ReadBytes((reference / "coaxial_capacitor.res").string())));
  EXPECT_EQ(application->Quit(), kv::com::S_OK);
}

// A client renames, revalues and rephases circuit devices: the circuit file the program writes
// equals the one the editor writes after the same changes. It links problems by type name and
// time, and the refused links come back with the program's texts.
TEST_F(RemoteServer, AClientEditsACircuitAndLinksProblems) {
  ASSERT_EQ(kv::examples::WriteExamples(root_ / "work", nullptr, "rl_coil"), "");
  fs::copy_file(root_ / "work" / "rl_coil.kcr", root_ / "work" / "editor.kcr");
  for (const char* name : {"stress.pbm", "heat.pbm", "other.pbm"})
    fs::copy_file(root_ / "work" / "coaxial_capacitor.pbm", root_ / "work" / name);
  ComPtr<IApplication> application = Connect();
  ASSERT_TRUE(application);

  ComPtr<Documents> circuits;
  ASSERT_EQ(application->get_Circuits(circuits.Put()), kv::com::S_OK);
  ComPtr<IDocument> document;
  ASSERT_EQ(circuits->Open(BString::FromUtf8((root_ / "work" / "rl_coil.kcr").string()), document.Put()),
            kv::com::S_OK);
  ComPtr<ICircuit> circuit;
  ASSERT_EQ(document->QueryInterface(ICircuit::iid, reinterpret_cast<void**>(circuit.Put())), kv::com::S_OK);
  ComPtr<Devices> devices;
  ASSERT_EQ(circuit->get_Devices(devices.Put()), kv::com::S_OK);
  ComPtr<Device> source, resistor;
  ASSERT_EQ(devices->get_Item(Variant::FromI4(1), source.Put()), kv::com::S_OK);
  ASSERT_EQ(devices->get_Item(Variant::FromI4(2), resistor.Put()), kv::com::S_OK);
  ASSERT_EQ(resistor->put_Name(BString::FromUtf8("  Series  ")), kv::com::S_OK);
  ASSERT_EQ(resistor->put_Value(Variant::FromUtf8("2*t")), kv::com::S_OK);
  EXPECT_EQ(resistor->put_Value(Variant::FromUtf8("2*(t")), kv::com::DISP_E_EXCEPTION);
  ASSERT_EQ(source->put_Phase(Variant::FromI4(30)), kv::com::S_OK);
  BString sourceName;
  source->get_Name(&sourceName);
  EXPECT_EQ(resistor->put_Name(sourceName), Code(5106));
  ASSERT_EQ(circuit->Save(), kv::com::S_OK);
  {
    CCircuitDoc editor;
    ASSERT_TRUE(editor.OnOpenDocument(root_ / "work" / "editor.kcr"));
    CircuitEditTarget view;
    auto& r = static_cast<CCircDevice&>(*editor.Elements()[1]);
    auto& v = static_cast<CCircDevice&>(*editor.Elements()[0]);
    ASSERT_TRUE(ApplyDeviceProperties(editor, view, 1, "Series", "2*t", r.phase));
    ASSERT_TRUE(ApplyDeviceProperties(editor, view, 0, v.name, v.value, "30"));
    ASSERT_TRUE(editor.OnSaveDocument(root_ / "work" / "editor.kcr"));
  }
  // Both files carry their write time; saved a second apart they differ there only.
  EXPECT_EQ(CircuitFileWithoutTimeStamps(kv::test::ReadBytes((root_ / "work" / "rl_coil.kcr").string())),
            CircuitFileWithoutTimeStamps(kv::test::ReadBytes((root_ / "work" / "editor.kcr").string())));

  ComPtr<IProblem> stress = OpenProblem(application.Get(), root_ / "work" / "stress.pbm");
  ComPtr<IProblem> heat = OpenProblem(application.Get(), root_ / "work" / "heat.pbm");
  ComPtr<IProblem> other = OpenProblem(application.Get(), root_ / "work" / "other.pbm");
  ASSERT_TRUE(stress && heat && other);
  ASSERT_EQ(stress->put_ProblemType(4), kv::com::S_OK);
  ASSERT_EQ(heat->put_ProblemType(2), kv::com::S_OK);
  ASSERT_EQ(other->put_ProblemType(2), kv::com::S_OK);
  ASSERT_EQ(other->put_FileName(0, BString::FromUtf8("elsewhere.mod")), kv::com::S_OK);
  ComPtr<Links> links;
  ASSERT_EQ(stress->get_Links(links.Put()), kv::com::S_OK);
  ComPtr<Link> link;
  ASSERT_EQ(links->AddAtTime(2, BString::FromUtf8((root_ / "work" / "heat.pbm").string()), 2.5, link.Put()),
            kv::com::S_OK);
  std::int32_t type = -1, count = 0;
  ASSERT_TRUE(link);
  link->get_LinkType(&type);
  EXPECT_EQ(type, 2);
  ComPtr<Link> named;
  ASSERT_EQ(links->get_Item(Variant::FromUtf8(LinkTypeName(2)), named.Put()), kv::com::S_OK);
  BString linked;
  named->get_Name(&linked);
  EXPECT_EQ(linked.ToUtf8(), (root_ / "work" / "heat.pbm").string());
  EXPECT_EQ(links->Add(2, BString::FromUtf8((root_ / "work" / "other.pbm").string()), link.Put()),
            kv::com::DISP_E_EXCEPTION);
  const auto info = kv::com::GetErrorInfo();
  ASSERT_TRUE(info);
  EXPECT_EQ(info->description, "The linked problem uses another model.");
  ComPtr<Links> none;
  ComPtr<IProblem> electric = OpenProblem(application.Get(), root_ / "work" / "coaxial_capacitor.pbm");
  ASSERT_EQ(electric->get_Links(none.Put()), kv::com::S_OK);
  EXPECT_EQ(none->Add(2, BString::FromUtf8((root_ / "work" / "heat.pbm").string()), link.Put()), Code(20004));
  links->get_Count(&count);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(application->Quit(), kv::com::S_OK);
}

// Objects a client got from the server come back to it as the server's own: an attribute value
// carried by a shape, the shapes that carry it, and a label copied within its list.
TEST_F(RemoteServer, ObjectsAClientHandsBackAreTheServersOwn) {
  ComPtr<IApplication> application = Connect();
  ASSERT_TRUE(application);
  ComPtr<IProblem> problem = OpenProblem(application.Get(), root_ / "work" / "coaxial_capacitor.pbm");
  ASSERT_TRUE(problem);
  ASSERT_EQ(problem->LoadModel(), kv::com::S_OK);
  ComPtr<IModel> model;
  ASSERT_EQ(problem->get_Model(model.Put()), kv::com::S_OK);
  ComPtr<Attributes> tags;
  ASSERT_EQ(model->get_Attributes(BString::FromUtf8("Tag"), tags.Put()), kv::com::S_OK);
  ComPtr<Attribute> value;
  ASSERT_EQ(tags->Add(value.Put()), kv::com::S_OK);
  ASSERT_EQ(value->put_Value(Variant::FromI4(3)), kv::com::S_OK);
  ComPtr<Shapes> shapes;
  ASSERT_EQ(model->get_Shapes(shapes.Put()), kv::com::S_OK);
  ComPtr<kv::com::IDispatch> item;
  ASSERT_EQ(shapes->get_Item(Variant::FromI4(1), item.Put()), kv::com::S_OK);
  ComPtr<Shape> shape;
  ASSERT_EQ(item->QueryInterface(Shape::iid, reinterpret_cast<void**>(shape.Put())), kv::com::S_OK);
  ASSERT_EQ(shape->put_Attribute(BString::FromUtf8("Tag"), value.Get()), kv::com::S_OK);
  ComPtr<ShapeRange> tagged;
  ASSERT_EQ(shapes->Attributed(value.Get(), tagged.Put()), kv::com::S_OK);
  std::int32_t count = 0;
  ASSERT_EQ(tagged->get_Count(&count), kv::com::S_OK);
  EXPECT_EQ(count, 1);

  ComPtr<Labels> blocks;
  ASSERT_EQ(problem->get_Labels(3, blocks.Put()), kv::com::S_OK);
  ComPtr<Label> ptfe, copy;
  ASSERT_EQ(blocks->get_Item(Variant::FromUtf8("PTFE"), ptfe.Put()), kv::com::S_OK);
  ASSERT_EQ(blocks->AddCopy(ptfe.Get(), copy.Put()), kv::com::S_OK);
  BString name;
  ASSERT_TRUE(copy);
  copy->get_Name(&name);
  EXPECT_EQ(name.ToUtf8(), "PTFE (2)");
  ASSERT_EQ(tags->Remove(value.Get()), kv::com::S_OK);
  ASSERT_EQ(tagged->get_Count(&count), kv::com::S_OK);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(application->Quit(), kv::com::S_OK);
}

TEST_F(RemoteServer, AWindowClosedWhileTheClientHoldsItsDocument) {
  ComPtr<IApplication> application = Connect();
  ASSERT_TRUE(application);
  ComPtr<IProblem> problem = OpenProblem(application.Get(), root_ / "work" / "coaxial_capacitor.pbm");
  ASSERT_TRUE(problem);
  ASSERT_EQ(problem->LoadModel(), kv::com::S_OK);
  ComPtr<IModel> model;
  ASSERT_EQ(problem->get_Model(model.Put()), kv::com::S_OK);
  ComPtr<Windows> windows;
  ASSERT_EQ(application->get_Windows(windows.Put()), kv::com::S_OK);
  std::int32_t count = 0;
  windows->get_Count(&count);
  ASSERT_GE(count, 1) << "the model shows in a window";
  ComPtr<Window> first;
  ASSERT_EQ(windows->get_Item(Variant::FromI4(1), first.Put()), kv::com::S_OK);
  BString caption;
  ASSERT_EQ(first->get_Caption(&caption), kv::com::S_OK);
  std::string upper = caption.ToUtf8();
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  ComPtr<Window> byCaption;
  EXPECT_EQ(windows->get_Item(Variant::FromUtf8(upper), byCaption.Put()), kv::com::S_OK) << caption.ToUtf8();
  std::int32_t type = 0;
  first->get_WindowType(&type);
  EXPECT_EQ(type, 1);  // a model window
  ComPtr<IDocument> shown;
  ASSERT_EQ(first->get_Document(shown.Put()), kv::com::S_OK);
  std::int32_t kind = -1;
  shown->get_DocumentKind(&kind);
  EXPECT_EQ(kind, 1);
  EXPECT_EQ(windows->Arrange(7), kv::com::S_OK);

  // A second window on the model: closing it leaves the document and its other window.
  ComPtr<Window> second;
  ASSERT_EQ(model->NewWindow(second.Put()), kv::com::S_OK);
  ComPtr<Windows> ofModel;
  ASSERT_EQ(model->get_Windows(ofModel.Put()), kv::com::S_OK);
  ofModel->get_Count(&count);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(second->Close(kv::com::VARIANT_TRUE, BString::FromUtf8((root_ / "work" / "other.mod").string())),
            kv::com::S_OK);
  EXPECT_FALSE(fs::exists(root_ / "work" / "other.mod")) << "a document in two windows is not saved";
  ofModel->get_Count(&count);
  EXPECT_EQ(count, 1);
  BString modelName;
  EXPECT_EQ(model->get_Name(&modelName), kv::com::S_OK);

  EXPECT_EQ(first->Close(kv::com::VARIANT_FALSE, BString::FromUtf8("")), kv::com::S_OK);
  BString name;
  EXPECT_EQ(model->get_Name(&name), Code(10032));
  std::int32_t unit = -1;
  EXPECT_EQ(model->get_LengthUnit(&unit), kv::com::S_FALSE) << "a model's own members answer S_FALSE";
  EXPECT_EQ(first->get_Caption(&caption), kv::com::RPC_E_DISCONNECTED) << "the window is gone";
  EXPECT_EQ(problem->get_Name(&name), kv::com::S_OK) << "the problem stays";
  application->Quit();
}

// Without a display the server shows a model as an outline, no 2D view: the model window's
// own members answer S_FALSE and change nothing; its Window members work.
TEST_F(RemoteServer, AModelWindowWithoutItsTwoDimensionalViewAnswersFalse) {
  ComPtr<IApplication> application = Connect();
  ASSERT_TRUE(application);
  ComPtr<Documents> models;
  ASSERT_EQ(application->get_Models(models.Put()), kv::com::S_OK);
  ComPtr<IDocument> document;
  ASSERT_EQ(models->Open(BString::FromUtf8((root_ / "work" / "coaxial_capacitor.mod").string()), document.Put()),
            kv::com::S_OK);
  ComPtr<Windows> windows;
  ASSERT_EQ(document->get_Windows(windows.Put()), kv::com::S_OK);
  ComPtr<Window> window;
  ASSERT_EQ(windows->get_Item(Variant::FromI4(1), window.Put()), kv::com::S_OK);
  ComPtr<ModelWindow> model;
  ASSERT_EQ(window->QueryInterface(ModelWindow::iid, reinterpret_cast<void**>(model.Put())), kv::com::S_OK);
  ASSERT_TRUE(model);
  std::int32_t type = 0;
  EXPECT_EQ(model->get_WindowType(&type), kv::com::S_OK);
  EXPECT_EQ(type, 1);
  BString caption;
  EXPECT_EQ(model->get_Caption(&caption), kv::com::S_OK);
  EXPECT_FALSE(caption.ToUtf8().empty());
  kv::com::VariantBool shown = kv::com::VARIANT_TRUE;
  EXPECT_EQ(model->get_LayerVisible(0, &shown), kv::com::S_FALSE);
  EXPECT_EQ(model->get_LayerVisible(4, &shown), kv::com::S_FALSE);
  EXPECT_EQ(model->Zoom(nullptr, nullptr), kv::com::S_FALSE);
  ComPtr<Point> picked;
  kv::com::VariantBool success = kv::com::VARIANT_TRUE;
  std::int32_t state = 0;
  EXPECT_EQ(model->PickPoint(kv::com::VARIANT_FALSE, picked.Put(), &state, &success), kv::com::S_FALSE);
  EXPECT_FALSE(success);
  EXPECT_FALSE(picked);
  EXPECT_EQ(window->Close(kv::com::VARIANT_FALSE, BString::FromUtf8("")), kv::com::S_OK);
  EXPECT_EQ(model->get_Caption(&caption), kv::com::RPC_E_DISCONNECTED);
  application->Quit();
}

}  // namespace
}  // namespace Autoplex
