// The harmonic results' XY plot and table windows through their automation objects, as a
// client of the desktop's server meets them: the skin-effect wire's results open from the
// command line, a radius of the wire is drawn as the contour, and the result object hands out the
// plot and table windows along it. Pictures are taken, changed and put back (curves, grid, value
// limits, component and phase), the plot zooms and its legend shows and hides; the table's
// columns are hidden and shown by public id, its rows laid out, read, inserted, selected and
// removed; both objects answer RPC_E_DISCONNECTED once their window has closed.
#include "app/desktop/tests/desktop_fixture.h"

#include <cmath>

#include "automation/idl/results.h"
#include "automation/objects/document_thunk.h"
#include "automation/objects/result_values.h"
#include "automation/objects/value_objects.h"
#include "examples/generator/examples.h"
#include "post/gui/hsfield/hs_field_frame.h"
#include "post/gui/hsfield/hs_field_view.h"
#include "post/gui/plots/hs_table_window.h"
#include "post/gui/plots/hs_xyplot_window.h"
#include "post/hsmodel/hs_model.h"

namespace kv::desktop {
namespace {

using kv::com::ComPtr;
using kv::com::HRESULT;
using kv::com::S_FALSE;
using kv::com::S_OK;
using kv::com::VARIANT_FALSE;
using kv::com::VARIANT_TRUE;
namespace pg = kv::post::gui;

HRESULT Code(std::int32_t id) { return static_cast<HRESULT>(0x80040000u | static_cast<std::uint32_t>(id)); }

template <class I>
ComPtr<I> As(kv::com::IUnknown* object) {
  ComPtr<I> out;
  if (object) object->QueryInterface(I::iid, reinterpret_cast<void**>(out.Put()));
  return out;
}

ComPtr<Autoplex::Point> P(double x, double y) {
  ComPtr<Autoplex::Point> p;
  EXPECT_EQ(Autoplex::CoPoint::Make(x, y, p.Put()), S_OK);
  return p;
}

class DesktopHsWindowObjectsTest : public testing::DesktopTest {
protected:
  // The skin-effect wire solved by the program and its results opened in the desktop.
  pg::HsFieldFrame* OpenWire() {
    std::vector<kv::examples::WrittenExample> written;
    EXPECT_EQ(kv::examples::WriteExamples(folder / "wire", &written, "skin_effect_wire"), "");
    const std::filesystem::path results = testing::SolveInBatch(written.at(0).problem);
    EXPECT_FALSE(results.empty()) << "solved in batch";
    if (results.empty()) return nullptr;
    if (Start({results.string()}) != StartResult::Running) return nullptr;
    testing::Pump();
    const auto children = Main().Children();
    if (children.size() != 1u) return nullptr;
    return dynamic_cast<pg::HsFieldFrame*>(children[0]);
  }

  ComPtr<Autoplex::IResult> ResultOf(kv::doc::Document* doc) {
    ComPtr<Autoplex::IResult> result;
    EXPECT_EQ(Autoplex::QueryThunkInterface(doc, Autoplex::IResult::iid, reinterpret_cast<void**>(result.Put())), S_OK);
    return result;
  }

  template <class V>
  static V* ViewOf(kv::doc::Document* doc) {
    for (kv::doc::View* v : doc->Views())
      if (auto* found = dynamic_cast<V*>(v)) return found;
    return nullptr;
  }
};

TEST_F(DesktopHsWindowObjectsTest, TheXYPlotWindowTakesAndPutsPicturesZoomsAndEndsWithItsWindow) {
  pg::HsFieldFrame* frame = OpenWire();
  ASSERT_NE(frame, nullptr);
  pg::HsFieldView* view = frame->MainView();
  DavuZaduzEddy::ShowDoc* doc = view->Eddy();
  ASSERT_NE(doc, nullptr);
  ComPtr<Autoplex::IResult> result = ResultOf(doc);
  ASSERT_TRUE(result);

  // Without a contour of one branch there is neither a plot nor a table.
  ComPtr<kv::com::IDispatch> made;
  EXPECT_EQ(result->XYPlotWindow(nullptr, made.Put()), Code(10022));
  EXPECT_EQ(result->TableWindow(nullptr, made.Put()), Code(10023));
  EXPECT_FALSE(made);
  EXPECT_EQ(result->XYPlotWindow(nullptr, nullptr), kv::com::E_POINTER);
  EXPECT_EQ(result->TimePlot(made.Put()), kv::com::E_NOTIMPL);

  // A radius of the wire.
  const double metres = kv::post::hs::UnitMetres(doc->Props().lengthUnit);
  const float ra = static_cast<float>(2e-3 / metres);
  view->AddContourLine({0, 0}, {ra * 0.999f, 0}, 0);
  ASSERT_EQ(result->XYPlotWindow(nullptr, made.Put()), S_OK);
  ComPtr<Autoplex::XYPlotWindow> plot = As<Autoplex::XYPlotWindow>(made.Get());
  ASSERT_TRUE(plot);
  std::int32_t type = 0;
  EXPECT_EQ(plot->get_WindowType(&type), S_OK);
  EXPECT_EQ(type, 4);
  pg::HsXYPlotView* plotView = ViewOf<pg::HsXYPlotView>(doc);
  ASSERT_NE(plotView, nullptr);
  auto* plotFrame = dynamic_cast<pg::HsXYPlotFrame*>(plotView->GetParentFrame());
  ASSERT_NE(plotFrame, nullptr);
  testing::Pump();
  // The window open is handed out again.
  ASSERT_EQ(result->XYPlotWindow(nullptr, made.Put()), S_OK);
  EXPECT_EQ(ViewOf<pg::HsXYPlotView>(doc), plotView);
  kv::com::BString caption;
  EXPECT_EQ(plot->get_Caption(&caption), S_OK);
  EXPECT_FALSE(caption.ToUtf8().empty());

  // A new plot: grid, closed frame and markers; one family of every quantity offered, the
  // colour map's quantity drawn; the argument runs along the contour.
  ComPtr<Autoplex::PlotPicture> picture;
  ASSERT_EQ(plot->get_PlotPicture(picture.Put()), S_OK);
  kv::com::VariantBool on = 0;
  picture->get_Grid(&on);
  EXPECT_EQ(on, VARIANT_TRUE);
  picture->get_Markers(&on);
  EXPECT_EQ(on, VARIANT_TRUE);
  double lo = -1, hi = -1;
  picture->get_ArgumentLimit(0, &lo);
  picture->get_ArgumentLimit(1, &hi);
  EXPECT_EQ(lo, 0.0);
  EXPECT_NEAR(hi, ra * 0.999, 1e-4 * ra);
  const std::vector<int> offered = plotView->Quantities();
  ASSERT_GT(offered.size(), 2u);
  std::int32_t first = 0;
  EXPECT_EQ(picture->get_Quantity(&first), S_OK);
  EXPECT_EQ(first, Autoplex::HarmonicAutomationIdFromQuantity(offered.front() - 5, doc->Kind()));
  ASSERT_EQ(plotView->Curves().size(), 1u);
  const int drawn = plotView->Curves().front() - 5;
  const std::int32_t drawnId = Autoplex::HarmonicAutomationIdFromQuantity(drawn, doc->Kind());
  picture->get_CurveShown(drawnId, &on);
  EXPECT_EQ(on, VARIANT_TRUE);
  picture->get_CurveShown(-1, &on);
  EXPECT_EQ(on, VARIANT_TRUE) << "an id that names no quantity asks for the whole family";
  EXPECT_EQ(picture->put_Quantity(4999), S_FALSE);

  // Another quantity's curve, no grid and the values between 0.99 and 1.01: nothing changes
  // before the picture is put back.
  int other = -1;
  for (const int id : offered)
    if (id - 5 != drawn && Autoplex::HarmonicAutomationIdFromQuantity(id - 5, doc->Kind()) > 0) {
      other = id - 5;
      break;
    }
  ASSERT_GE(other, 0);
  EXPECT_EQ(picture->put_CurveShown(Autoplex::HarmonicAutomationIdFromQuantity(other, doc->Kind()), VARIANT_TRUE), S_OK);
  EXPECT_EQ(picture->put_Grid(VARIANT_FALSE), S_OK);
  EXPECT_EQ(picture->put_ValueLimit(0, 1.0), S_OK);
  EXPECT_EQ(picture->put_ValueLimit(1, 1.0), S_OK);
  EXPECT_EQ(plotView->Curves().size(), 1u);
  EXPECT_EQ(plotView->frameFlags, 19);
  EXPECT_EQ(plot->put_PlotPicture(picture.Get()), S_OK);
  EXPECT_EQ(plotView->Curves(), (std::vector<int>{5 + drawn, 5 + other}));
  EXPECT_EQ(plotView->frameFlags, 18) << "the closed frame and markers stay";
  EXPECT_NEAR(plotView->GetDataRange().y0, 0.99, 1e-6);
  EXPECT_NEAR(plotView->GetDataRange().y1, 1.01, 1e-6);
  // The legend checks the curve it draws.
  ASSERT_NE(plotFrame->Legend(), nullptr);
  // (A node per curve group, the current one checked; the group's curves below it.)
  ASSERT_LT(plotView->CurrentGroup(), plotFrame->Legend()->topLevelItemCount());
  QTreeWidgetItem* group = plotFrame->Legend()->topLevelItem(plotView->CurrentGroup());
  EXPECT_EQ(group->checkState(0), Qt::Checked);
  int checked = 0;
  for (int i = 0; i < group->childCount(); ++i) checked += group->child(i)->checkState(0) == Qt::Checked;
  EXPECT_EQ(checked, 2);
  // The value limits hold until the samples are taken again.
  ComPtr<Autoplex::PlotPicture> again;
  ASSERT_EQ(plot->get_PlotPicture(again.Put()), S_OK);
  double value = 0;
  again->get_ValueLimit(0, &value);
  EXPECT_NEAR(value, 0.99, 1e-6);
  again->put_ValueLimit(0, 0.1);
  again->get_ValueLimit(0, &value);
  EXPECT_EQ(value, static_cast<double>(0.1f));

  // The component and the phase come back with the picture.
  pg::ChangePhase(*doc, 30);
  plotView->Table()->component = 0;
  plotView->Rebuild();
  ComPtr<Autoplex::PlotPicture> at30;
  ASSERT_EQ(plot->get_PlotPicture(at30.Put()), S_OK);
  pg::ChangePhase(*doc, 0);
  plotView->Table()->component = 2;
  plotView->Rebuild();
  ASSERT_EQ(plot->put_PlotPicture(at30.Get()), S_OK);
  EXPECT_NEAR(doc->GetPhase(), 30, 1e-9);
  EXPECT_EQ(plotView->Table()->component, 0);

  // Zoom to a rectangle and back.
  const kv::ui::DataRange whole = plotView->GetDataRange();
  const double y0 = whole.y0 + 0.25 * (whole.y1 - whole.y0), y1 = whole.y0 + 0.75 * (whole.y1 - whole.y0);
  EXPECT_EQ(plot->Zoom(P(0.2 * ra, y0).Get(), P(0.6 * ra, y1).Get()), S_OK);
  const kv::ui::DataRange zoomed = plotView->GetDataRange();
  EXPECT_NEAR(zoomed.x0, 0.2 * ra, 0.02 * ra);
  EXPECT_NEAR(zoomed.x1, 0.6 * ra, 0.02 * ra);
  EXPECT_EQ(plot->Zoom(nullptr, nullptr), S_OK);
  EXPECT_NEAR(plotView->GetDataRange().x1, whole.x1, 1e-6 * ra);

  // The legend: shown with the window, copied, closed.
  kv::com::VariantBool visible = 0;
  EXPECT_EQ(plot->get_LegendVisible(&visible), S_OK);
  EXPECT_EQ(visible, VARIANT_TRUE);
  EXPECT_EQ(plot->CopyLegendToClipboard(), S_OK);
  EXPECT_EQ(plot->put_LegendVisible(VARIANT_FALSE), S_OK);
  EXPECT_EQ(plotFrame->Legend(), nullptr);
  EXPECT_EQ(plot->CopyLegendToClipboard(), S_FALSE);
  EXPECT_EQ(plot->put_LegendVisible(VARIANT_TRUE), S_OK);
  EXPECT_NE(plotFrame->Legend(), nullptr);
  // No curve shown: the legend closes with the picture put back.
  picture->put_CurveShown(-1, VARIANT_FALSE);
  EXPECT_EQ(plot->put_PlotPicture(picture.Get()), S_OK);
  EXPECT_TRUE(plotView->Curves().empty());
  EXPECT_EQ(plotFrame->Legend(), nullptr);

  // The picture of the window taken back from the picture; the window's end. The plot holds
  // its contour for automation: clearing it changes nothing, closing the window gives it back.
  ComPtr<Autoplex::Window> back;
  ASSERT_EQ(picture->get_PlotWindow(back.Put()), S_OK);
  back->get_WindowType(&type);
  EXPECT_EQ(type, 4);
  EXPECT_TRUE(plotView->HoldsContour());
  view->ClearContour();
  testing::Pump();
  EXPECT_EQ(ViewOf<pg::HsXYPlotView>(doc), plotView);
  EXPECT_EQ(plot->Close(VARIANT_FALSE, kv::com::BString()), S_OK);
  testing::Pump();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(ViewOf<pg::HsXYPlotView>(doc), nullptr);
  EXPECT_FALSE(view->ContourLocked());
  EXPECT_EQ(plot->get_WindowType(&type), S_OK);
  EXPECT_EQ(plot->get_LegendVisible(&visible), kv::com::RPC_E_DISCONNECTED);
  EXPECT_EQ(plot->get_PlotPicture(again.Put()), kv::com::RPC_E_DISCONNECTED);
  EXPECT_EQ(picture->get_PlotWindow(back.Put()), S_FALSE);
  EXPECT_EQ(plot->put_PlotPicture(picture.Get()), kv::com::RPC_E_DISCONNECTED);
}

TEST_F(DesktopHsWindowObjectsTest, TheTableWindowsColumnsAndRowsAlongTheWiresRadius) {
  pg::HsFieldFrame* frame = OpenWire();
  ASSERT_NE(frame, nullptr);
  pg::HsFieldView* view = frame->MainView();
  DavuZaduzEddy::ShowDoc* doc = view->Eddy();
  ASSERT_NE(doc, nullptr);
  ComPtr<Autoplex::IResult> result = ResultOf(doc);
  ASSERT_TRUE(result);
  const double metres = kv::post::hs::UnitMetres(doc->Props().lengthUnit);
  const float ra = static_cast<float>(2e-3 / metres);
  view->AddContourLine({0, 0}, {ra * 0.999f, 0}, 0);

  ComPtr<kv::com::IDispatch> made;
  ASSERT_EQ(result->TableWindow(nullptr, made.Put()), S_OK);
  ComPtr<Autoplex::TableWindow> table = As<Autoplex::TableWindow>(made.Get());
  ASSERT_TRUE(table);
  std::int32_t type = 0;
  EXPECT_EQ(table->get_WindowType(&type), S_OK);
  EXPECT_EQ(type, 5);
  pg::HsTableView* tableView = ViewOf<pg::HsTableView>(doc);
  ASSERT_NE(tableView, nullptr);
  const pg::HsTable& t = *tableView->Table();

  // Columns: the distance first, then the coordinates, the normal and the quantities.
  ComPtr<Autoplex::Columns> columns;
  ASSERT_EQ(table->get_Columns(columns.Put()), S_OK);
  std::int32_t count = 0, id = 0;
  ASSERT_EQ(columns->get_Count(&count), S_OK);
  int visible = 0;
  for (int p = 0; p < t.ColumnCount(); ++p) visible += (t.shownMask >> t.IdAt(p)) & 1;
  EXPECT_EQ(count, visible);
  ComPtr<Autoplex::TableColumn> column;
  ASSERT_EQ(columns->get_Item(1, -1, column.Put()), S_OK);
  column->get_Id(&id);
  EXPECT_EQ(id, 1002);
  EXPECT_EQ(columns->get_Item(-1, -1, column.Put()), Code(10000));
  EXPECT_EQ(columns->get_Item(-1, 1005, column.Put()), Code(10025));
  // A quantity column hidden through its object and shown again by its public id.
  const int quantity = t.IdAt(5) - 5;
  const std::int32_t publicId = Autoplex::HarmonicAutomationIdFromQuantity(quantity, doc->Kind());
  ASSERT_EQ(columns->get_Item(-1, publicId, column.Put()), S_OK);
  std::int32_t index = 0;
  column->get_Index(&index);
  EXPECT_EQ(index, 6);
  EXPECT_EQ(columns->Remove(column.Get()), S_OK);
  EXPECT_FALSE((t.shownMask >> (5 + quantity)) & 1);
  EXPECT_EQ(tableView->GetColumnWidth(t.PositionOf(5 + quantity)), 0);
  columns->get_Count(&count);
  EXPECT_EQ(count, visible - 1);
  EXPECT_EQ(columns->get_Item(-1, publicId, column.Put()), S_FALSE);
  EXPECT_EQ(columns->Add(publicId, column.Put()), S_OK);
  EXPECT_TRUE((t.shownMask >> (5 + quantity)) & 1);
  // The headings' parts.
  kv::com::VariantBool on = 0;
  columns->get_ShowNames(&on);
  EXPECT_EQ(on, VARIANT_FALSE);
  EXPECT_EQ(columns->put_ShowNames(VARIANT_TRUE), S_OK);
  EXPECT_TRUE(t.flags & pg::HsTableFlags::kName);
  // Every visible column once through the enumerator.
  ComPtr<kv::com::IUnknown> enumerator;
  ASSERT_EQ(columns->get__NewEnum(enumerator.Put()), S_OK);
  ComPtr<kv::com::IEnumVARIANT> each = As<kv::com::IEnumVARIANT>(enumerator.Get());
  ASSERT_TRUE(each);
  int listed = 0;
  for (;;) {
    kv::com::Variant item;
    std::uint32_t fetched = 0;
    if (each->Next(1, &item, &fetched) != S_OK || fetched != 1) break;
    ++listed;
  }
  EXPECT_EQ(listed, visible);

  // Rows: laid out by count, read in order along the radius.
  ComPtr<Autoplex::Rows> rows;
  ASSERT_EQ(table->get_Rows(rows.Put()), S_OK);
  EXPECT_EQ(rows->SetCount(1, VARIANT_FALSE), Code(35412));
  EXPECT_EQ(rows->SetStep(0, VARIANT_FALSE), Code(35411));
  ASSERT_EQ(rows->SetCount(11, VARIANT_FALSE), S_OK);
  ASSERT_EQ(rows->get_Count(&count), S_OK);
  EXPECT_EQ(count, 11);
  EXPECT_EQ(static_cast<int>(t.Rows().size()), 11);
  double previous = -1;
  for (int i = 1; i <= count; ++i) {
    ComPtr<Autoplex::TableRow> row;
    ASSERT_EQ(rows->get_Item(kv::com::Variant::FromI4(i), row.Put()), S_OK);
    double distance = -1;
    ASSERT_EQ(row->get_Distance(&distance), S_OK);
    EXPECT_GT(distance, previous);
    previous = distance;
    ComPtr<Autoplex::Point> point;
    ASSERT_EQ(row->get_Point(point.Put()), S_OK);
    double x = 0, y = 0;
    point->get_X(&x), point->get_Y(&y);
    EXPECT_NEAR(x, distance, 1e-5 * ra);
    EXPECT_NEAR(y, 0, 1e-6 * ra);
    ComPtr<Autoplex::Point> normal;
    ASSERT_EQ(row->get_Normal(normal.Put()), S_OK);
    normal->get_Y(&y);
    EXPECT_NEAR(std::abs(y), 1, 1e-6);
    ComPtr<kv::com::IDispatch> fieldPoint;
    EXPECT_EQ(row->get_FieldPoint(fieldPoint.Put()), S_OK);
    EXPECT_TRUE(As<Autoplex::FieldPointHE>(fieldPoint.Get()));
  }
  EXPECT_NEAR(previous, ra * 0.999, 1e-4 * ra);
  ComPtr<Autoplex::TableRow> row;
  EXPECT_EQ(rows->get_Item(kv::com::Variant::FromI4(12), row.Put()), Code(10001));

  // A row inserted between two, selected alone; one at an existing row's distance selects it.
  const double between = 0.15 * ra * 0.999;
  ASSERT_EQ(rows->Insert(between, row.Put()), S_OK);
  rows->get_Count(&count);
  EXPECT_EQ(count, 12);
  double distance = 0;
  row->get_Distance(&distance);
  EXPECT_NEAR(distance, between, 1e-5 * ra);
  kv::com::VariantBool selected = 0;
  row->get_Selected(&selected);
  EXPECT_EQ(selected, VARIANT_TRUE);
  ComPtr<Autoplex::TableRow> none;
  EXPECT_EQ(rows->Insert(-1, none.Put()), S_FALSE);
  EXPECT_EQ(rows->Insert(ra, none.Put()), S_FALSE);
  EXPECT_FALSE(none);

  // Rows 2 and 3 (0-based positions 2 to 3) selected and removed.
  ASSERT_EQ(rows->Select(kv::com::Variant::FromI4(2), kv::com::Variant::FromI4(4)), S_OK);
  std::int32_t removed = 0;
  ASSERT_EQ(rows->RemoveSelected(&removed), S_OK);
  EXPECT_EQ(removed, 2);
  rows->get_Count(&count);
  EXPECT_EQ(count, 10);
  EXPECT_EQ(table->CopyTable(), S_OK);

  // The window's end.
  tableView->GetParentFrame()->DestroyFrame();
  testing::Pump();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(rows->get_Count(&count), kv::com::RPC_E_DISCONNECTED);
  EXPECT_EQ(row->get_Distance(&distance), kv::com::RPC_E_DISCONNECTED);
  EXPECT_EQ(table->get_Columns(columns.Put()), kv::com::RPC_E_DISCONNECTED);
}

}  // namespace
}  // namespace kv::desktop
