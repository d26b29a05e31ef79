#pragma once
// The XY plot and table windows of the harmonic and stress results documents as automation
// objects. They answer the same interfaces as the general postprocessor's (XYPlotWindow with its
// PlotPicture, TableWindow with its Columns and Rows), with the postprocessor's own quantity ids;
// the plot draws one family, every quantity the window offers, and a harmonic picture also keeps
// the component shown and the document's phase. The objects reach the windows through the access
// objects the desktop hands out for a frame while it lives (RPC_E_DISCONNECTED once it has gone).

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "automation/idl/results.h"
#include "automation/results/field_points.h"

namespace kv::doc {
class Document;
class Frame;
class View;
}  // namespace kv::doc

namespace Autoplex {

/// A live harmonic or stress XY plot window.
class HsPlotAccess {
public:
  virtual ~HsPlotAccess() = default;
  /// The field view whose contour the plot follows.
  virtual kv::doc::View* FieldView() const = 0;
  /// The local quantity numbers the plot can draw, in the legend's order.
  virtual std::vector<int> Quantities() const = 0;
  /// The quantities drawn, in the order of their pens.
  virtual std::vector<int> Curves() const = 0;
  virtual void SetCurves(const std::vector<int>& quantities) = 0;
  virtual std::uint32_t AxesFlags() const = 0;
  virtual void SetAxesFlags(std::uint32_t flags) = 0;
  /// The value axis's lower and upper limit as drawn.
  virtual std::array<float, 2> ValueLimits() const = 0;
  /// Limits that hold until the samples are taken again (put in order and rounded as drawn).
  virtual void SetValueLimits(float lower, float upper) = 0;
  virtual double ContourLength() const = 0;
  /// Harmonic plots: 0 at the phase, 1 RMS, 2 amplitude (stress plots: 0).
  virtual int Component() const = 0;
  virtual void SetComponent(int component) = 0;
  /// Harmonic plots: the document's phase in degrees, its views told.
  virtual void SetPhase(double degrees) = 0;
  /// Axes, curves and legend drawn again.
  virtual void Recalculate() = 0;
  /// To the rectangle between two corners in plot coordinates (x0, y0, x1, y1), or one step
  /// back in the zoom history (null).
  virtual void Zoom(const std::array<float, 4>* corners) = 0;
  virtual bool LegendShown() const = 0;
  virtual void ShowLegend(bool on) = 0;
  virtual void CopyLegend() = 0;
  virtual HRESULT Copy() = 0;
  virtual HRESULT CopySized(int width, int height, int bits) = 0;
};

/// A live harmonic or stress table window. Column ids: 0 to 4 the fixed columns, 5 + q local
/// quantity q; the flags word holds the heading bits (1 name, 2 symbol, 4 unit, 8 widths from
/// the headings) and the row rule's (0x10 by step, 0x40 rows at the stretch ends).
class HsTableAccess {
public:
  virtual ~HsTableAccess() = default;
  virtual kv::doc::View* FieldView() const = 0;
  virtual int ColumnCount() const = 0;
  virtual int IdAt(int position) const = 0;
  /// -1 for an id the table has not.
  virtual int PositionOf(int id) const = 0;
  /// Bit id set for every visible column.
  virtual std::uint64_t Shown() const = 0;
  /// Visible columns, headings and widths again.
  virtual void SetShown(std::uint64_t shown) = 0;
  virtual int Flags() const = 0;
  /// Headings and widths again.
  virtual void SetFlags(int flags) = 0;
  /// The rule's count and step (model length unit), then every row laid out again.
  virtual void LayOut(int count, double step) = 0;
  virtual int RowCount() const = 0;
  /// Distance along its branch, point and contour normal of a row; false when there is none.
  virtual bool RowPlace(int row, double* distance, double point[2], double normal[2]) const = 0;
  /// A row at a distance along the whole contour (an existing one within the tolerance),
  /// selected alone and scrolled into view: its index, -1 off the contour.
  virtual int Insert(double distance) = 0;
  virtual bool Selected(int row) const = 0;
  virtual void Select(int row, bool on) = 0;
  /// Deletes the selected rows.
  virtual void RemoveSelected() = 0;
  /// The selected rows as text and "Csv" on the clipboard.
  virtual HRESULT Copy() = 0;
  /// The distance within which two rows are one (model length unit).
  virtual double Tolerance() const = 0;
};

struct HsWindowServices {
  /// The harmonic and stress field views of a document, in view order.
  std::function<std::vector<kv::doc::View*>(kv::doc::Document*)> fieldViews;
  /// The branch count of a field view's contour.
  std::function<std::size_t(kv::doc::View*)> branchCount;
  /// Opens the XY plot or the table of a field view, or activates the one open; its frame, or
  /// null.
  std::function<kv::doc::Frame*(kv::doc::View*)> openPlot, openTable;
  /// The windows while their frames live (null once they have gone).
  std::function<std::unique_ptr<HsPlotAccess>(kv::doc::Frame*)> plot;
  std::function<std::unique_ptr<HsTableAccess>(kv::doc::Frame*)> table;
};

void SetHsWindowServices(HsWindowServices services);
/// How a contour object handed to the result object names the harmonic or stress field view
/// it was made on (null for an object of another kind).
void SetHsContourViewResolver(std::function<kv::doc::View*(kv::com::IDispatch* contour)> resolver);

/// The result object's window slots for harmonic and stress results: kind 0 the XY plot along
/// the contour of the given contour object (without one, the first field view whose contour has
/// one branch; message 10022 without such a contour), kind 1 the table along it (a contour with
/// a branch; message 10023); S_FALSE when the window cannot be opened. Other kinds E_NOTIMPL.
HRESULT OpenHsWindow(const std::shared_ptr<HarmonicLink>& link, int kind, kv::com::IDispatch* argument,
                     kv::com::IDispatch** out);
HRESULT OpenHsWindow(const std::shared_ptr<StressLink>& link, int kind, kv::com::IDispatch* argument,
                     kv::com::IDispatch** out);

/// The window object of a frame that is one of the document's XY plot or table windows, as its
/// typed object (XYPlotWindow or TableWindow); S_FALSE for any other frame.
HRESULT HsWindowOfFrame(const std::shared_ptr<HarmonicLink>& link, kv::doc::Frame* frame, Window** out);
HRESULT HsWindowOfFrame(const std::shared_ptr<StressLink>& link, kv::doc::Frame* frame, Window** out);

}  // namespace Autoplex
