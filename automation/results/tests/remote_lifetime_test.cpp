// A client that works through generated problems one after another, as the variation tool
// does: each is opened, solved and analysed, a charge is read over a contour of its field
// window, and its data, model and problem are closed while the client keeps every object it
// got. The closed problems leave no document and no window behind in the server.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "automation/idl/autoplex.h"
#include "automation/idl/results.h"
#include "automation/results/tests/remote_results_fixture.h"
#include "platform/com/core/com_ptr.h"

namespace Autoplex {
namespace {

using kv::com::BString;
using kv::com::ComPtr;
using kv::com::HRESULT;
using testing::As;

using RemoteLifetime = testing::RemoteResultsFixture;

void CloseDocument(kv::com::IUnknown* object) {
  ComPtr<IDocument> document = As<IDocument>(object);
  ASSERT_TRUE(document);
  EXPECT_EQ(document->Close(kv::com::VARIANT_FALSE, BString::FromUtf8("")), kv::com::S_OK);
}

TEST_F(RemoteLifetime, ProblemsClosedByTheirClientLeaveNoDocumentOrWindow) {
  ASSERT_EQ(kv::examples::WriteExamples(root_ / "work", nullptr, "coaxial_capacitor"), "");
  struct Held {
    ComPtr<IProblem> problem;
    ComPtr<IResult> result;
    ComPtr<kv::com::IDispatch> window, quantity;
    ComPtr<Contour> contour;
  };
  std::vector<Held> rows;
  const auto count = [](auto get) {
    ComPtr<Documents> documents;
    std::int32_t n = -1;
    if (get(documents.Put()) == kv::com::S_OK && documents) documents->get_Count(&n);
    return n;
  };
  const auto windows = [&] {
    ComPtr<Windows> all;
    std::int32_t n = -1;
    if (application_->get_Windows(all.Put()) == kv::com::S_OK && all) all->get_Count(&n);
    return n;
  };
  const std::int32_t windowsBefore = windows();
  for (int i = 0; i < 4; ++i) {
    const std::filesystem::path path = root_ / "work" / ("generated_" + std::to_string(i) + ".pbm");
    std::filesystem::copy_file(root_ / "work" / "coaxial_capacitor.pbm", path);
    Held h;
    ComPtr<Documents> problems;
    ASSERT_EQ(application_->get_Problems(problems.Put()), kv::com::S_OK);
    ComPtr<IDocument> opened;
    ASSERT_EQ(problems->Open(BString::FromUtf8(path.string()), opened.Put()), kv::com::S_OK);
    h.problem = As<IProblem>(opened.Get());
    ASSERT_TRUE(h.problem) << i;
    ASSERT_EQ(h.problem->LoadModel(), kv::com::S_OK);
    ComPtr<SolvingState> state;
    ASSERT_EQ(h.problem->SolveProblem(0, state.Put()), kv::com::S_OK) << i;
    ASSERT_EQ(h.problem->AnalyzeResults(), kv::com::S_OK);
    ASSERT_EQ(h.problem->get_Result(h.result.Put()), kv::com::S_OK);
    ASSERT_TRUE(h.result);
    ASSERT_EQ(h.result->FieldWindow(1, h.window.Put()), kv::com::S_OK);
    ComPtr<FieldWindow> field = As<FieldWindow>(h.window.Get());
    ASSERT_TRUE(field);
    ASSERT_EQ(field->get_Contour(h.contour.Put()), kv::com::S_OK);
    kv::com::VariantBool added = 0;
    ASSERT_EQ(h.contour->AddEdgesByLabel(BString::FromUtf8("Inner conductor"), &added), kv::com::S_OK);
    EXPECT_EQ(h.result->GetQuantity(5, h.contour.Get(), h.quantity.Put()), kv::com::S_OK);
    // Closed as the tool closes a row: its data, its model, then the problem.
    ComPtr<IDataDoc> data;
    ASSERT_EQ(h.problem->get_DataDoc(data.Put()), kv::com::S_OK);
    CloseDocument(data.Get());
    ComPtr<IModel> model;
    ASSERT_EQ(h.problem->get_Model(model.Put()), kv::com::S_OK);
    CloseDocument(model.Get());
    CloseDocument(h.problem.Get());
    rows.push_back(std::move(h));

    EXPECT_EQ(count([&](Documents** d) { return application_->get_Problems(d); }), 0) << i;
    EXPECT_EQ(count([&](Documents** d) { return application_->get_Models(d); }), 0) << i;
    EXPECT_EQ(count([&](Documents** d) { return application_->get_DataDocuments(0, d); }), 0) << i;
    EXPECT_EQ(windows(), windowsBefore) << i;
  }
}

}  // namespace
}  // namespace Autoplex
