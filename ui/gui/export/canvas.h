#pragma once
// The drawing targets of picture export: the recording context that answers clip queries like a
// page and counts as printing, the canvas (a recording for the vector kinds, an image for the
// raster kinds; clipboard data and files), its options, and the render context of one vector
// render request.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "platform/gfx/recording_dc.h"
#include "platform/gui/painter_dc.h"

namespace kv::ui {

/// Picture kinds of export, with their fixed numbers. No metafiles here: kind 1 writes PDF and
/// kind 2 SVG (the recording itself).
enum PictureKind : int { kNoPicture = 0, kWindowsMetafile = 1, kEnhancedMetafile = 2, kBmp = 3, kGif = 4, kJpeg = 5, kPng = 6, kTiff = 7 };

/// A recording context that marks itself as printing and answers clip and visibility queries
/// like a page of known size.
class CEnhDC : public gfx::RecordingDC {
public:
  CEnhDC();
  /// Stores the rectangle with top and bottom exchanged (views that draw with y up).
  void SetClipRect(const gfx::Rect& r);
  const gfx::Rect& ClipRect() const { return clipRect_; }
  int GetClipBox(gfx::Rect& box) const override;
  bool PtVisible(gfx::Point) const override { return true; }
  bool RectVisible(gfx::Rect) const override { return true; }
  /// Starts a recording of a device of width x height pixels at dpi.
  void Start(gfx::Size deviceSize, int dpi);

private:
  gfx::Rect clipRect_;
};

/// The device size of a metafile picture of 15240 x 22860 HIMETRIC units at 96 dpi.
gfx::Size MetafilePixels(int dpi = 96);

/// The canvas of one export: Begin, draw through GetDC, then TakeHandle or Save, then Reset.
class CCanvas {
public:
  CCanvas();
  virtual ~CCanvas();

  /// The save-picture dialog (through the host's file dialog) and, for raster kinds, the options.
  bool ChooseFile(const std::string& defaultName, gfx::Size proposedSize);
  /// The options of a raster picture (size, bits, quality); false when cancelled.
  bool ShowOptions(gfx::Size proposedSize);
  bool Begin(gfx::Size size, int bits, int kind);
  gfx::DC* GetDC();
  CEnhDC* GetMetafileDC();
  void ReleaseDC() {}
  /// Kinds 3–7: the picture as a packed device-independent bitmap; kind 2: SVG; kind 1: PDF.
  QByteArray TakeHandle();
  /// Kinds 3–7 as PNG (what the clipboard offers for bitmaps here).
  QByteArray TakePng();
  /// Writes the picture to the chosen path; false when not started, no path or kind 0.
  bool Save();
  void Reset();

  std::string path;
  int kind = kNoPicture;
  gfx::Size size;
  int quality = 75;
  int bits = 24;
  bool started = false;
  bool optionsChosen = false;
  /// The file type chosen last in the save dialog while the program runs (1-based).
  static int lastFilterIndex;
  /// The bitmap's image (kinds 3–7).
  const QImage& Image() const { return image_; }
  /// The last write's failure, empty after success.
  const QString& LastError() const { return error_; }

  /// The options dialog; tests and callers may replace it. Receives size, bits, quality and
  /// kind; answers false for Cancel.
  using OptionsDialog = std::function<bool(gfx::Size& size, int& bits, int& quality, int kind)>;
  static void SetOptionsDialog(OptionsDialog dialog);

private:
  CEnhDC metafile_;
  QImage image_;
  std::unique_ptr<gui::ImageDC> imageDC_;
  QString error_;
};

/// Bits of a raster picture as the options allow them: 8 only for GIF, 16 and 24 otherwise.
std::vector<int> AllowedBits(int kind);
/// The image format of a bit depth: 16 RGB16, 24 RGB888 (also for 32), else RGB888.
QImage::Format ImageFormatForBits(int bits);
/// A device-independent section with the y-up mapping of the float views on its DC.
QImage CreateCanvasBitmap(int width, int height, int bits, int depthAbove16 = 24);
void SetCanvasMapping(gfx::DC& dc, int height);
/// The image as a BMP file without its 14-byte file header (the clipboard's DIB).
QByteArray ImageToPackedDib(const QImage& image);

/// Serves one vector render request: records and returns the picture for the format.
class CRenderContext {
public:
  /// format: 14 (the enhanced metafile, SVG here) or 3 (the metafile picture, PDF here).
  explicit CRenderContext(int format);
  virtual ~CRenderContext() = default;
  /// Null for other formats, or when an existing recording was given (already drawn).
  gfx::DC* BeginMetafile(const gfx::DisplayList* existing = nullptr);
  void CloseMetafile();
  /// The bytes of the format; empty when nothing was recorded.
  virtual QByteArray Render();

private:
  int format_;
  CEnhDC dc_;
  gfx::DisplayList recording_;
  const gfx::DisplayList* given_ = nullptr;
};

}  // namespace kv::ui
