/*
 * Renders a disc into an off-screen window, copies that window into a vtkImageData through a
 * filter and compares three pixels with the expected colours, within a small tolerance.
 */
#include <array>
#include <cstdlib>

#include <vtkActor.h>
#include <vtkImageData.h>
#include <vtkNew.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRegularPolygonSource.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkWindowToImageFilter.h>

#include <gtest/gtest.h>

namespace {

using Rgb = std::array<int, 3>;

// Needs unsigned char scalars with at least three components, which the RGB setting of the grab
// filter provides, and x and y inside the image.
Rgb PixelAt(vtkImageData* image, int x, int y) {
  const auto* p = static_cast<const unsigned char*>(image->GetScalarPointer(x, y, 0));
  return {p[0], p[1], p[2]};
}

// Each channel may differ by up to 2: against 128, 126 passes and 125 does not.
bool Near(const Rgb& a, const Rgb& b) {
  for (int i = 0; i < 3; ++i)
    if (std::abs(a[i] - b[i]) > 2) return false;
  return true;
}

// An unlit orange disc on a dark blue background, rendered off screen and read back.
TEST(VtkToolchain, RendersAColouredPolygonOffscreen) {
  if (!std::getenv("DISPLAY")) FAIL() << "needs an X display: run under Xvfb (xvfb-run -a, or ./build.sh test)";

  vtkNew<vtkRegularPolygonSource> disc;
  disc->SetNumberOfSides(64);
  disc->SetRadius(0.5);
  vtkNew<vtkPolyDataMapper> mapper;
  mapper->SetInputConnection(disc->GetOutputPort());
  vtkNew<vtkActor> actor;
  actor->SetMapper(mapper);
  actor->GetProperty()->SetColor(1.0, 0.5, 0.0);
  actor->GetProperty()->LightingOff();

  vtkNew<vtkRenderer> renderer;
  renderer->AddActor(actor);
  renderer->SetBackground(0.0, 0.0, 0.4);
  renderer->ResetCamera();

  vtkNew<vtkRenderWindow> window;
  window->SetOffScreenRendering(1);
  window->SetSize(160, 120);
  window->AddRenderer(renderer);
  window->Render();

  vtkNew<vtkWindowToImageFilter> grab;
  grab->SetInput(window);
  grab->SetInputBufferTypeToRGB();
  grab->ReadFrontBufferOff();
  grab->Update();
  vtkImageData* image = grab->GetOutput();
  int dims[3];
  image->GetDimensions(dims);
  // The size is asserted first because the pixel positions below are chosen for 160 by 120.
  ASSERT_EQ(dims[0], 160);
  ASSERT_EQ(dims[1], 120);

  // 0.5 * 255 is 127.5, so the tolerance covers rounding either way; 0.4 * 255 is 102.
  const Rgb orange{255, 128, 0};
  const Rgb background{0, 0, 102};
  EXPECT_TRUE(Near(PixelAt(image, 80, 60), orange)) << PixelAt(image, 80, 60)[0];
  EXPECT_TRUE(Near(PixelAt(image, 2, 2), background));
  EXPECT_TRUE(Near(PixelAt(image, 157, 117), background));
}

}  // namespace
