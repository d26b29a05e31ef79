#pragma once
// The field windows of a general results document and their contours. A field window object
// answers the Window members as the window object of its frame does (type 3) and gives the
// contour of its view; a contour object edits the contour of its view through the view's own
// edit operations (every pane of the window, redrawn, the Values window told). Both reach the
// windows through the field-view services the desktop installs, and check at every call that
// their view still lives (RPC_E_DISCONNECTED once it has gone).

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "automation/idl/results.h"
#include "automation/results/field_points.h"

namespace kv::doc {
class Document;
class Frame;
class View;
}  // namespace kv::doc
namespace kv::post {
class ResultsMesh;
}
namespace kv::post::values {
struct Branch;
class Contour;
struct FieldViewState;
struct PictureSettings;
}

namespace Autoplex {

struct FieldViewServices {
  /// The field views of a document, in view order.
  std::function<std::vector<kv::doc::View*>(kv::doc::Document*)> fieldViews;
  std::function<kv::doc::Frame*(kv::doc::View*)> frame;
  /// The active field view of a field frame (null when it has none).
  std::function<kv::doc::View*(kv::doc::Frame*)> activeView;
  std::function<kv::post::values::Contour*(kv::doc::View*)> contour;
  /// A drawn part (arc angle in radians, 0 straight), its ends snapped to the model objects
  /// within `snap` (model units): typed coordinates do not depend on the window's size.
  std::function<void(kv::doc::View*, float x0, float y0, float x1, float y1, double radians, double snap)> addPart;
  std::function<void(kv::doc::View*, int block)> toggleBlock;
  /// The chain of model edges through the edge appended to the contour's branch.
  std::function<void(kv::doc::View*, int edge)> addEdge;
  std::function<void(kv::doc::View*)> clear, stepBack, reverse;
  /// Without corners to the model's extents with their margin, else to the rectangle of the
  /// two corners (x1, y1, x2, y2 in model units) as a band drawn with the mouse zooms.
  std::function<void(kv::doc::View*, const float* corners)> zoom;
  /// A pick record of the view: mode 0 the position under the cursor, 1 the corners of the last
  /// band, 3 the last click of either button; fills xy (two values, four for the band) and the
  /// key flags, false when nothing was recorded.
  std::function<bool(kv::doc::View*, int mode, bool snapped, double* xy, int* flags)> pick;
  std::function<bool(kv::doc::View*)> legendShown;
  std::function<void(kv::doc::View*, bool)> showLegend;
  /// The legend on the clipboard (while the legend pane exists).
  std::function<void(kv::doc::View*)> copyLegend;
  /// The view's picture settings, and the automatic values of its visible part.
  std::function<kv::post::values::PictureSettings(kv::doc::View*)> settings, autoSettings;
  /// Settings taken whole (raw isoline step from the isoline step), the legend pane recomputed
  /// or, without a colour map, closed, the picture drawn again.
  std::function<void(kv::doc::View*, const kv::post::values::PictureSettings&)> applySettings;
  /// The view's settings, visible rectangle and contour as a picture-settings file keeps them,
  /// and the same applied to the view (the contour to every field view of the document).
  std::function<void(kv::doc::View*, kv::post::values::FieldViewState&)> readState, applyState;
  /// Views that keep their own picture-settings file: it written or read at a path (false when
  /// that failed; a failed read changes nothing).
  std::function<bool(kv::doc::View*, const std::string& path)> saveFile, loadFile;
  /// Views whose colour map shows a component of a harmonic quantity (0 at the phase, 1 RMS,
  /// 2 amplitude): the frame and the view take that component.
  std::function<void(kv::doc::View*, int component)> showComponent;
  /// Harmonic views: the document's phase (degrees) set as the frame's phase box sets it.
  std::function<void(kv::doc::View*, double degrees)> setPhase;
};

void SetFieldViewServices(FieldViewServices services);
const FieldViewServices& GetFieldViewServices();

/// What the field window, contour and picture objects need of their results document: one
/// kind of host for each postprocessor. Every call but Document() expects the document open.
class FieldDocumentHost {
public:
  virtual ~FieldDocumentHost() = default;
  /// The services of this postprocessor's field views.
  virtual const FieldViewServices& Services() const = 0;
  /// The document while it is open, else null.
  virtual kv::doc::Document* Document() const = 0;
  /// The path of the problem whose results the document shows ("" without one).
  virtual std::string ProblemPath() const = 0;
  virtual const kv::post::ResultsMesh& Mesh() const = 0;
  /// Left, top, right, bottom of the model, document units.
  virtual const float* Bounds() const = 0;
  virtual bool BlockInUse(std::size_t block) const = 0;
  virtual std::string BlockName(std::size_t block) const = 0;
  virtual int FindBlockAt(double x, double y) const = 0;
  virtual double EdgeDistance(std::size_t edge, double x, double y) const = 0;
  /// The model vertex within the tolerance of a point, or -1.
  virtual int NearestVertexAt(double x, double y, double tolerance) const = 0;
  /// Whether a branch of the contour passes through the model edge.
  virtual bool EdgeOnContour(const kv::post::values::Contour& contour, std::int32_t edge) const = 0;
  /// The quantity column of a public id below 1000 (-1: none), and how many columns a request
  /// may have.
  virtual std::int32_t ColumnQuantity(std::int32_t id) const = 0;
  virtual std::size_t ColumnLimit() const = 0;
  /// The columns (0-4 the contour columns, 100 + q quantity q) at both ends of every piece of
  /// the branch inside a block in use, in the layout of the contour's value array (piece j,
  /// column i, end k at j + n (i + c k)); the piece count n.
  virtual std::size_t ValuesAlong(kv::doc::View* view, const kv::post::values::Branch& branch,
                                  const std::vector<int>& columns, std::vector<double>& data) const = 0;
  /// The view's picture as a new picture object, and a picture of this process applied.
  virtual HRESULT Picture(kv::doc::View* view, FieldPicture** out) = 0;
  virtual HRESULT ApplyPicture(kv::doc::View* view, FieldPicture* picture) = 0;
  /// The view's picture-settings file written or read (false when that failed).
  virtual bool SaveState(kv::doc::View* view, const std::string& path) = 0;
  virtual bool LoadState(kv::doc::View* view, const std::string& path) = 0;
};

/// The field window of a view of the host's document, counted into *out; S_FALSE when the
/// view is no longer one of its field views or has no frame.
HRESULT MakeHostedFieldWindow(const std::shared_ptr<FieldDocumentHost>& host, kv::doc::View* view, FieldWindow** out);
/// The field window of the host document's field view i (0-based; the first when there are
/// fewer); S_FALSE without field views.
HRESULT MakeHostedFieldWindowAt(const std::shared_ptr<FieldDocumentHost>& host, int index, kv::com::IDispatch** out);
/// The field window whose frame is that frame, S_FALSE when none of the document's field
/// views lies in it.
HRESULT MakeHostedFieldWindowOfFrame(const std::shared_ptr<FieldDocumentHost>& host, kv::doc::Frame* frame,
                                     FieldWindow** out);

/// The field window of the document's field view i (0-based; the first when there are fewer),
/// counted into *out; S_FALSE without field views.
HRESULT MakeFieldWindow(const std::shared_ptr<GeneralLink>& link, int index, kv::com::IDispatch** out);
/// The field window of a field view of the document, as the result object gives it; S_FALSE
/// when the view is no longer one of them.
HRESULT FieldWindowOfView(const std::shared_ptr<GeneralLink>& link, kv::doc::View* view, FieldWindow** out);
/// The field window whose frame is that frame (S_FALSE: none of the document's field views).
HRESULT FieldWindowOfFrame(const std::shared_ptr<GeneralLink>& link, kv::doc::Frame* frame, FieldWindow** out);
/// The view a contour object of this process was made on, or null (another object, or its
/// view has gone).
kv::doc::View* ContourView(kv::com::IDispatch* contour);
/// The first field view of the document whose contour has branches (minimum), or null.
kv::doc::View* FieldViewWithContour(kv::post::ResultsDocument* doc, std::size_t minimum);
/// The contour of the view while it is a field view of the document, else null.
const kv::post::values::Contour* ContourOfView(kv::post::ResultsDocument* doc, kv::doc::View* view);

/// Integral quantity n over the contour of the given contour object's view (without one, the
/// first field view whose contour has a branch), as GetQuantity answers: message 10020 above
/// 103, S_FALSE without such a view, message 10021 for a number the kind does not have.
HRESULT IntegralQuantity(const std::shared_ptr<GeneralLink>& link, std::int32_t n, kv::com::IDispatch* contour,
                         kv::com::IDispatch** quantity);

}  // namespace Autoplex
