/*
 * Produces one picture for a file or the clipboard. ChooseFile settles path, kind and options,
 * Begin opens a recording for the vector kinds or a white image for the raster kinds, and the
 * caller draws through GetDC. TakeHandle, TakePng or Save then turn the result into bytes, and
 * Reset must come before the next Begin. CRenderContext does the recording half alone for a single
 * requested format.
 */
#include "ui/gui/export/canvas.h"

#include <QBuffer>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QComboBox>
#include <QSpinBox>
#include <cmath>

#include "platform/base/res/resource_module.h"
#include "platform/base/services/modal_scope.h"
#include "platform/base/services/trace.h"
#include "platform/doc/host.h"
#include "platform/gui/picture_export.h"
#include "platform/gui/qt_text.h"

namespace kv::ui {

int CCanvas::lastFilterIndex = 1;

namespace {

// Shared by all canvases and built on first use. While it is empty, ShowOptions falls back to
// DefaultOptions, so setting an empty function brings the built-in dialog back.
CCanvas::OptionsDialog& Options() {
  static CCanvas::OptionsDialog dialog;
  return dialog;
}

const char* ImageFormat(int kind) {
  switch (kind) {
    case kBmp: return "bmp";
    case kGif: return "gif";
    case kJpeg: return "jpg";
    case kPng: return "png";
    case kTiff: return "tif";
    default: return "";
  }
}

// The save dialog's rows: extension and description of kind k from the resource strings.
std::string Extension(int kind) {
  // Kinds 1 to 7 read strings 32740 to 32746; where a string is empty the built-in extension
  // serves, for example "bmp" for kind 3.
  std::string ext = kv::base::LoadResString(32739 + kind);
  return ext.empty() ? std::string(kind == 1 ? "pdf" : kind == 2 ? "svg" : ImageFormat(kind)) : ext;
}

std::string Description(int kind) {
  std::string text = kv::base::LoadResString(32749 + kind);
  return text.empty() ? Extension(kind) : text;
}

// The default dialog: width, height, bits and quality with the ranges of the options.
bool DefaultOptions(gfx::Size& size, int& bits, int& quality, int kind) {
  QDialog dialog;
  dialog.setWindowTitle(gui::ToQString(kv::base::LoadResString(1149)));
  auto* form = new QFormLayout(&dialog);
  auto* width = new QSpinBox(&dialog);
  auto* height = new QSpinBox(&dialog);
  width->setRange(12, 32767);
  height->setRange(12, 32767);
  width->setValue(std::clamp(size.cx, 12, 32767));
  height->setValue(std::clamp(size.cy, 12, 32767));
  auto* depth = new QComboBox(&dialog);
  const int labels[] = {35400, 35401, 35402, 35403, 35404, 35405, 35406};
  const int values[] = {1, 2, 4, 8, 16, 24, 32};
  for (int b : AllowedBits(kind))
    for (int k = 0; k < 7; ++k)
      if (values[k] == b) depth->addItem(gui::ToQString(kv::base::LoadResString(labels[k])), b);
  // findData gives -1 when the current depth is not offered, such as 24 for GIF; the first row is
  // then chosen instead of none.
  depth->setCurrentIndex(std::max(0, depth->findData(bits)));
  auto* q = new QSpinBox(&dialog);
  q->setRange(1, 100);
  q->setValue(std::clamp(quality, 1, 100));
  q->setEnabled(kind == kJpeg);
  form->addRow("Width", width);
  form->addRow("Height", height);
  form->addRow("Bits", depth);
  form->addRow("Quality", q);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  form->addRow(buttons);
  int result;
  {
    kv::base::ModalScope scope;
    result = dialog.exec();
  }
  if (result != QDialog::Accepted) return false;
  // The references are written only after OK, so Cancel leaves the caller's values untouched.
  size = {width->value(), height->value()};
  bits = depth->currentData().toInt();
  quality = q->value();
  return true;
}

}  // namespace

// --- CEnhDC --------------------------------------------------------------------------------

CEnhDC::CEnhDC() : gfx::RecordingDC({96, 96, 0, 0}, true) {}

// A rectangle {0, 0, 100, 50} is stored as {0, 50, 100, 0}, and GetClipBox hands it out in that
// form.
void CEnhDC::SetClipRect(const gfx::Rect& r) { clipRect_ = {r.left, r.bottom, r.right, r.top}; }

int CEnhDC::GetClipBox(gfx::Rect& box) const {
  box = clipRect_;
  return gfx::SIMPLEREGION;
}

void CEnhDC::Start(gfx::Size deviceSize, int dpi) {
  Clear();
  // Pops every state a previous recording left saved, so the defaults set below apply to the
  // bottom of the stack.
  while (RestoreDC(-1)) {
  }
  SetCaps({dpi, dpi, deviceSize.cx, deviceSize.cy, 24});
  SetMapMode(gfx::MapMode::Text);
  SetViewportOrg({0, 0});
  SetWindowOrg({0, 0});
  SelectClipDeviceRect(nullptr);
}

// An inch has 2540 HIMETRIC units, so at 96 dpi the width is 6 * 96 = 576 pixels and the height 9
// * 96 = 864.
gfx::Size MetafilePixels(int dpi) {
  // 152.4 mm x 228.6 mm.
  return {static_cast<int>(std::lround(15240 / 2540.0 * dpi)), static_cast<int>(std::lround(22860 / 2540.0 * dpi))};
}

// --- images --------------------------------------------------------------------------------

std::vector<int> AllowedBits(int kind) { return kind == kGif ? std::vector<int>{8} : std::vector<int>{16, 24}; }

QImage::Format ImageFormatForBits(int bits) { return bits <= 16 ? QImage::Format_RGB16 : QImage::Format_RGB888; }

QImage CreateCanvasBitmap(int width, int height, int bits, int depthAbove16) {
  // Depths up to 16 become 16. Anything above takes depthAbove16, itself lowered to 24 when it is
  // 32 or more.
  const int depth = bits <= 16 ? 16 : depthAbove16 >= 32 ? 24 : depthAbove16;
  return gui::MakeImage(std::max(1, width), std::max(1, height), Qt::white, ImageFormatForBits(depth));
}

// Puts logical y = 0 at the bottom edge with y growing upwards, one unit per pixel: at height 600,
// y = 100 lands on device row 500. The anisotropic mode comes first because, as in GDI, freely
// chosen extents count only in that mode.
void SetCanvasMapping(gfx::DC& dc, int height) {
  dc.SetMapMode(gfx::MapMode::Anisotropic);
  dc.SetViewportOrg({0, height});
  dc.SetWindowExt({1000, 1000});
  dc.SetViewportExt({1000, -1000});
}

QByteArray ImageToPackedDib(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.convertToFormat(QImage::Format_RGB888).save(&buffer, "BMP");
  // 14 bytes or fewer means that no picture followed the file header, so the result is empty.
  return bytes.size() > 14 ? bytes.mid(14) : QByteArray();
}

// --- CCanvas -------------------------------------------------------------------------------

CCanvas::CCanvas() = default;
CCanvas::~CCanvas() { Reset(); }

void CCanvas::SetOptionsDialog(OptionsDialog dialog) { Options() = std::move(dialog); }

bool CCanvas::ChooseFile(const std::string& defaultName, gfx::Size proposedSize) {
  std::string name = defaultName;
  if (!name.empty()) {
    const auto dot = name.find_last_of('.');
    const auto slash = name.find_last_of('/');
    // Cuts the extension only when the dot lies behind the last slash: "plots/run.dat" becomes
    // "plots/run", while "plots.v2/run" stays whole.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) name.resize(dot);
  }
  std::string filter;
  for (int k = 1; k <= 7; ++k) {
    const std::string ext = Extension(k);
    filter += Description(k) + " (*." + ext + ")|*." + ext + "|";
  }
  filter += "|";
  kv::doc::FileDialogRequest request;
  request.open = false;
  request.title = kv::base::LoadResString(32773);
  request.initialPath = name;
  request.filter = filter;
  request.defaultExtension = Extension(std::clamp(lastFilterIndex, 1, 7));
  request.flags = kv::doc::kOfnOverwritePrompt;
  kv::doc::Host* host = kv::doc::CurrentHost();
  if (host == nullptr) return false;
  const auto chosen = host->PromptFileName(request);
  if (!chosen) return false;
  path = chosen->string();
  // The kind follows the chosen file's extension (the filter row chosen), else the last one.
  int chosenKind = std::clamp(lastFilterIndex, 1, 7);
  const std::string ext = chosen->extension().string();
  // With the built-in extensions ".png" selects kind 6. A missing or unknown extension keeps the
  // kind used last. The comparison is exact, including case.
  for (int k = 1; k <= 7; ++k)
    if (!ext.empty() && ext.substr(1) == Extension(k)) chosenKind = k;
  lastFilterIndex = chosenKind;
  kind = chosenKind;
  if (path.empty()) return false;
  if (kind >= kBmp) {
    const bool ok = ShowOptions(proposedSize);
    optionsChosen = true;
    return ok;
  }
  return true;
}

bool CCanvas::ShowOptions(gfx::Size proposedSize) {
  size = proposedSize;
  gfx::Size chosen = size;
  int b = bits, q = quality;
  // The conditional yields a temporary copy, which the const reference keeps alive until the
  // function returns.
  const OptionsDialog& dialog = Options() ? Options() : OptionsDialog(DefaultOptions);
  if (!dialog(chosen, b, q, kind)) return false;
  size = chosen;
  bits = b;
  quality = q;
  return true;
}

// Kind 0 means the kind already held, normally the one from ChooseFile. A canvas that is already
// started refuses until Reset.
bool CCanvas::Begin(gfx::Size s, int b, int k) {
  if (k == 0) k = kind;
  if (started) return false;
  // Once the options dialog has run, its size, bits and quality win and the arguments are ignored.
  if (!optionsChosen) {
    kind = k;
    size = s;
    bits = b < 1 ? 24 : b;
  }
  if (kind >= kBmp && kind <= kTiff) {
    // Drawing needs at least 16 bits, so the 8 bits of a GIF are drawn into an RGB16 image.
    if (bits < 16) bits = 16;
    // The product is formed in 64 bits so that it cannot overflow. 20000 x 20000 just passes;
    // 32767 x 32767, within the dialog's ranges, is refused.
    if (size.cx <= 0 || size.cy <= 0 || static_cast<long long>(size.cx) * size.cy > 400'000'000LL) return false;
    image_ = CreateCanvasBitmap(size.cx, size.cy, bits, 24);
    if (image_.isNull()) return false;
    imageDC_ = std::make_unique<gui::ImageDC>(image_);
    SetCanvasMapping(*imageDC_, size.cy);
    started = true;
    return true;
  }
  if (kind == kWindowsMetafile || kind == kEnhancedMetafile) {
    // The device is 576 x 864 pixels, but the clip rectangle is in the units of size, which
    // RenderData gives as 15240 x 22860.
    metafile_.Start(MetafilePixels(), 96);
    metafile_.SetClipRect({0, 0, size.cx, size.cy});
    started = true;
    return true;
  }
  return false;
}

// For raster kinds this is null again after TakeHandle, TakePng or Save, as each of them closes
// the image's context.
gfx::DC* CCanvas::GetDC() {
  if (!started) return nullptr;
  if (kind == kWindowsMetafile || kind == kEnhancedMetafile) return &metafile_;
  return imageDC_.get();
}

CEnhDC* CCanvas::GetMetafileDC() {
  return started && (kind == kWindowsMetafile || kind == kEnhancedMetafile) ? &metafile_ : nullptr;
}

namespace {

QByteArray VectorBytes(const gfx::DisplayList& list, gfx::Size device, bool pdf) {
  const QSize size(std::max(1, device.cx), std::max(1, device.cy));
  const gui::DrawFunction draw = [&list](gfx::DC& dc, QSize) { gfx::Replay(list, dc); };
  return pdf ? gui::RenderPdf(size, draw) : gui::RenderSvg(size, draw);
}

}  // namespace

QByteArray CCanvas::TakeHandle() {
  if (!started) return {};
  if (kind == kEnhancedMetafile || kind == kWindowsMetafile)
    return VectorBytes(metafile_.List(), {metafile_.Caps().width, metafile_.Caps().height}, kind == kWindowsMetafile);
  if (kind >= kBmp && kind <= kTiff) {
    // The context draws on image_, so it is closed before the image is read.
    imageDC_.reset();
    return ImageToPackedDib(image_);
  }
  return {};
}

QByteArray CCanvas::TakePng() {
  if (!started || kind < kBmp) return {};
  imageDC_.reset();
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image_.save(&buffer, "PNG");
  return bytes;
}

// True means only that a write was attempted; whether it succeeded shows in LastError().
bool CCanvas::Save() {
  error_.clear();
  if (!started || path.empty() || kind == kNoPicture) return false;
  const QString target = gui::ToQString(path);
  if (kind == kEnhancedMetafile || kind == kWindowsMetafile) {
    gui::WriteFileAtomically(target, TakeHandle(), &error_);
    return true;
  }
  imageDC_.reset();
  // The kind, not the extension in the path, selects the encoding.
  gui::WriteImageFile(image_, target, ImageFormat(kind), quality, &error_);
  return true;
}

// Drops the drawing but keeps path, kind, size, bits, quality and optionsChosen. The context goes
// before the image it draws on.
void CCanvas::Reset() {
  imageDC_.reset();
  image_ = QImage();
  metafile_.Clear();
  started = false;
}

// --- CRenderContext ------------------------------------------------------------------------

CRenderContext::CRenderContext(int format) : format_(format) {}

gfx::DC* CRenderContext::BeginMetafile(const gfx::DisplayList* existing) {
  if (format_ != 14 && format_ != 3) return nullptr;
  // Remembered before the null return, so that Render can use the existing recording. Only the
  // pointer is kept: the caller's list must live until Render is done.
  given_ = existing;
  if (existing != nullptr) return nullptr;
  dc_.Start(MetafilePixels(), 96);
  return &dc_;
}

void CRenderContext::CloseMetafile() {
  if (given_ == nullptr) recording_ = dc_.Take();
}

QByteArray CRenderContext::Render() {
  const gfx::DisplayList& list = given_ != nullptr ? *given_ : recording_;
  if (list.empty()) return {};
  // The last argument asks for PDF: format 14 gives SVG, format 3 PDF.
  return VectorBytes(list, MetafilePixels(), format_ != 14);
}

}  // namespace kv::ui
