#pragma once
// Pictures that leave the program: the interface a picture view implements, the data source
// that draws it on demand for the clipboard or a file, the grid export's settings, and the pens
// of plotted curves.

#include <QMimeData>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/dc.h"
#include "kit/format/float_rect.h"
#include "ui/gui/export/canvas.h"
#include "kit/observers/observing_pointer.h"

namespace kv::ui {

class CAxesPlot;

/// Clipboard formats with their platform numbers.
enum ClipboardFormat : int { CF_METAFILEPICT = 3, CF_DIB = 8, CF_ENHMETAFILE = 14 };
/// The MIME type each format is offered under here.
QString MimeTypeOf(int format);

class CExportableView : public MultiPointableObject<CExportableView> {
public:
  virtual MultiPointableObject<CExportableView>* GetPointable() = 0;
  virtual gfx::Size GetClientSize() const = 0;
  virtual void PrepareMetafile(gfx::DC* dc, gfx::Size size) = 0;
  virtual void PrepareBitmap(gfx::DC* dc, gfx::Size size) = 0;
  virtual void EndExport(gfx::DC* dc) = 0;
  virtual bool IsMonochrome() const = 0;
  virtual void DrawContents(gfx::DC* dc) = 0;
  virtual bool IsAlive() const = 0;
  virtual std::string GetExportName() const = 0;

  ObservableTemplate<const CExportableView*, MultiObservation>* GetObservable() override { return &destruction_; }
  /// Tells the observers that the view ends (its window goes).
  void AnnounceEnd() {
    destruction_.Notify(this);
  }

protected:
  ~CExportableView() = default;

private:
  Observable<const CExportableView*> destruction_;
};

class CViewDataSourceImpl {
public:
  explicit CViewDataSourceImpl(CExportableView* view);
  virtual ~CViewDataSourceImpl() = default;

  /// The picture in one format; empty when the view is gone or the format is unknown.
  virtual QByteArray RenderData(int format);
  /// Offers the three formats (in MIME form) for rendering on demand.
  virtual void OfferAll(class CViewDataSource& source);
  virtual void OfferOne(class CViewDataSource& source, int format);
  /// Asks for a file and writes the picture; true when one was written.
  virtual bool SaveToFile();
  virtual void SetBitmapSize(gfx::Size size, int bits);

  /// Draws the view into the started canvas; false when none is started.
  bool DrawToBitmap();
  CExportableView* View() const { return view_.Get(); }
  gfx::Size BitmapSize() const { return bitmapSize_; }
  int BitmapBits() const { return bitmapBits_; }
  CCanvas& Canvas() { return canvas_; }

private:
  ObservingPointer<CExportableView> view_;
  CCanvas canvas_;
  gfx::Size bitmapSize_{0, 0};
  int bitmapBits_ = 24;
};

/// The clipboard data of a view: formats rendered only when asked.
class CViewDataSource : public QMimeData {
public:
  explicit CViewDataSource(CExportableView* view) : impl_(view) {}
  void OfferAll() { impl_.OfferAll(*this); }
  void OfferOne(int format) { impl_.OfferOne(*this, format); }
  bool SaveToFile() { return impl_.SaveToFile(); }
  void SetBitmapSize(gfx::Size size, int bits) { impl_.SetBitmapSize(size, bits); }
  CViewDataSourceImpl& Impl() { return impl_; }
  int RenderCount() const { return renders_; }

  QStringList formats() const override { return offered_; }
  bool hasFormat(const QString& mime) const override { return offered_.contains(mime); }
  void Offer(int format);

protected:
  QVariant retrieveData(const QString& mime, QVariant::Type type) const override;

private:
  mutable CViewDataSourceImpl impl_;
  QStringList offered_;
  std::vector<std::pair<QString, int>> formats_;
  mutable int renders_ = 0;
};

/// Copies a view to the clipboard: all formats, or a bitmap of a size and depth.
void CopyViewToClipboard(CExportableView& view);
void CopyPictureSized(CExportableView& view, int width, int height, int bits);

/// The settings of the grid export.
struct ExportSettings {
  ExportSettings();
  /// From a document's picture rectangle and path.
  void InitFromDocument(const RectF& pictureRect, const std::string& documentPath);
  /// "%#-16.6g" and its variants.
  std::string GetNumberFormat() const;

  std::int32_t exportType = 0;
  double originX = 0, originY = 0;
  double stepX, stepY;
  float area[4] = {0, 0, 1, 1};
  std::uint32_t quantityMask = 0;
  std::uint32_t flags = 232;
  std::int32_t separator = 0;
  std::int32_t width = 16;
  std::int32_t precision = 6;
  char conversion = 'g';
  std::string fileName = "_Export.txt";
};

/// The pen of a plotted curve.
struct CurveStyle {
  std::int32_t penIndex = 0;   ///< 0–14: a curve pen of the current set; -1 the curve's own
  gfx::COLORREF colour = 0;
  std::int32_t width = 1;
  std::int32_t penStyle = 0;
};

struct Curve {
  std::vector<std::pair<float, float>> points;
  CurveStyle style;
};

/// A pen built from a curve style: its own, or one of the current set's.
class CCurvePen {
public:
  explicit CCurvePen(const CurveStyle& style);
  const gfx::Pen& Pen() const { return pen_; }
  bool Owned() const { return owned_; }

private:
  gfx::Pen pen_;
  bool owned_;
};

bool DrawCurve(const Curve& curve, CAxesPlot& plot);
RectF GetCurveBounds(const Curve& curve);
CurveStyle GetCurveStyle(const Curve& curve);
inline void SetCurvePenIndex(Curve& curve, int index) { curve.style.penIndex = index; }

}  // namespace kv::ui
