// The import command against the real main program: KelvaneFennic started as the automation
// server, the command run on its application object with a fake CAD program. Without a window
// it says so; on a model window it draws the sketch into that model, tagged.

#include <gtest/gtest.h>

#include <optional>

#include "addins/sketch/engine/import_command.h"
#include "addins/sketch/testing/fake_cad.h"
#include "automation/testing/remote_sandbox.h"
#include "examples/generator/examples.h"
#include "platform/base/services/prompt.h"
#include "platform/com/registry/activation.h"

namespace sketchport {
namespace {

using kv::com::ComPtr;
using kv::com::S_OK;

// Gives an empty pointer both for a null object and for an interface the object does not offer,
// since the QueryInterface result is dropped. Callers therefore test the returned pointer before
// using it.
template <class I>
ComPtr<I> As(kv::com::IUnknown* object) {
  ComPtr<I> out;
  if (object) object->QueryInterface(I::iid, reinterpret_cast<void**>(out.Put()));
  return out;
}

class RemoteImport : public ::testing::Test {
protected:
  void SetUp() override {
    // The sandbox must be up before CreateInstance asks for the local server. If either assertion
    // fails, the test body is skipped but TearDown still runs, which is why application_ is
    // checked there.
    ASSERT_EQ(sandbox_.Start("kvs", "KvSketchportTests", KELVANE_FENNIC), "");
    ASSERT_EQ(kv::com::CreateInstance("Kelvane.Application", nullptr, kv::com::CtxLocalServer,
                                      Autoplex::IApplication::iid, reinterpret_cast<void**>(application_.Put())),
              S_OK);
    // The connector holds this fixture's address, so TearDown clears it before the fixture goes
    // away.
    cad::SetCadConnector([this] { return cad::Connection{cad_, false}; });
  }
  void TearDown() override {
    cad::SetCadConnector(nullptr);
    // The server's process id is read while the server is still running, because Quit may end it
    // before Stop gets to use the id.
    const std::optional<pid_t> server = sandbox_.ServerPid();
    if (application_) application_->Quit();
    // Released by hand because members are destroyed in reverse order: sandbox_ would go first and
    // application_ would still refer to a server in it.
    application_.Reset();
    sandbox_.Stop(server);
  }
  // Runs the command once and hands back the texts it prompted with; an empty list means it ran
  // silently. EXPECT is used since ASSERT cannot return from a method with a result.
  std::vector<std::string> Run(kv::com::HRESULT expected) {
    kv::base::ScopedScriptedPrompts prompts;
    EXPECT_EQ(RunImportCommand(application_.Get(), {}), expected);
    std::vector<std::string> texts;
    for (const kv::base::Prompt& p : prompts.Asked()) texts.push_back(p.text);
    return texts;
  }

  ComPtr<Autoplex::IApplication> application_;
  kv::automation::testing::RemoteSandbox sandbox_;
  std::shared_ptr<fake::Application> cad_ = std::make_shared<fake::Application>();
};

TEST_F(RemoteImport, DrawsIntoTheActiveModelWindowOfTheServer) {
  EXPECT_EQ(Run(kv::com::S_FALSE), std::vector<std::string>{"No active window."});

  ASSERT_EQ(kv::examples::WriteExamples(sandbox_.root() / "work", nullptr, "coaxial_capacitor"), "");
  ComPtr<Autoplex::Documents> models;
  ASSERT_EQ(application_->get_Models(models.Put()), S_OK);
  ComPtr<Autoplex::IDocument> document;
  ASSERT_EQ(models->Open(kv::com::BString::FromUtf8((sandbox_.root() / "work" / "coaxial_capacitor.mod").string()),
                         document.Put()),
            S_OK);
  ComPtr<Autoplex::IModel> model = As<Autoplex::IModel>(document.Get());
  ASSERT_TRUE(model);
  ComPtr<Autoplex::Shapes> shapes;
  ASSERT_EQ(model->get_Shapes(shapes.Put()), S_OK);
  ComPtr<Autoplex::ShapeRange> edges;
  shapes->get_Edges(edges.Put());
  std::int32_t before = 0;
  edges->get_Count(&before);

  auto document2 = std::make_shared<fake::Document>();
  auto sketch = std::make_shared<fake::Sketch>();
  // The line should add one edge and the circle two, which gives the before + 3 checked below.
  sketch->segments = {fake::Line(std::make_shared<fake::Point>(20, 20, std::vector<std::int32_t>{1, 2}),
                                 std::make_shared<fake::Point>(30, 20, std::vector<std::int32_t>{3, 4}), {12, 7}),
                      fake::Circle(40, 40, 2, {14, 2})};
  document2->edited = sketch;
  cad_->active = document2;
  EXPECT_TRUE(Run(S_OK).empty());
  std::int32_t after = 0;
  // The range is fetched again, so the count does not depend on whether the earlier range follows
  // later edits.
  shapes->get_Edges(edges.Put());
  edges->get_Count(&after);
  EXPECT_EQ(after, before + 3);
  // The line's edge carries its tag, and the model the document's mark.
  ComPtr<Autoplex::Point> a, b;
  application_->MakePoint(20, 20, a.Put());
  application_->MakePoint(30, 20, b.Put());
  ComPtr<Autoplex::ShapeRange> near;
  // The two corners share y = 20, so the rectangle shrinks to the line itself. The circle spans 38
  // to 42 in both directions and stays outside.
  ASSERT_EQ(shapes->InRectangle(a.Get(), b.Get(), near.Put()), S_OK);
  ComPtr<Autoplex::ShapeRange> lineEdges;
  near->get_Edges(lineEdges.Put());
  std::int32_t n = 0;
  lineEdges->get_Count(&n);
  // This has to hold before item 1 is fetched; the index counts from 1.
  ASSERT_EQ(n, 1);
  ComPtr<kv::com::IDispatch> item;
  lineEdges->get_Item(kv::com::Variant::FromI4(1), item.Put());
  ComPtr<Autoplex::Shape> line = As<Autoplex::Shape>(item.Get());
  ASSERT_TRUE(line);
  ComPtr<Autoplex::Attribute> tag;
  ASSERT_EQ(line->get_Attribute(kv::com::BString::FromUtf8(kImportAttribute), tag.Put()), S_OK);
  kv::com::Variant value;
  tag->get_Value(&value);
  // The 12 and 7 are the segment id given to fake::Line above.
  EXPECT_EQ(value.String().ToUtf8(), "1:12:7");
  ComPtr<Autoplex::Attribute> mark;
  ASSERT_EQ(model->get_Attribute(kv::com::BString::FromUtf8(kImportAttribute), mark.Put()), S_OK);
  mark->get_Value(&value);
  // The test sets no path on document2, so this text is the fake document's own default.
  EXPECT_EQ(value.String().ToUtf8(), "C:\\Parts\\Part1.SLDPRT");
}

}  // namespace
}  // namespace sketchport
