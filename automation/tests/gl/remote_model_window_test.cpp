// The model window object from another process, with the server on the display so that its
// model windows show their 2D views: the test is the client of KelvaneFennic started as the
// automation server. Layers are hidden and shown, the view zooms, and the picked points come
// back as point objects.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "automation/idl/autoplex.h"
#include "automation/testing/remote_sandbox.h"
#include "examples/generator/examples.h"
#include "platform/com/core/com_ptr.h"
#include "platform/com/registry/activation.h"
#include "platform/com/values/variant.h"

namespace Autoplex {
namespace {

using kv::com::BString;
using kv::com::ComPtr;
using kv::com::HRESULT;
using kv::com::Variant;

HRESULT Code(std::int32_t id) { return static_cast<HRESULT>(0x80040000u | static_cast<std::uint32_t>(id)); }

class RemoteModelWindow : public ::testing::Test {
protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display: run under Xvfb (./build.sh test)";
    ASSERT_EQ(sandbox_.Start("kvw", "KvModelWindowTests", KELVANE_FENNIC), "");
    // The server shows its windows on the display, with their OpenGL views.
    sandbox_.Set("QT_QPA_PLATFORM", "xcb");
    started_ = true;
    ASSERT_EQ(kv::examples::WriteExamples(sandbox_.root() / "work", nullptr, "coaxial_capacitor"), "");
    ASSERT_EQ(kv::com::CreateInstance("Kelvane.Application", nullptr, kv::com::CtxLocalServer, IApplication::iid,
                                      reinterpret_cast<void**>(application_.Put())),
              kv::com::S_OK);
  }
  void TearDown() override {
    if (!started_) return;
    const std::optional<pid_t> server = sandbox_.ServerPid();
    if (application_) application_->Quit();
    application_.Reset();
    sandbox_.Stop(server);
  }
  ComPtr<ModelWindow> OpenModelWindow(ComPtr<Window>* plain) {
    ComPtr<Documents> models;
    EXPECT_EQ(application_->get_Models(models.Put()), kv::com::S_OK);
    ComPtr<IDocument> document;
    EXPECT_EQ(models->Open(BString::FromUtf8((sandbox_.root() / "work" / "coaxial_capacitor.mod").string()),
                           document.Put()),
              kv::com::S_OK);
    ComPtr<ModelWindow> model;
    if (!document) return model;
    ComPtr<Windows> windows;
    EXPECT_EQ(document->get_Windows(windows.Put()), kv::com::S_OK);
    EXPECT_EQ(windows->get_Item(Variant::FromI4(1), plain->Put()), kv::com::S_OK);
    if (*plain) (*plain)->QueryInterface(ModelWindow::iid, reinterpret_cast<void**>(model.Put()));
    return model;
  }

  kv::automation::testing::RemoteSandbox sandbox_;
  ComPtr<IApplication> application_;
  bool started_ = false;
};

TEST_F(RemoteModelWindow, ZoomsShowsLayersAndGivesPickedPoints) {
  ComPtr<Window> window;
  ComPtr<ModelWindow> model = OpenModelWindow(&window);
  ASSERT_TRUE(model);
  std::int32_t type = 0;
  EXPECT_EQ(model->get_WindowType(&type), kv::com::S_OK);
  EXPECT_EQ(type, 1);
  BString caption, plainCaption;
  EXPECT_EQ(model->get_Caption(&caption), kv::com::S_OK);
  window->get_Caption(&plainCaption);
  EXPECT_EQ(caption.ToUtf8(), plainCaption.ToUtf8());

  // The four layers: each hidden and shown again; an index beyond them is refused.
  for (std::int32_t index = 0; index < 4; ++index) {
    kv::com::VariantBool shown = kv::com::VARIANT_FALSE;
    ASSERT_EQ(model->get_LayerVisible(index, &shown), kv::com::S_OK) << index;
    const kv::com::VariantBool before = shown;
    const kv::com::VariantBool other = before ? kv::com::VARIANT_FALSE : kv::com::VARIANT_TRUE;
    EXPECT_EQ(model->put_LayerVisible(index, other), kv::com::S_OK);
    model->get_LayerVisible(index, &shown);
    EXPECT_EQ(shown, other) << index;
    EXPECT_EQ(model->put_LayerVisible(index, before), kv::com::S_OK);
    model->get_LayerVisible(index, &shown);
    EXPECT_EQ(shown, before) << index;
  }
  kv::com::VariantBool shown = kv::com::VARIANT_FALSE;
  EXPECT_EQ(model->get_LayerVisible(4, &shown), Code(10013));
  EXPECT_EQ(model->put_LayerVisible(-1, kv::com::VARIANT_TRUE), Code(10013));

  ComPtr<Point> a, b;
  application_->MakePoint(-5, -5, a.Put());
  application_->MakePoint(5, 5, b.Put());
  EXPECT_EQ(model->Zoom(nullptr, nullptr), kv::com::S_OK);
  EXPECT_EQ(model->Zoom(a.Get(), b.Get()), kv::com::S_OK);
  EXPECT_EQ(model->Zoom(a.Get(), nullptr), kv::com::S_OK);

  // The picked points come back as point objects; the state says that they were snapped.
  ComPtr<Point> picked, second;
  std::int32_t state = 0;
  kv::com::VariantBool success = kv::com::VARIANT_FALSE;
  ASSERT_EQ(model->PickPoint(kv::com::VARIANT_TRUE, picked.Put(), &state, &success), kv::com::S_OK);
  EXPECT_TRUE(success);
  ASSERT_TRUE(picked);
  EXPECT_EQ(state & 0x1000, 0x1000);
  double x = 1e300;
  EXPECT_EQ(picked->get_X(&x), kv::com::S_OK);
  EXPECT_TRUE(std::isfinite(x));
  ASSERT_EQ(model->PickTwoPoints(kv::com::VARIANT_FALSE, picked.Put(), second.Put(), &state, &success), kv::com::S_OK);
  EXPECT_TRUE(success);
  EXPECT_TRUE(picked && second);
  EXPECT_EQ(state & 0x1000, 0);
  ASSERT_EQ(model->PickPointMode3(kv::com::VARIANT_FALSE, picked.Put(), &state, &success), kv::com::S_OK);
  EXPECT_TRUE(success);

  // A closed window answers no more.
  EXPECT_EQ(window->Close(kv::com::VARIANT_FALSE, BString::FromUtf8("")), kv::com::S_OK);
  EXPECT_EQ(model->get_Caption(&caption), kv::com::RPC_E_DISCONNECTED);
  EXPECT_EQ(model->Zoom(nullptr, nullptr), kv::com::S_FALSE);
  EXPECT_EQ(model->get_LayerVisible(0, &shown), kv::com::S_FALSE);
}

}  // namespace
}  // namespace Autoplex
