// The examples' models written as DXF and read back: the same drawn geometry within the
// import's merge tolerance.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "examples/generator/examples.h"
#include "model/document/model_doc.h"
#include "model/exchange/dxf_export.h"
#include "model/exchange/dxf_import.h"
#include "model/services/model_services.h"
#include "res/kelvane.h"
#include "testing/temp_folder.h"

namespace {

using namespace ModelSpace;

struct Drawn {
  float ax, ay, bx, by, radius, cx, cy;
};

/// The visible edges as the export sees them: chains through removed nodes resolved.
std::vector<Drawn> DrawnEdges(CModelDocImpl& doc) {
  std::vector<Drawn> out;
  CMaEdgePool::Cursor c;
  for (maEdge* e = c.First(doc.GetEdgePool()); e; e = c.Next()) {
    if (e->IsHidden() || e->FirstNode()->IsHidden()) continue;
    maEdge r;
    e->ResolvedCopy(r);
    out.push_back({r.FirstNode()->x, r.FirstNode()->y, r.SecondNode()->x, r.SecondNode()->y, r.radius, r.cx, r.cy});
  }
  return out;
}

int VisibleNodes(CModelDocImpl& doc) {
  int n = 0;
  CMaNodePool::Cursor c;
  for (maNode* p = c.First(doc.GetNodePool()); p; p = c.Next()) n += !p->IsHidden();
  return n;
}

TEST(DxfRoundTrip, EveryExampleModelComesBackWithinTheMergeTolerance) {
  kv::res::kelvane::RegisterAsProgram();
  kv::test::TempFolder folder;
  std::vector<kv::examples::WrittenExample> written;
  ASSERT_EQ(kv::examples::WriteExamples(folder.path(), &written), "");
  ASSERT_FALSE(written.empty());
  for (const auto& w : written) {
    if (!w.example->sharedModel.empty()) continue;
    SCOPED_TRACE(w.example->name);
    auto doc = std::make_unique<CModelDocImpl>(StandardModelServices());
    doc->autoDelete = false;
    ASSERT_TRUE(doc->OnOpenDocument(w.model));
    const std::string text = DxfTextOf(*doc, true, AutomationContext());

    auto copy = std::make_unique<CModelDocImpl>(StandardModelServices());
    copy->autoDelete = false;
    ASSERT_TRUE(copy->OnNewDocument());
    copy->ChangeLengthUnit(doc->GetModelSettings()->lengthUnit);
    const DxfImportSettings settings;
    ASSERT_EQ(ImportDxfText(*copy, text, "example.dxf", AutomationContext(), settings).message, "");

    const RectF r = doc->GetModelRect();
    const double tol = std::max(r.right - r.left, r.bottom - r.top) * settings.relativeTolerance;
    const std::vector<Drawn> original = DrawnEdges(*doc), back = DrawnEdges(*copy);
    EXPECT_EQ(back.size(), original.size());
    EXPECT_EQ(VisibleNodes(*copy), VisibleNodes(*doc));
    auto near = [&](float a, float b) { return std::abs(a - b) <= tol; };
    for (const Drawn& e : original) {
      bool found = false;
      for (const Drawn& f : back)
        found = found || (near(e.ax, f.ax) && near(e.ay, f.ay) && near(e.bx, f.bx) && near(e.by, f.by) &&
                          near(e.radius, f.radius) && (e.radius == 0 || (near(e.cx, f.cx) && near(e.cy, f.cy))));
      EXPECT_TRUE(found) << e.ax << "," << e.ay << " - " << e.bx << "," << e.by << " r " << e.radius;
    }
  }
}

}  // namespace
