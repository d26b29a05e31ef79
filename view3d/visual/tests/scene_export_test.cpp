/*
 * Exports a rendered green disc on white as pictures and scenes, reads the results back and
 * compares size, colours, format and alpha. The fixture builds the scene and a temporary folder
 * for each test; the tests then go through the file export, the stream export or the interactive
 * dialogs. An empty string from an export means success and other text is the error message. The
 * dialog test arranges its scripted answer before it starts the export, then inspects what the
 * script recorded and which file was written.
 */
#include "view3d/visual/scene_export.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include <QApplication>
#include <QImage>
#include <QImageReader>
#include <QSurfaceFormat>

#include <vtkActor.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRegularPolygonSource.h>
#include <vtkRenderer.h>

#include <gtest/gtest.h>

#include "testing/temp_folder.h"
#include "view3d/visual/picture_dialog.h"
#include "view3d/visual/tests/file_dialog_script.h"
#include "view3d/visual/vtk_view.h"

namespace kv::visual {
namespace {

// Each test gets its own view, renderer and folder, while the QApplication is shared by the whole
// process. The view measures 120 by 90 pixels, and the expected picture sizes are derived from
// that.
class SceneExport : public ::testing::Test {
protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so no test meets the null view and
    // renderer left behind here.
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs an X display: run under Xvfb (./build.sh test)";
    // Qt reads the platform name when the application is constructed, and the surface format must
    // be in place before the first OpenGL widget.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QSurfaceFormat::setDefaultFormat(QVTKOpenGLNativeWidget::defaultFormat());
    static int argc = 1;
    static char name[] = "kv-view3d-gl-test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    (void)app;
    auto disc = vtkSmartPointer<vtkRegularPolygonSource>::New();
    disc->SetNumberOfSides(48);
    disc->SetRadius(0.5);
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputConnection(disc->GetOutputPort());
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    actor->GetProperty()->SetColor(0.0, 0.8, 0.2);
    // Without lighting the disc shows its plain colour, so the pixels can be predicted: green 0.8
    // times 255 is 204, and red is 0.
    actor->GetProperty()->LightingOff();
    renderer = vtkSmartPointer<vtkRenderer>::New();
    renderer->AddActor(actor);
    renderer->SetBackground(1, 1, 1);
    view = std::make_unique<CViewVTK>();
    view->addRenderer(renderer);
    view->resize(120, 90);
    view->show();
    for (int k = 0; k < 10; ++k) QApplication::processEvents();
    // The camera is fitted after the events have run, so that the view already has its size. This
    // puts the disc in the middle and leaves the corners to the background.
    renderer->ResetCamera();
    view->render();
  }
  vtkSmartPointer<vtkRenderer> renderer;
  std::unique_ptr<CViewVTK> view;
  kv::test::TempFolder dir{"kv-scene-"};
};

TEST_F(SceneExport, PicturesAtMagnificationsReadBack) {
  // The mixed-case b.PNG shows that the extension is matched without regard to case, and 25 asks
  // for more than the largest magnification.
  struct Case {
    const char* name;
    int magnification;
    int tolerance;  // JPEG is lossy
  } cases[] = {{"a.png", 1, 0}, {"b.PNG", 3, 0}, {"c.jpg", 2, 12}, {"d.bmp", 1, 0}, {"e.png", 25, 0}};
  for (const Case& c : cases) {
    const auto path = dir.path() / c.name;
    ASSERT_EQ(ExportScene(view->renderWindow(), path, c.magnification), "") << c.name;
    QImage image(QString::fromStdString(path.string()));
    ASSERT_FALSE(image.isNull()) << c.name;
    // Magnifications above 20 are cut to 20, not refused: 25 gives a picture of 2400 by 1800.
    const int m = std::min(c.magnification, 20);
    EXPECT_EQ(image.width(), 120 * m) << c.name;
    EXPECT_EQ(image.height(), 90 * m) << c.name;
    const QColor centre = image.pixelColor(image.width() / 2, image.height() / 2);
    EXPECT_NEAR(centre.green(), 204, 3 + c.tolerance) << c.name;
    EXPECT_NEAR(centre.red(), 0, 3 + c.tolerance) << c.name;
    // The corner lies outside the disc, so it has the white background with blue at 255.
    const QColor corner = image.pixelColor(1, 1);
    EXPECT_NEAR(corner.blue(), 255, 3 + c.tolerance) << c.name;
    // No partial file may remain beside the finished picture.
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".part"));
  }
}

TEST_F(SceneExport, PicturesIntoACallersStream) {
  struct Case {
    SceneFormat format;
    const char* decoder;
    int tolerance;  // JPEG is lossy
  } cases[] = {{SceneFormat::kPng, "PNG", 0}, {SceneFormat::kJpeg, "JPEG", 12}, {SceneFormat::kBmp, "BMP", 0}};
  for (const Case& c : cases) {
    std::ostringstream out;
    ASSERT_EQ(WritePicture(view->renderWindow(), c.format, out), "") << c.decoder;
    const std::string bytes = out.str();
    // Bytes in memory have no file name to hint at the format, so the decoder is named. The image
    // is built from a copy of the stream's text, which has to stay alive during the call.
    const QImage image = QImage::fromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()), c.decoder);
    ASSERT_FALSE(image.isNull()) << c.decoder;
    EXPECT_EQ(image.width(), 120) << c.decoder;
    EXPECT_EQ(image.height(), 90) << c.decoder;
    EXPECT_NEAR(image.pixelColor(60, 45).green(), 204, 3 + c.tolerance) << c.decoder;
  }
  // Scenes have no stream form; a stream that fails is reported; nothing to grab is refused.
  std::ostringstream scene;
  EXPECT_NE(WritePicture(view->renderWindow(), SceneFormat::kVrml, scene), "");
  EXPECT_TRUE(scene.str().empty());
  std::ostringstream broken;
  // The stream is broken before the first byte, so the error must come from checking the stream
  // and not from the picture.
  broken.setstate(std::ios::badbit);
  EXPECT_NE(WritePicture(view->renderWindow(), SceneFormat::kPng, broken), "");
  std::ostringstream none;
  EXPECT_NE(WritePicture(nullptr, SceneFormat::kPng, none), "");
}

TEST_F(SceneExport, ScenesAndRefusals) {
  for (const char* name : {"s.wrl", "s.x3d"}) {
    const auto path = dir.path() / name;
    ASSERT_EQ(ExportScene(view->renderWindow(), path), "") << name;
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find(std::string(name).ends_with("wrl") ? "#VRML" : "X3D"), std::string::npos) << name;
  }
  // Three refusals: an extension without a format, a folder that does not exist, and no render
  // window.
  EXPECT_NE(ExportScene(view->renderWindow(), dir.path() / "s.tiff"), "");
  EXPECT_NE(ExportScene(view->renderWindow(), dir.path() / "missing" / "s.png"), "");
  EXPECT_NE(ExportScene(nullptr, dir.path() / "s.png"), "");
}

TEST_F(SceneExport, PngKeepsTheAlphaChannelJpegAndBmpHaveNone) {
  for (const char* name : {"a.png", "a.jpg", "a.bmp"}) {
    const auto path = dir.path() / name;
    ASSERT_EQ(ExportScene(view->renderWindow(), path), "") << name;
    const QImage image(QString::fromStdString(path.string()));
    ASSERT_FALSE(image.isNull()) << name;
    EXPECT_EQ(image.hasAlphaChannel(), std::string(name) == "a.png") << name;
    // One tolerance serves all three formats: 15 is the usual 3 plus the 12 allowed for JPEG.
    EXPECT_NEAR(image.pixelColor(60, 45).green(), 204, 15) << name;
  }
  std::ostringstream out;
  ASSERT_EQ(WritePicture(view->renderWindow(), SceneFormat::kPng, out), "");
  const std::string bytes = out.str();
  EXPECT_TRUE(QImage::fromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size()), "PNG").hasAlphaChannel());
}

// The file dialogs of the picture and scene commands: the document's name without its
// extension is proposed, the chosen filter decides the format and adds its extension.
TEST_F(SceneExport, TheChosenFilterDecidesTheFormatOfADottedDocumentsName) {
  // The dot inside the name is the point of this test: .mod is dropped, but .2 must not be taken
  // for an extension and replaced.
  const std::string document = (dir.path() / "motor_v1.2.mod").string();
  // In the picture dialog 0 filter steps give PNG, -1 JPEG and 1 BMP; in the scene dialog 0 gives
  // VRML and 1 X3D. An empty typed text accepts the proposed name. With the BMP filter, shot.png
  // becomes shot.png.bmp, because the filter outranks the typed extension.
  struct Case {
    const char* dialog;
    int filterSteps;
    const char* typed;
    const char* written;
    const char* format;  // the picture reader's name, or a text the scene file holds
  } cases[] = {
      {"picture-export", 0, "", "motor_v1.2.png", "png"},
      {"picture-export", -1, "", "motor_v1.2.jpg", "jpeg"},
      {"picture-export", 1, "", "motor_v1.2.bmp", "bmp"},
      {"picture-export", 1, "shot.png", "shot.png.bmp", "bmp"},
      {"picture-export", 0, "shot.PNG", "shot.PNG", "png"},
      {"scene-export", 0, "", "motor_v1.2.wrl", "#VRML"},
      {"scene-export", 1, "", "motor_v1.2.x3d", "<X3D"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.dialog) + " " + c.written);
    testing::FileDialogScript script{c.dialog, c.filterSteps, c.typed};
    // The answer has to be arranged before the export opens its dialog. The script object stays in
    // scope afterwards, because seen, proposed and message are read from it.
    testing::AnswerFileDialog(script);
    const bool picture = std::string(c.dialog) == "picture-export";
    const bool written = picture ? ExportPictureInteractive(view->renderWindow(), document, view.get())
                                 : ExportSceneInteractive(view->renderWindow(), document, view.get());
    ASSERT_TRUE(script.seen);
    // The proposal comes from the document alone, so it is the same in the cases where another
    // name is typed.
    EXPECT_EQ(script.proposed.toStdString(), "motor_v1.2");
    EXPECT_TRUE(written) << script.message.toStdString();
    const auto path = dir.path() / c.written;
    ASSERT_TRUE(std::filesystem::exists(path));
    if (picture) {
      // The reader reports the format it recognises, so a .jpg file answers jpeg.
      EXPECT_EQ(QImageReader(QString::fromStdString(path.string())).format().toStdString(), c.format);
    } else {
      std::ifstream in(path);
      std::stringstream text;
      text << in.rdbuf();
      EXPECT_NE(text.str().find(c.format), std::string::npos);
    }
    // The folder is emptied again, so each existence check concerns the file of its own case.
    std::filesystem::remove(path);
  }
}

}  // namespace
}  // namespace kv::visual
