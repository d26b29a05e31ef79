/*
 * Turns a VTK render window into a picture or a scene file. Pictures pass through GrabPicture,
 * which has the window drawn again and copies its pixels into a QImage that Qt then encodes to a
 * stream or a file. VRML and X3D scenes pass through VTK's exporters, with a SceneRenderer alive
 * around the write for windows built of assemblies. The writing functions return an empty string
 * on success and a reason otherwise. File output goes to a ".part" name first, and Publish moves
 * it over the target, so a failed write leaves an existing target as it was.
 */
#include "view3d/visual/scene_export.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include <QBuffer>

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkImageData.h>
#include <vtkLightCollection.h>
#include <vtkPropAssembly.h>
#include <vtkPropCollection.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkRendererCollection.h>
#include <vtkSmartPointer.h>
#include <vtkUnsignedCharArray.h>
#include <vtkPointData.h>
#include <vtkVRMLExporter.h>
#include <vtkWindowToImageFilter.h>
#include <vtkX3DExporter.h>

#include "view3d/visual/pipeline.h"

namespace kv::visual {

// Only the text from the last dot counts, so "motor_v1.2" has the extension ".2" and gives
// kUnknown, as does a bare ".png", which std::filesystem treats as a name without an extension.
SceneFormat SceneFormatOf(const std::filesystem::path& path) {
  std::string ext = path.extension().string();
  // The parameter is unsigned char because std::tolower is undefined for negative values, which
  // bytes beyond ASCII have where char is signed.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  if (ext == ".png") return SceneFormat::kPng;
  if (ext == ".jpg" || ext == ".jpeg") return SceneFormat::kJpeg;
  if (ext == ".bmp") return SceneFormat::kBmp;
  if (ext == ".wrl") return SceneFormat::kVrml;
  if (ext == ".x3d") return SceneFormat::kX3d;
  return SceneFormat::kUnknown;
}

std::filesystem::path WithFormatExtension(const std::filesystem::path& name, SceneFormat format) {
  const SceneFormat own = SceneFormatOf(name);
  // Formats are compared, not spellings, so "a.jpeg" stays as it is for kJpeg. kUnknown has no
  // extension to add.
  if (own == format || format == SceneFormat::kUnknown) return name;
  const char* extension = format == SceneFormat::kPng    ? ".png"
                          : format == SceneFormat::kJpeg ? ".jpg"
                          : format == SceneFormat::kBmp  ? ".bmp"
                          : format == SceneFormat::kVrml ? ".wrl"
                                                         : ".x3d";
  std::filesystem::path out = name;
  // Appends instead of replacing: replace_extension would cut "motor_v1.2" down to "motor_v1.png".
  // It also means that "a.png" asked for as JPEG becomes "a.png.jpg".
  out += extension;
  return out;
}

// Failure is reported as a null QImage, which callers must test with isNull before they encode it.
QImage GrabPicture(vtkRenderWindow* window, int magnification, bool withAlpha) {
  if (window == nullptr) return {};
  const int scale = std::clamp(magnification, 1, 20);
  auto grab = vtkSmartPointer<vtkWindowToImageFilter>::New();
  grab->SetInput(window);
  grab->SetScale(scale, scale);
  if (withAlpha) grab->SetInputBufferTypeToRGBA();
  else grab->SetInputBufferTypeToRGB();
  // The filter renders the window itself and then reads the back buffer, so the pixels show the
  // current scene and not what was last put on the screen.
  grab->ReadFrontBufferOff();
  grab->ShouldRerenderOn();
  grab->Update();
  vtkImageData* data = grab->GetOutput();
  int dims[3];
  data->GetDimensions(dims);
  auto* scalars = vtkUnsignedCharArray::SafeDownCast(data->GetPointData()->GetScalars());
  // The cast gives null both for missing scalars and for another scalar type; the copy below
  // relies on bytes and on a size above zero.
  if (scalars == nullptr || dims[0] <= 0 || dims[1] <= 0) return {};
  const int components = scalars->GetNumberOfComponents();
  // Alpha is used only if the filter delivered a fourth component; otherwise the picture falls
  // back to RGB.
  const bool alpha = withAlpha && components >= 4;
  const int out = alpha ? 4 : 3;
  QImage image(dims[0], dims[1], alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
  const unsigned char* p = scalars->GetPointer(0);
  // VTK's rows run from the bottom.
  for (int y = 0; y < dims[1]; ++y) {
    uchar* row = image.scanLine(dims[1] - 1 - y);
    for (int x = 0; x < dims[0]; ++x) {
      // The cast makes the whole product std::size_t. A 1920 x 1080 window at scale 20 has about
      // 829 million pixels, and four bytes for each would overflow a 32-bit int. The source steps
      // by its own component count, the target by out.
      const unsigned char* px = p + (static_cast<std::size_t>(y) * dims[0] + x) * components;
      for (int c = 0; c < out; ++c) row[out * x + c] = px[c];
    }
  }
  return image;
}

namespace {

// Renaming replaces an existing target. On failure the temporary file is removed; reusing ec there
// keeps the removal from throwing, and the reason returned names the target.
std::string Publish(const std::filesystem::path& temp, const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  if (ec) {
    std::filesystem::remove(temp, ec);
    return "cannot replace " + path.string();
  }
  return {};
}

}  // namespace

std::string WritePicture(vtkRenderWindow* window, SceneFormat format, std::ostream& out) {
  if (window == nullptr) return "there is no picture to copy";
  if (format != SceneFormat::kPng && format != SceneFormat::kJpeg && format != SceneFormat::kBmp)
    return "only PNG, JPEG and BMP pictures can be copied";
  const QImage image = GrabPicture(window, 1, format == SceneFormat::kPng);
  if (image.isNull()) return "the picture could not be read from the window";
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  const char* kind = format == SceneFormat::kPng ? "PNG" : format == SceneFormat::kJpeg ? "JPEG" : "BMP";
  // JPEG is encoded at quality 95; -1 leaves the other formats at Qt's default.
  if (!image.save(&buffer, kind, format == SceneFormat::kJpeg ? 95 : -1)) return "the picture could not be encoded";
  out.write(bytes.constData(), bytes.size());
  // Flushed before the test, so that an error which appears only when buffered bytes are passed on
  // is still reported.
  out.flush();
  if (!out) return "the picture could not be written";
  return {};
}

namespace {

/// The exporters write the actors of one renderer and find none inside a prop assembly. A
/// window whose renderers hold assemblies (the 2D model window: eleven layered renderers, each
/// layer one assembly) is written through one renderer of every shown actor, in drawing order,
/// added to the window while the file is written.
class SceneRenderer {
public:
  // Looks for an assembly in all renderers first; without one, merged_ stays null and the window
  // is left unchanged.
  explicit SceneRenderer(vtkRenderWindow* window) : window_(window) {
    vtkRendererCollection* renderers = window->GetRenderers();
    bool layered = false;
    renderers->InitTraversal();
    while (vtkRenderer* r = renderers->GetNextItem()) {
      vtkPropCollection* props = r->GetViewProps();
      props->InitTraversal();
      while (vtkProp* prop = props->GetNextProp()) layered |= vtkPropAssembly::SafeDownCast(prop) != nullptr;
    }
    vtkRenderer* first = renderers->GetFirstRenderer();
    if (!layered || first == nullptr) return;
    merged_ = vtkSmartPointer<vtkRenderer>::New();
    // The camera and the lights are shared with the first renderer, not copied, so the scene is
    // exported from the same viewpoint and under the same lights.
    merged_->SetActiveCamera(first->GetActiveCamera());
    merged_->SetBackground(first->GetBackground());
    vtkLightCollection* lights = first->GetLights();
    lights->InitTraversal();
    while (vtkLight* light = lights->GetNextItem()) merged_->AddLight(light);
    // The traversal position lives in the collection and the first loop ran it to the end, so it
    // must be reset. merged_ joins the window only after this loop, which therefore never visits
    // it.
    renderers->InitTraversal();
    while (vtkRenderer* r = renderers->GetNextItem()) {
      if (r->GetDraw()) ForEachShownActor(r, [this](vtkActor* actor) { merged_->AddActor(actor); });
    }
    // Keeps a render of the window from drawing the actors a second time while merged_ is
    // attached.
    merged_->SetDraw(false);
    window_->AddRenderer(merged_);
  }
  ~SceneRenderer() {
    if (merged_) window_->RemoveRenderer(merged_);
  }
  // A copy would remove the same renderer from the window again when destroyed.
  SceneRenderer(const SceneRenderer&) = delete;
  SceneRenderer& operator=(const SceneRenderer&) = delete;
  /// Null when the window's own first renderer holds the scene.
  vtkRenderer* renderer() const { return merged_; }

private:
  // Not owned; the window must outlive this object, whose destructor uses it.
  vtkRenderWindow* window_;
  vtkSmartPointer<vtkRenderer> merged_;
};

}  // namespace

std::string ExportScene(vtkRenderWindow* window, const std::filesystem::path& path, int magnification) {
  return ExportScene(window, path, SceneFormatOf(path), magnification);
}

std::string ExportScene(vtkRenderWindow* window, const std::filesystem::path& path, SceneFormat format, int magnification) {
  if (window == nullptr) return "there is no picture to export";
  std::filesystem::path temp = path;
  // "scene.png" is written as "scene.png.part" in the same folder, so the later rename does not
  // have to cross file systems.
  temp += ".part";
  std::error_code ec;
  switch (format) {
    case SceneFormat::kPng:
    case SceneFormat::kJpeg:
    case SceneFormat::kBmp: {
      // PNG keeps the window's alpha channel; JPEG and BMP have none.
      const QImage image = GrabPicture(window, magnification, format == SceneFormat::kPng);
      if (image.isNull()) return "the picture could not be read from the window";
      const char* kind = format == SceneFormat::kPng ? "PNG" : format == SceneFormat::kJpeg ? "JPEG" : "BMP";
      // The kind is passed explicitly because Qt could not tell the format from a name ending in
      // ".part".
      if (!image.save(QString::fromStdString(temp.string()), kind)) {
        std::filesystem::remove(temp, ec);
        return "cannot write " + path.string();
      }
      return Publish(temp, path);
    }
    case SceneFormat::kVrml: {
      // Must stay in scope until Write has returned, since its destructor takes the merged
      // renderer out of the window.
      const SceneRenderer scene(window);
      auto exporter = vtkSmartPointer<vtkVRMLExporter>::New();
      exporter->SetRenderWindow(window);
      exporter->SetActiveRenderer(scene.renderer());
      exporter->SetFileName(temp.string().c_str());
      exporter->Write();
      // Write returns nothing, so a missing file is taken as the sign of failure.
      if (!std::filesystem::exists(temp, ec)) return "cannot write " + path.string();
      return Publish(temp, path);
    }
    case SceneFormat::kX3d: {
      const SceneRenderer scene(window);
      auto exporter = vtkSmartPointer<vtkX3DExporter>::New();
      exporter->SetRenderWindow(window);
      exporter->SetActiveRenderer(scene.renderer());
      exporter->SetFileName(temp.string().c_str());
      exporter->Write();
      if (!std::filesystem::exists(temp, ec)) return "cannot write " + path.string();
      return Publish(temp, path);
    }
    case SceneFormat::kUnknown: break;
  }
  // Reached for kUnknown alone, before anything is written: "a.tiff" gives "unknown picture
  // format: .tiff".
  return "unknown picture format: " + path.extension().string();
}

}  // namespace kv::visual
