/*
 * Delivers a view's picture to the clipboard or a file, and holds the settings and curve drawing
 * that go with export. For the clipboard only formats are announced; retrieveData renders one when
 * it is asked for, through RenderData, which runs Begin, DrawToBitmap, a Take call and Reset on
 * the canvas. SaveToFile follows the same path after asking for a file name. Curves take their
 * pens from the current PenBrushSet or from their own style.
 */
#include "ui/gui/export/exportable_view.h"

#include <QApplication>
#include <QClipboard>
#include <cfloat>
#include <cstdio>

#include "platform/base/res/resource_module.h"
#include "ui/gui/plot/pen_brush_set.h"
#include "ui/gui/plot/plot_axes.h"

namespace kv::ui {

QString MimeTypeOf(int format) {
  switch (format) {
    case CF_ENHMETAFILE: return QStringLiteral("image/svg+xml");
    case CF_METAFILEPICT: return QStringLiteral("application/pdf");
    case CF_DIB: return QStringLiteral("image/png");
    default: return {};
  }
}

CViewDataSourceImpl::CViewDataSourceImpl(CExportableView* view) : view_(view) {}

void CViewDataSourceImpl::OfferAll(CViewDataSource& source) {
  for (int format : {CF_ENHMETAFILE, CF_METAFILEPICT, CF_DIB}) OfferOne(source, format);
}

void CViewDataSourceImpl::OfferOne(CViewDataSource& source, int format) {
  if (format == CF_ENHMETAFILE || format == CF_METAFILEPICT || format == CF_DIB) source.Offer(format);
}

// A negative height leaves the old size, and an unlisted depth such as 12 leaves the old depth.
// Depths 4 and 8 are accepted but raised to 16.
void CViewDataSourceImpl::SetBitmapSize(gfx::Size size, int bits) {
  if (size.cy >= 0) bitmapSize_ = size;
  if (bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32) bitmapBits_ = bits;
  if (bitmapBits_ < 16) bitmapBits_ = 16;
}

bool CViewDataSourceImpl::DrawToBitmap() {
  CExportableView* view = view_.Get();
  if (view == nullptr || !canvas_.started) return false;
  // Null for raster kinds, which go on to the image branch below.
  if (CEnhDC* dc = canvas_.GetMetafileDC()) {
    const gfx::Size size = MetafilePixels(dc->GetDeviceCaps(gfx::LOGPIXELSX));
    view->PrepareMetafile(dc, size);
    PenBrushSet set(view->IsMonochrome(), 2 * dc->GetDeviceCaps(gfx::LOGPIXELSX));
    {
      // The set is current just for the drawing, where curves look up their pens; the block ends
      // before EndExport.
      CurrentPenBrushSet current(set);
      view->DrawContents(dc);
    }
    view->EndExport(dc);
    return true;
  }
  gfx::DC* dc = canvas_.GetDC();
  if (dc == nullptr) return false;
  const gfx::Rect all{0, 0, canvas_.size.cx, canvas_.size.cy};
  dc->SelectClipDeviceRect(&all);
  // White, in device units whatever the mapping.
  const int saved = dc->SaveDC();
  dc->SetMapMode(gfx::MapMode::Text);
  dc->SetViewportOrg({0, 0});
  dc->FillSolidRect(all, gfx::RGB(255, 255, 255));
  // Brings back the y-up mapping from Begin, which the view's preparation starts from.
  dc->RestoreDC(saved);
  view->PrepareBitmap(dc, {all.Width(), all.Height()});
  view->DrawContents(dc);
  view->EndExport(dc);
  canvas_.ReleaseDC();
  return true;
}

QByteArray CViewDataSourceImpl::RenderData(int format) {
  CExportableView* view = view_.Get();
  if (view == nullptr) return {};
  gfx::Size size;
  int bits = 24;
  int kind = 0;
  switch (format) {
    case CF_METAFILEPICT: size = {15240, 22860}; kind = kWindowsMetafile; break;
    case CF_ENHMETAFILE: size = {15240, 22860}; kind = kEnhancedMetafile; break;
    case CF_DIB:
      // A size set beforehand wins, then the client area of a live view. The remaining 0 x 0 makes
      // Begin fail, so the data stays empty.
      size = bitmapSize_.cx > 0 && bitmapSize_.cy > 0 ? bitmapSize_ : view->IsAlive() ? view->GetClientSize() : gfx::Size{0, 0};
      bits = bitmapBits_ > 0 ? bitmapBits_ : 24;
      kind = kBmp;
      break;
    default: return {};
  }
  if (!view->IsAlive()) return {};
  QByteArray data;
  if (canvas_.Begin(size, bits, kind) && DrawToBitmap()) data = format == CF_DIB ? canvas_.TakePng() : canvas_.TakeHandle();
  // Runs after failure too; a canvas left started would refuse the next request.
  canvas_.Reset();
  return data;
}

bool CViewDataSourceImpl::SaveToFile() {
  CExportableView* view = view_.Get();
  if (view == nullptr) return false;
  if (!canvas_.ChooseFile(view->GetExportName(), view->GetClientSize())) return false;
  bool written = false;
  // Kind 0 keeps the chosen kind. The size and depth given here count only for vector kinds, as
  // raster kinds bring theirs from the options dialog. Save also returns true when writing failed,
  // hence the look at LastError().
  if (canvas_.Begin({15240, 22860}, 24, 0) && DrawToBitmap()) written = canvas_.Save() && canvas_.LastError().isEmpty();
  canvas_.Reset();
  return written;
}

void CViewDataSource::Offer(int format) {
  const QString mime = MimeTypeOf(format);
  if (mime.isEmpty() || offered_.contains(mime)) return;
  offered_ << mime;
  formats_.emplace_back(mime, format);
}

// Every request renders anew, so the data shows the view as it is at that moment, and is empty
// once the view is gone.
QVariant CViewDataSource::retrieveData(const QString& mime, QVariant::Type type) const {
  for (const auto& [m, format] : formats_)
    if (m == mime) {
      ++renders_;
      return impl_.RenderData(format);
    }
  return QMimeData::retrieveData(mime, type);
}

void CopyViewToClipboard(CExportableView& view) {
  auto* source = new CViewDataSource(&view);
  source->OfferAll();
  // The clipboard takes ownership of the source, so it is not deleted here.
  QApplication::clipboard()->setMimeData(source);
}

void CopyPictureSized(CExportableView& view, int width, int height, int bits) {
  auto* source = new CViewDataSource(&view);
  source->SetBitmapSize({width, height}, bits);
  source->OfferOne(CF_DIB);
  QApplication::clipboard()->setMimeData(source);
}

// --- export settings -----------------------------------------------------------------------

ExportSettings::ExportSettings() : stepX(static_cast<double>(0.05f)), stepY(static_cast<double>(0.05f)) {}

void ExportSettings::InitFromDocument(const RectF& r, const std::string& documentPath) {
  area[0] = r.left;
  area[1] = r.top;
  area[2] = r.right;
  area[3] = r.bottom;
  originX = r.left;
  originY = r.top;
  // A step is a twentieth of the extent: 0 to 10 gives 0.5.
  stepX = static_cast<float>((r.right - r.left) * 0.05f);
  stepY = static_cast<float>((r.bottom - r.top) * 0.05f);
  quantityMask = 0;
  const std::string lines = kv::base::LoadResString(35439);
  const std::string line = kv::base::GetLine(lines, (flags & 4) ? 1 : 0);
  const auto dot = line.find('.');
  // Takes the dot and three characters after it, so a line containing "*.csv" gives ".csv";
  // without a dot it is ".txt".
  const std::string ext = dot == std::string::npos ? std::string(".txt") : line.substr(dot, 4);
  std::string base = documentPath;
  const auto slash = base.find_last_of('/');
  const auto pos = base.find_last_of('.');
  if (pos != std::string::npos && (slash == std::string::npos || pos > slash)) base.resize(pos);
  fileName = base + ext;
}

// Width 12, precision 4 and conversion g give "%#-12.4g". Separator 2 leaves out the minus and so
// aligns right; flag 4 returns the bare "%#".
std::string ExportSettings::GetNumberFormat() const {
  std::string format = "%#";
  if (flags & 4) return format;
  if (separator != 2) format += "-";
  format += std::to_string(width) + "." + std::to_string(precision) + conversion;
  return format;
}

// --- curves --------------------------------------------------------------------------------

CCurvePen::CCurvePen(const CurveStyle& style) {
  // The cast turns negative indices into huge numbers, so one test sends both -1 and 15 to the
  // curve's own style; 0 to 14 pick a pen of the current set.
  if (static_cast<unsigned>(style.penIndex) > 14) {
    pen_ = gfx::Pen{static_cast<gfx::Pen::Style>(std::clamp(style.penStyle, 0, 6)), style.width, style.colour};
    owned_ = true;
  } else {
    pen_ = PenBrushSet::Current()->curvePens[style.penIndex];
    owned_ = false;
  }
}

bool DrawCurve(const Curve& curve, CAxesPlot& plot) {
  gfx::DC& dc = plot.GetDC();
  CCurvePen pen(curve.style);
  const gfx::Pen old = dc.SelectPen(pen.Pen());
  // The first point only moves the position, so a curve of one point draws no line, and an empty
  // one still returns true.
  for (std::size_t k = 0; k < curve.points.size(); ++k) {
    const gfx::Point p = plot.PlotToLogical({curve.points[k].first, curve.points[k].second});
    if (k == 0) dc.MoveTo(p);
    else dc.LineTo(p);
  }
  dc.SelectPen(old);
  return true;
}

RectF GetCurveBounds(const Curve& curve) {
  // Starts inverted so that the first point sets all four sides: (1, 5) and (3, 2) give left 1,
  // top 2, right 3, bottom 5. An empty curve returns the inverted rectangle.
  RectF r{FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX};
  for (const auto& [x, y] : curve.points) {
    r.left = std::min(r.left, x);
    r.top = std::min(r.top, y);
    r.right = std::max(r.right, x);
    r.bottom = std::max(r.bottom, y);
  }
  return r;
}

// Fills in the real colour, width and style behind a pen index. Indices outside 0 to 14 come back
// as -1 with the curve's own values.
CurveStyle GetCurveStyle(const Curve& curve) {
  CurveStyle style = curve.style;
  if (static_cast<unsigned>(style.penIndex) > 14) {
    style.penIndex = -1;
    return style;
  }
  const gfx::Pen& pen = PenBrushSet::Current()->curvePens[style.penIndex];
  style.colour = pen.colour;
  style.width = pen.width;
  style.penStyle = pen.style;
  return style;
}

}  // namespace kv::ui
