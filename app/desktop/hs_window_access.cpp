/*
 * Builds the set of functions through which the automation objects open, find and drive the
 * harmonic and stress XY plot and table windows. The opening functions start from a field view;
 * plot and table take a frame, check that it is still a live child window of the right kind, and
 * wrap it in a small access object. That object owns nothing and passes each call on to the
 * window's view and table. Quantities have one numbering outside and another in the plot view, 5
 * higher, and PlotAccess converts between them both ways.
 */
#include "app/desktop/hs_window_access.h"

#include <QApplication>
#include <QClipboard>
#include <algorithm>
#include <vector>

#include "app/desktop/main_frame.h"
#include "platform/doc/document.h"
#include "platform/gui/frames.h"
#include "platform/gui/list_ctrl.h"
#include "post/gui/hsfield/hs_field_frame.h"
#include "post/gui/hsfield/hs_field_view.h"
#include "post/gui/plots/hs_table_window.h"
#include "post/gui/plots/hs_xyplot_window.h"

namespace kv::desktop {
namespace {

namespace pg = kv::post::gui;

// The field view an XY plot or table opens from.
pg::HsFieldView* OpeningView(kv::doc::View* view) { return dynamic_cast<pg::HsFieldView*>(view); }

class PlotAccess final : public Autoplex::HsPlotAccess {
public:
  // Keeps plain references, so the object may be used only while the window is open.
  PlotAccess(pg::HsXYPlotFrame& frame, pg::HsXYPlotView& view) : frame_(frame), view_(view) {}

  kv::doc::View* FieldView() const override { return view_.Source(); }
  std::vector<int> Quantities() const override { return Numbers(view_.Quantities()); }
  std::vector<int> Curves() const override { return Numbers(view_.Curves()); }
  // The inverse of Numbers(): quantities 0 and 2 become the view's ids 5 and 7.
  void SetCurves(const std::vector<int>& quantities) override {
    std::vector<int> ids;
    for (const int q : quantities) ids.push_back(5 + q);
    view_.SetCurves(ids);
  }
  std::uint32_t AxesFlags() const override { return static_cast<std::uint32_t>(view_.frameFlags); }
  void SetAxesFlags(std::uint32_t flags) override { view_.frameFlags = static_cast<int>(flags); }
  std::array<float, 2> ValueLimits() const override {
    const kv::ui::DataRange r = view_.GetDataRange();
    return {r.y0, r.y1};
  }
  void SetValueLimits(float lower, float upper) override { view_.SetValueLimits(lower, upper); }
  // The third value of the last sample serves as the whole length, which relies on the samples
  // being in order along the contour; 0 without samples.
  double ContourLength() const override {
    const auto& samples = view_.Samples();
    return samples.empty() ? 0.0 : static_cast<double>(samples.back()[2]);
  }
  int Component() const override {
    const pg::HsTable* table = view_.Table();
    return table != nullptr && table->Harmonic() ? table->component : 0;
  }
  // Does nothing for a table that is not harmonic or when the component is the same, which spares
  // a rebuild. The table is changed first because the view is rebuilt from it.
  void SetComponent(int component) override {
    pg::HsTable* table = view_.Table();
    if (table == nullptr || !table->Harmonic() || table->component == component) return;
    table->component = component;
    view_.Rebuild();
  }
  // The phase belongs to the field document behind the source view, not to the plot; without a
  // source view or an eddy document the call has no effect.
  void SetPhase(double degrees) override {
    pg::HsFieldView* source = view_.Source();
    DavuZaduzEddy::ShowDoc* doc = source != nullptr ? source->Eddy() : nullptr;
    if (doc != nullptr) pg::ChangePhase(*doc, degrees);
  }
  void Recalculate() override {
    view_.UpdateAxes();
    view_.Invalidate();
    view_.RenderNow();
  }
  // Null corners send the other zoom command with an empty rectangle. Otherwise the corners are
  // plot values turned into logical coordinates, where their order may be reversed: left 300 and
  // right 120 are swapped to 120 and 300 before the zoom.
  void Zoom(const std::array<float, 4>* corners) override {
    if (corners == nullptr) return view_.OnZoom(32836, {});
    gfx::Rect r = view_.PlotRectToLogical(RectF{(*corners)[0], (*corners)[1], (*corners)[2], (*corners)[3]});
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
    view_.OnZoom(32835, r);
  }
  bool LegendShown() const override { return frame_.Legend() != nullptr; }
  void ShowLegend(bool on) override {
    if (on) frame_.ShowLegend();
    else frame_.CloseLegend();
  }
  // Copies the legend as it is drawn in its widget, so a closed legend leaves the clipboard as it
  // was.
  void CopyLegend() override {
    if (frame_.Legend() != nullptr && QApplication::clipboard() != nullptr)
      QApplication::clipboard()->setImage(frame_.Legend()->grab().toImage());
  }
  kv::com::HRESULT Copy() override {
    kv::ui::CopyViewToClipboard(view_);
    return kv::com::S_OK;
  }
  kv::com::HRESULT CopySized(int width, int height, int bits) override {
    kv::ui::CopyPictureSized(view_, width, height, bits);
    return kv::com::S_OK;
  }

private:
  static std::vector<int> Numbers(const std::vector<int>& ids) {
    std::vector<int> q;
    for (const int id : ids) q.push_back(id - 5);
    return q;
  }
  pg::HsXYPlotFrame& frame_;
  pg::HsXYPlotView& view_;
};

class TableAccess final : public Autoplex::HsTableAccess {
public:
  // The table must be the view's own: setters write to the table and then have the view refresh
  // from it.
  TableAccess(pg::HsTableView& view, pg::HsTable& table) : view_(view), table_(table) {}

  kv::doc::View* FieldView() const override { return view_.Source(); }
  int ColumnCount() const override { return table_.ColumnCount(); }
  int IdAt(int position) const override { return table_.IdAt(position); }
  // Ids outside 0 to kHsColumnIds - 1 are answered here with -1 and never reach the table's
  // lookup.
  int PositionOf(int id) const override { return id >= 0 && id < pg::kHsColumnIds ? table_.PositionOf(id) : -1; }
  std::uint64_t Shown() const override { return table_.shownMask; }
  void SetShown(std::uint64_t shown) override {
    table_.shownMask = shown;
    view_.RefreshColumns();
  }
  int Flags() const override { return table_.flags; }
  void SetFlags(int flags) override {
    table_.flags = flags;
    view_.RefreshColumns();
  }
  // A count or step of zero or less keeps the present value: LayOut(0, 0.5) changes only the step.
  // The rows are refilled in either case.
  void LayOut(int count, double step) override {
    if (count > 0) table_.rowCount = count;
    if (step > 0) table_.step = step;
    view_.Refill();
  }
  int RowCount() const override { return static_cast<int>(table_.Rows().size()); }
  // False only for a row that does not exist, and then the outputs are untouched. A row whose
  // branch or part is not on the contour still returns true, with its point but with zero distance
  // and normal.
  bool RowPlace(int row, double* distance, double point[2], double normal[2]) const override {
    if (row < 0 || row >= RowCount()) return false;
    const pg::HsTableRow& r = table_.Rows()[static_cast<std::size_t>(row)];
    const bool harmonic = table_.Harmonic();
    point[0] = harmonic ? r.ac.x : r.stress.x;
    point[1] = harmonic ? r.ac.y : r.stress.y;
    *distance = 0, normal[0] = normal[1] = 0;
    const kv::post::values::Contour& contour = view_.Contour();
    if (r.branch < 0 || static_cast<std::size_t>(r.branch) >= contour.BranchCount()) return true;
    // The distance is taken within the row's own branch; lengths of earlier branches are not
    // added.
    const kv::post::values::Branch& b = contour.Branches()[static_cast<std::size_t>(r.branch)];
    if (r.part < 0 || static_cast<std::size_t>(r.part) >= b.parts.size()) return true;
    const kv::post::values::Vec2f at{static_cast<float>(point[0]), static_cast<float>(point[1])};
    *distance = b.LengthUpTo(static_cast<std::size_t>(r.part), at);
    const kv::post::values::Vec2f n = b.NormalAt(static_cast<std::size_t>(r.part), at);
    normal[0] = n.x, normal[1] = n.y;
    return true;
  }
  // The new row's index is read from the selection, so this depends on InsertRowAt leaving that
  // row selected. -1 means that nothing was inserted or nothing is selected.
  int Insert(double distance) override {
    if (!view_.InsertRowAt(distance)) return -1;
    const std::vector<std::size_t> rows = view_.SelectedRows();
    return rows.empty() ? -1 : static_cast<int>(rows.front());
  }
  bool Selected(int row) const override { return view_.GetItemState(row, kv::gui::LVIS_SELECTED) != 0; }
  // The last argument is the mask of states to change, so other states of the row, such as the
  // focus, stay as they are.
  void Select(int row, bool on) override {
    view_.SetItemState(row, on ? unsigned{kv::gui::LVIS_SELECTED} : 0u, kv::gui::LVIS_SELECTED);
  }
  void RemoveSelected() override { view_.DeleteSelectedRows(); }
  kv::com::HRESULT Copy() override {
    view_.Copy();
    return kv::com::S_OK;
  }
  double Tolerance() const override { return table_.Tolerance(); }

private:
  pg::HsTableView& view_;
  pg::HsTable& table_;
};

}  // namespace

// The functions capture nothing, so the returned set depends on no local object and can be kept.
Autoplex::HsWindowServices MakeHsWindowServices() {
  Autoplex::HsWindowServices services;
  // The document must not be null; its views of other kinds are left out.
  services.fieldViews = [](kv::doc::Document* document) {
    std::vector<kv::doc::View*> views;
    for (kv::doc::View* view : document->Views())
      if (dynamic_cast<pg::HsFieldView*>(view) != nullptr) views.push_back(view);
    return views;
  };
  services.branchCount = [](kv::doc::View* view) -> std::size_t {
    auto* field = dynamic_cast<pg::HsFieldView*>(view);
    return field != nullptr ? field->ContourOf().BranchCount() : 0;
  };
  services.openPlot = [](kv::doc::View* view) -> kv::doc::Frame* {
    pg::HsFieldView* field = OpeningView(view);
    pg::HsXYPlotFrame* frame = field != nullptr ? pg::OpenHsXYPlot(*field) : nullptr;
    // A plot automation opened keeps its contour (and so the field window) until it closes.
    if (frame != nullptr && frame->View() != nullptr) frame->View()->HoldContour();
    return frame;
  };
  services.openTable = [](kv::doc::View* view) -> kv::doc::Frame* {
    pg::HsFieldView* field = OpeningView(view);
    return field != nullptr ? pg::OpenHsTable(*field) : nullptr;
  };
  // Automation may still hold the frame of a closed window, so the pointer is looked up among the
  // live child frames before use. A plot without a table counts as none.
  services.plot = [](kv::doc::Frame* frame) -> std::unique_ptr<Autoplex::HsPlotAccess> {
    pg::HsXYPlotFrame* plot = LiveChildFrame<pg::HsXYPlotFrame>(frame);
    pg::HsXYPlotView* view = plot != nullptr ? plot->View() : nullptr;
    if (view == nullptr || view->Table() == nullptr) return nullptr;
    return std::make_unique<PlotAccess>(*plot, *view);
  };
  services.table = [](kv::doc::Frame* frame) -> std::unique_ptr<Autoplex::HsTableAccess> {
    pg::HsTableFrame* table = LiveChildFrame<pg::HsTableFrame>(frame);
    pg::HsTableView* view = table != nullptr ? table->View() : nullptr;
    // TableAccess takes the table by reference, so a view without one has to be turned away here.
    if (view == nullptr || view->Table() == nullptr) return nullptr;
    return std::make_unique<TableAccess>(*view, *view->Table());
  };
  return services;
}

}  // namespace kv::desktop
