// Times the field picture of a coaxial result (about 1e6 triangles by default; the first
// argument sets the node count) painted on a 1000 x 800 image: colour bands, isolines and model
// edges of the whole model, then the zoomed quarter, through the painter back end and through
// the direct rasteriser the field view's screen uses; and the opening of the results to a
// painted picture. Prints the best of three rounds. Run with QT_QPA_PLATFORM=offscreen.
#include <QApplication>
#include <QImage>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "platform/doc/application.h"
#include "platform/doc/doc_template.h"
#include "platform/doc/headless_host.h"
#include "platform/doc/runtime_class.h"
#include "platform/gui/painter_dc.h"
#include "post/gui/field/field_frame.h"
#include "post/gui/field/field_templates.h"
#include "post/gui/field/field_view.h"
#include "problem/document/data_labels_library.h"
#include "problem/document/linked_interfaces.h"
#include "problem/document/model_label_names.h"
#include "problem/document/problem_doc.h"
#include "post/generaldoc/general_document.h"
#include "post/gui/field/raster_dc.h"
#include "post/picture/field_painter.h"
#include "post/picture/picture_defaults.h"
#include "post/processing/general_post.h"
#include "res/kelvane.h"
#include "solvers/common/testing/electrostatic_problem.h"
#include "solvers/common/testing/solver_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace picture = kv::post::picture;

// FrameFor fits the view to this size and Paint makes the image with it, so both must use the same
// pair.
constexpr int kWidth = 1000, kHeight = 800;

// Fits the visible rectangle (left, bottom, right, top) into the image and centres it. Width and
// height must be above 0, as both are divisors. For bounds of -5 to 5 on both axes the ratios are
// 99.9 and 79.9, so the scale is 79.9 and the origin 500, 400. For 0 to 5 the scale is 159.8 and
// the origin 100.5, 0.5.
picture::PictureFrame FrameFor(const kv::post::ResultsDocument& doc, std::array<float, 4> visible) {
  picture::PictureFrame f;
  f.settings = picture::ComputeVisibleDefaults(doc, visible, 20);
  f.settings.displayFlags = picture::Layers::kColourMap | picture::Layers::kIsolines;
  f.settings.colourQuantity = 0;
  f.visible = visible;
  const double w = visible[2] - visible[0], h = visible[3] - visible[1];
  // The smaller ratio keeps the proportions and lets both directions fit. The subtraction of 1 is
  // there because the centres of 1000 pixels span 999 steps.
  f.scale = std::min((kWidth - 1) / w, (kHeight - 1) / h);
  f.originX = static_cast<float>((kWidth - f.scale * (visible[0] + visible[2])) / 2);
  f.originY = static_cast<float>((kHeight - f.scale * (visible[1] + visible[3])) / 2);
  return f;
}

// A template on the device context, so that both back ends run exactly the same drawing code and
// only their own cost differs.
template <class DC>
double Paint(const kv::post::ResultsDocument& doc, const picture::PictureFrame& f) {
  // Made before the clock starts, so that allocating the image does not count.
  QImage image = kv::gui::MakeImage(kWidth, kHeight);
  const auto t0 = Clock::now();
  {
    // The inner block destroys the device context before the clock is read, so work left to its
    // destructor is counted too.
    DC dc(image);
    // The equal extents keep the scale at 1, and the negative one turns the y axis upwards:
    // logical y 0 falls on device row 799 and y 799 on row 0.
    dc.SetMapMode(kv::gfx::MapMode::Anisotropic);
    dc.SetViewportOrg({0, kHeight - 1});
    dc.SetWindowExt({1000, 1000});
    dc.SetViewportExt({1000, -1000});
    picture::DrawPicture(dc, doc, f);
  }
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// The two y bounds may come in either order; they are sorted here because FrameFor needs a
// positive height.
std::array<float, 4> AllOf(const kv::post::ResultsDocument& doc) {
  const float* b = doc.Bounds();
  return {b[0], std::min(b[1], b[3]), b[2], std::max(b[1], b[3])};
}

/// The whole way of the desktop: the results file opened as the command line opens it (its
/// problem first), the field window shown at 1000 x 800 and its picture painted.
double OpenWindow(const std::filesystem::path& results) {
  // Keeps the prompts raised while opening; they are printed below when no window came up.
  kv::doc::HeadlessHost host;
  kv::doc::Application app;
  app.SetQuiet(true);
  // Registered under the same name that the problem template below refers to.
  kv::doc::RuntimeClass::Register<CProblemDoc>("CProblemDoc");
  kv::post::gui::RegisterFieldPictureClasses();
  auto problems = std::make_unique<kv::doc::DocTemplate>(129, "CProblemDoc", "", "");
  problems->SetDocStrings("\nProblem\nProblem\nProblem Files (*.pbm)\n.pbm\nKelvane.Problem\nKelvane Problem");
  app.AddDocTemplate(std::move(problems));
  auto fields = std::make_unique<kv::post::gui::FieldResultsTemplate>();
  // Ownership moves to the application two lines down; this plain pointer is kept for the opener
  // and is valid only as long as the application.
  kv::post::gui::FieldResultsTemplate* template_ = fields.get();
  app.AddDocTemplate(std::move(fields));
  kv::post::gui::InstallGeneralResultsOpener(template_);
  ProblemDocumentServices services;
  services.openLabels = [](int dataKind, const std::string& file) { return OpenDataLabelLibrary(dataKind, file); };
  services.readMeshNodeCount = [](const std::string& model) { return ReadModelMeshNodeCount(model); };
  services.readModelLabelNames = [](const std::string& model, int kind, bool levels, std::vector<LabelNameRecord>& names) {
    ReadModelLabelNames(model.c_str(), kind, levels, names);
  };
  // The services are global to the process. The earlier set is kept and put back at the end, since
  // main calls this function several times.
  const ProblemDocumentServices previous = SetProblemDocumentServices(services);
  // Started after the registrations, so the time covers opening, showing and painting only.
  const auto t0 = Clock::now();
  // Stays at -1 if the document or its frame cannot be had. The minimum taken in main keeps that
  // value, so one failed round shows as -1.000 s.
  double seconds = -1;
  if (auto* doc = dynamic_cast<kv::post::ResultsDocument*>(app.OpenDocumentFile(results))) {
    const std::vector<kv::doc::Frame*> frames = doc->Frames();
    if (auto* frame = frames.empty() ? nullptr : dynamic_cast<kv::post::gui::FieldFrame*>(frames.front())) {
      frame->resize(1000, 800);
      frame->show();
      // Delivers the pending show and resize events first, so that the picture is rendered at the
      // window's real size.
      QCoreApplication::processEvents();
      frame->MainView()->RenderNow();
      seconds = std::chrono::duration<double>(Clock::now() - t0).count();
      std::fprintf(stderr, "window %.3f s, %d pictures painted, view %dx%d\n", seconds, frame->MainView()->PictureRenders(),
                   frame->MainView()->ClientSize().width(), frame->MainView()->ClientSize().height());
    }
  }
  if (seconds < 0)
    for (const kv::base::Prompt& p : host.Prompts()) std::fprintf(stderr, "the window did not open: %s\n", p.text.c_str());
  app.GetDocManager().CloseAllDocuments(true);
  // The opener must let go of the template before the application that owns it is destroyed at the
  // end of this function.
  kv::post::gui::InstallGeneralResultsOpener(nullptr);
  SetProblemDocumentServices(previous);
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  kv::res::kelvane::RegisterAsProgram();
  const double nodes = argc > 1 ? std::atof(argv[1]) : 500000;
  const float h = solver_testing::CoaxialSpacing(1, 5, nodes);
  // Declared outside the block below, because the window rounds still read the results file after
  // the solver's documents are gone.
  solver_testing::TempFolder folder("picture-timing");
  solver_testing::WriteCoaxialProblem(folder.Path(), 1, 5, h, h);
  {
  solver_testing::OpenProblem problem(folder / "p.pbm");
  // Post-processing runs only if the solve returned 0; the || stops at the first failure.
  if (problem.Solve() != 0 || kv::post::PostProcessResults(problem.Doc(), problem.Dialog()) != 0) {
    std::fprintf(stderr, "the solve failed\n");
    return 1;
  }
  // Opening to a painted picture: the document, the defaults of the whole model, the picture.
  double open = std::numeric_limits<double>::infinity();
  for (int round = 0; round < 3; ++round) {
    const auto t0 = Clock::now();
    // A new document in each round, so nothing computed by an earlier round shortens this one. It
    // lives on the stack, hence autoDelete is off.
    kv::post::ResultsDocument fresh;
    fresh.autoDelete = false;
    fresh.Open(problem.Doc());
    // Paint's own time is ignored here: the outer clock also covers Open, the defaults computed in
    // FrameFor and the making of the image.
    Paint<kv::post::gui::RasterImageDC>(fresh, FrameFor(fresh, AllOf(fresh)));
    open = std::min(open, std::chrono::duration<double>(Clock::now() - t0).count());
  }
  kv::post::ResultsDocument doc;
  doc.autoDelete = false;
  doc.Open(problem.Doc());
  const std::array<float, 4> all = AllOf(doc);
  // Runs from the origin to the upper right corner, which is a quarter of the model when it is
  // centred on the origin.
  const std::array<float, 4> quarter{0, 0, all[2], all[3]};
  double triangles = 0;
  // Blocks without a mesh are left out before their table is asked for.
  for (std::size_t k = 0; k < doc.Mesh().blocks.size(); ++k)
    if (doc.BlockMeshed(k)) triangles += static_cast<double>(doc.Table(k).triangles.size());
  const double inf = std::numeric_limits<double>::infinity();
  double whole = inf, zoomed = inf, directWhole = inf, directZoomed = inf;
  // Computed once outside the rounds, so the picture times hold no work on defaults.
  const auto fAll = FrameFor(doc, all), fQuarter = FrameFor(doc, quarter);
  // The four cases take turns within a round, so a change in the machine's load touches both back
  // ends rather than one. The minimum drops the disturbed rounds.
  for (int round = 0; round < 3; ++round) {
    whole = std::min(whole, Paint<kv::gui::ImageDC>(doc, fAll));
    zoomed = std::min(zoomed, Paint<kv::gui::ImageDC>(doc, fQuarter));
    directWhole = std::min(directWhole, Paint<kv::post::gui::RasterImageDC>(doc, fAll));
    directZoomed = std::min(directZoomed, Paint<kv::post::gui::RasterImageDC>(doc, fQuarter));
  }
  std::printf("nodes asked %.0f  triangles %.0f\n", nodes, triangles);
  std::printf("painter:    picture %.3f s  zoomed quarter %.3f s\n", whole, zoomed);
  std::printf("direct:     picture %.3f s  zoomed quarter %.3f s\n", directWhole, directZoomed);
  std::printf("open to a painted picture %.3f s\n", open);
  }
  // The solve's own documents are gone: the desktop's world opens the results file afresh.
  double window = std::numeric_limits<double>::infinity();
  for (int round = 0; round < 3; ++round) window = std::min(window, OpenWindow(folder / "p.res"));
  std::printf("results file to the painted field window %.3f s\n", window);
  return 0;
}
