#pragma once
// The automation object of a results document (any of the three postprocessors). Its results
// slots pass on to the document's results side (INondocResult), which the results objects'
// library installs; without it they answer E_NOTIMPL. The problem, the export settings and the
// argument checks of the grid export and the value requests are answered here.

#include <functional>
#include <memory>

#include "automation/objects/document_thunk.h"
#include "kit/format/float_rect.h"
#include "platform/com/values/safe_array.h"

class CProblemDoc;
namespace kv::doc {
class Frame;
}

namespace Autoplex {

/// The results side of one results document: what the result object's results slots do.
class INondocResult {
public:
  virtual ~INondocResult() = default;
  virtual HRESULT LocalValues(Point* point, kv::com::IDispatch** fieldPoint) = 0;
  /// The current layer's time (0 without time layers).
  virtual double GetTime() = 0;
  virtual void SelectNearestTime(double t) = 0;
  /// Null without time layers.
  virtual kv::com::SafeArrayPtr GetTimeLayers() = 0;
  virtual HRESULT GetQuantityAll(std::int32_t id, kv::com::IDispatch** quantity) = 0;
  virtual HRESULT CircuitResult(kv::com::IDispatch** circuitResult) = 0;
  virtual HRESULT FieldQuantitiesAt(Point* point, kv::com::IDispatch** quantities) = 0;
  virtual HRESULT FieldQuantitiesOn(kv::com::IDispatch* contour, kv::com::IDispatch** quantities) = 0;
  virtual HRESULT GetQuantity(std::int32_t id, kv::com::IDispatch* contour, kv::com::IDispatch** quantity) = 0;
  virtual HRESULT FieldWindow(std::int32_t index, kv::com::IDispatch** window) = 0;
  /// The XY plot (0), table (1), time plot (2) or time table (3) window; the argument is the
  /// contour or the point a client gave. E_NOTIMPL where the side has no such windows.
  virtual HRESULT PlotWindow(int kind, kv::com::IDispatch* argument, kv::com::IDispatch** window) {
    (void)kind, (void)argument, (void)window;
    return kv::com::E_NOTIMPL;
  }
  /// The window object of its own kind (field, plot or table window) of one of the document's
  /// frames, counted into *out; S_FALSE when the frame is none of them.
  virtual HRESULT WindowOfFrame(kv::doc::Frame* frame, Window** out) {
    (void)frame;
    *out = nullptr;
    return kv::com::S_FALSE;
  }
  /// A client's integrand (kinds 1 and 3 along the contour, 2 and 4 over the area it encloses;
  /// with wholeModel over every block in use) as a new quantity. E_NOTIMPL where the side has
  /// no integrations.
  virtual HRESULT CustomIntegral(kv::com::IDispatch* integrand, int kind, kv::com::IDispatch* contour, bool wholeModel,
                                 kv::com::IDispatch** quantity) {
    (void)integrand, (void)kind, (void)contour, (void)wholeModel, (void)quantity;
    return kv::com::E_NOTIMPL;
  }
  /// The rectangle the export settings start from (x1, y1, x2, y2 as left, top, right, bottom).
  virtual RectF ExportExtent() = 0;
  /// The settings' format is one of 0, 1, 2 and 100 (checked by the result object).
  virtual HRESULT ExportGrid(ExportSettings* settings, const kv::com::Variant& quantities) = 0;
};

/// Makes the results side of a results document (null: the document is not one it knows).
using ResultsConnector = std::function<std::unique_ptr<INondocResult>(kv::doc::Document*)>;
void SetResultsConnector(ResultsConnector connector);

class CShowDocThunk final : public IDocumentThunk<CShowDocThunk, IResult> {
public:
  static constexpr kv::com::IID ErrorInfoIids[] = {IResult::iid, IDocument::iid};

  /// The problem whose results the document shows (not owned).
  void SetProblem(CProblemDoc* problem) { problem_ = problem; }
  /// The typed window object of one of the document's frames (S_FALSE: none).
  HRESULT WindowOfFrame(kv::doc::Frame* frame, Window** out);

  HRESULT ExportGrid(ExportSettings* settings, const kv::com::Variant& quantities) override;
  HRESULT SaveState(const kv::com::BString& name) override;
  HRESULT LoadState(const kv::com::BString& name) override;
  HRESULT LocalValues(Point* point, kv::com::IDispatch** fieldPoint) override;
  HRESULT get_Time(double* time) override;
  HRESULT put_Time(double time) override;
  HRESULT get_TimeLayers(kv::com::SafeArrayPtr* times) override;
  HRESULT GetQuantityAll(std::int32_t id, kv::com::IDispatch** quantity) override;
  HRESULT get_CircuitResult(kv::com::IDispatch** circuitResult) override;
  HRESULT FieldQuantitiesAt(Point* point, kv::com::IDispatch** quantities) override;
  HRESULT GetQuantity(std::int32_t id, kv::com::IDispatch* contour, kv::com::IDispatch** quantity) override;
  HRESULT FieldWindow(std::int32_t index, kv::com::IDispatch** window) override;
  HRESULT XYPlotWindow(kv::com::IDispatch* contour, kv::com::IDispatch** window) override;
  HRESULT TableWindow(kv::com::IDispatch* contour, kv::com::IDispatch** window) override;
  HRESULT TimePlot(kv::com::IDispatch** window) override;
  HRESULT TimeTable(Point* point, kv::com::IDispatch** window) override;
  HRESULT FieldQuantitiesOn(kv::com::IDispatch* contour, kv::com::IDispatch** quantities) override;
  HRESULT get_Problem(IProblem** problem) override;
  HRESULT get_ExportSettings(ExportSettings** settings) override;
  HRESULT GetValue(const kv::com::Variant& integrand, std::int32_t type, const kv::com::Variant& contour,
                   kv::com::IDispatch** quantity) override;
  HRESULT GetValueAll(const kv::com::Variant& integrand, std::int32_t type, kv::com::IDispatch** quantity) override;

private:
  HRESULT FirstWindowState(const kv::com::BString& name, bool save);
  void OnDetached() override {
    problem_ = nullptr;
    results_.reset();
  }
  /// The document's results side, made on first use; null when detached or unknown.
  INondocResult* Results();
  CProblemDoc* problem_ = nullptr;
  std::unique_ptr<INondocResult> results_;
  bool connected_ = false;
};

}  // namespace Autoplex
