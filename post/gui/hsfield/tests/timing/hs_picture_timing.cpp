// Times the harmonic field picture at a new phase on a large AC result: the skin-effect wire
// example written with finer spacings (about 1e6 triangles by default; the first argument scales
// the spacings) and solved by the batch program, then the phase changed and the colour map with
// field lines painted on a 1000 x 800 image, through the painter back end and through the direct
// rasteriser; and the whole window: a phase typed into the field frame's box to the painted
// picture. Prints the best of three rounds. Run with QT_QPA_PLATFORM=offscreen from the build's
// bin folder (the batch program lies beside it).
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <unistd.h>

#include "examples/generator/examples.h"
#include "platform/doc/application.h"
#include "platform/doc/doc_template.h"
#include "platform/doc/headless_host.h"
#include "platform/doc/runtime_class.h"
#include "platform/gui/painter_dc.h"
#include "post/gui/hsfield/hs_field_frame.h"
#include "post/gui/hsfield/hs_field_view.h"
#include "post/gui/hsfield/hs_painting.h"
#include "post/gui/field/raster_dc.h"
#include "post/harmonicdoc/harmonic_document.h"
#include "problem/document/data_labels_library.h"
#include "problem/document/linked_interfaces.h"
#include "problem/document/model_label_names.h"
#include "problem/document/problem_doc.h"
#include "res/kelvane.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace kv::post::gui;
namespace fs = std::filesystem;

// The image, the fit in PictureOf and the window's size all take these numbers, so the timings
// refer to the same area.
constexpr int kWidth = 1000, kHeight = 800;

double Seconds(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Builds one picture description from the ranges the document holds at the moment of the call.
// main calls it once, before the phase starts to move, and reuses the result, so the rounds differ
// by the phase and not by their settings.
HsPicture PictureOf(const DavuZaduzEddy::ShowDoc& doc) {
  HsPicture p;
  const float* b = doc.Model().Bounds();
  // The two y bounds are put in order because the fit below divides by y1 - y0, and a negative
  // height would give a negative scale.
  const float x0 = b[0], x1 = b[2], y0 = std::min(b[1], b[3]), y1 = std::max(b[1], b[3]);
  p.visible = {x0, y0, x1, y1};
  p.settings = HarmonicInitialSettings(doc.Kind(), 20);
  MergeSettings(p.settings, HarmonicDefaults(doc, doc.RangeMin().data(), doc.RangeMax().data(), x1 - x0, 20), true, false);
  p.settings.displayFlags = HsLayers::kColourMap | HsLayers::kIsolines;
  // The smaller ratio wins, so the whole model fits without distortion. For bounds 0..2 by 0..1
  // the ratios are 999 / 2 = 499.5 and 799 / 1 = 799, so the scale is 499.5. The origins then
  // centre it: originX = (1000 - 999) / 2 = 0.5 and originY = (800 - 499.5) / 2 = 150.25.
  p.scale = std::min((kWidth - 1) / (x1 - x0), (kHeight - 1) / (y1 - y0));
  p.originX = static_cast<float>((kWidth - p.scale * (x0 + x1)) / 2);
  p.originY = static_cast<float>((kHeight - p.scale * (y0 + y1)) / 2);
  return p;
}

/// A new phase (the document's ranges follow) and the picture painted.
template <class DC>
double PaintAtPhase(DavuZaduzEddy::ShowDoc& doc, const HsPicture& picture, double phase) {
  // The image is made before the clock starts, so its allocation is not part of the result.
  QImage image = kv::gui::MakeImage(kWidth, kHeight);
  const auto t0 = Clock::now();
  doc.SetPhase(phase);
  {
    // The inner block ends the device context's life before the time is read, so work done in its
    // destructor is counted too.
    DC dc(image);
    dc.SetMapMode(kv::gfx::MapMode::Anisotropic);
    // Origin on the bottom row and a negative y extent turn y upwards at one unit per pixel:
    // logical (0, 0) lands on row 799 and (0, 799) on row 0.
    dc.SetViewportOrg({0, kHeight - 1});
    dc.SetWindowExt({1000, 1000});
    dc.SetViewportExt({1000, -1000});
    DrawHarmonicPicture(dc, doc, picture);
  }
  return Seconds(t0);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication qt(argc, argv);
  kv::res::kelvane::RegisterAsProgram();
  const float scale = argc > 1 ? static_cast<float>(std::atof(argv[1])) : 0.082f;
  // mkdtemp writes the folder's final name over the X characters, so this has to be a writable
  // array and not a pointer to a literal.
  char templ[] = "/tmp/hs-picture-timing-XXXXXX";
  if (mkdtemp(templ) == nullptr) return 1;
  const fs::path folder = templ;
  std::vector<kv::examples::WrittenExample> written;
  // An empty string from WriteExamples means success; otherwise it holds the message to print.
  if (const std::string e = kv::examples::WriteExamples(folder, &written, "skin_effect_wire", scale); !e.empty()) {
    std::fprintf(stderr, "%s\n", e.c_str());
    return 1;
  }
  // The link gives the running program's real path, so the batch program is found whatever the
  // current folder is.
  const fs::path program = fs::read_symlink("/proc/self/exe").parent_path() / "KelvaneFennic";
  const auto solveStart = Clock::now();
  // The shell command drops DISPLAY for the child and quotes both paths so that blanks in them do
  // no harm. The child's output is discarded, so its exit status is the one sign of failure left.
  const std::string command = "env -u DISPLAY '" + program.string() + "' -batch '" + written.at(0).problem.string() + "' > /dev/null 2>&1";
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "the batch solve failed\n");
    return 1;
  }
  std::printf("mesh nodes %d, solved in %.1f s\n", written.at(0).meshNodes, Seconds(solveStart));

  // The host is declared before the application and so outlives it. Its collected prompts explain
  // a failed opening further down.
  kv::doc::HeadlessHost host;
  kv::doc::Application app;
  app.SetQuiet(true);
  // The name registered here is the one the template below is created with.
  kv::doc::RuntimeClass::Register<CProblemDoc>("CProblemDoc");
  auto problems = std::make_unique<kv::doc::DocTemplate>(129, "CProblemDoc", "", "");
  problems->SetDocStrings("\nProblem\nProblem\nProblem Files (*.pbm)\n.pbm\nKelvane.Problem\nKelvane Problem");
  app.AddDocTemplate(std::move(problems));
  RegisterHsPictureClasses();
  auto harmonic = std::make_unique<HsFieldTemplate>(true);
  // The opener gets the plain pointer while the template is still held here; the next line hands
  // ownership to the application. That is why the opener is cleared before main returns.
  InstallHarmonicResultsOpener(harmonic.get());
  app.AddDocTemplate(std::move(harmonic));
  ProblemDocumentServices services;
  services.openLabels = [](int dataKind, const std::string& file) { return OpenDataLabelLibrary(dataKind, file); };
  services.readMeshNodeCount = [](const std::string& model) { return ReadModelMeshNodeCount(model); };
  services.readModelLabelNames = [](const std::string& model, int kind, bool levels, std::vector<LabelNameRecord>& names) {
    ReadModelLabelNames(model.c_str(), kind, levels, names);
  };
  // The former services are kept so that they can be put back at the end.
  const ProblemDocumentServices previous = SetProblemDocumentServices(services);
  int status = 0;
  {
    auto* problem = dynamic_cast<CProblemDoc*>(app.OpenDocumentFile(written.at(0).problem));
    if (problem != nullptr) problem->OpenResultsDocument();
    auto* doc = problem != nullptr ? dynamic_cast<DavuZaduzEddy::ShowDoc*>(problem->GetResultsDocument()) : nullptr;
    auto* frame = doc != nullptr && !doc->Frames().empty() ? dynamic_cast<HsFieldFrame*>(doc->Frames().front()) : nullptr;
    if (frame == nullptr) {
      for (const kv::base::Prompt& p : host.Prompts()) std::fprintf(stderr, "the results did not open: %s\n", p.text.c_str());
      // A failure sets the status instead of returning, so the closing steps at the end still run.
      status = 1;
    } else {
      double triangles = 0;
      // Inactive blocks are left out, so the printed count covers the triangles of the active
      // ones.
      for (std::size_t k = 0; k < doc->Model().Mesh().blocks.size(); ++k)
        if (doc->Model().Active(k)) triangles += static_cast<double>(doc->Model().Table(k).triangles.size());
      const HsPicture picture = PictureOf(*doc);
      const double inf = std::numeric_limits<double>::infinity();
      double painter = inf, direct = inf;
      double phase = 10;
      for (int round = 0; round < 3; ++round) {
        // Each call moves the phase on by 15, so no round repeats a phase already worked out: the
        // painter gets 25, 55 and 85, the direct rasteriser 40, 70 and 100.
        painter = std::min(painter, PaintAtPhase<kv::gui::ImageDC>(*doc, picture, phase += 15));
        direct = std::min(direct, PaintAtPhase<RasterImageDC>(*doc, picture, phase += 15));
      }
      double phaseOnly = inf;
      for (int round = 0; round < 3; ++round) {
        const auto t0 = Clock::now();
        // Asking for the range inside the timed part matters, because setting the phase alone need
        // not compute it.
        doc->SetPhase(phase += 15);
        (void)doc->RangeMin();
        phaseOnly = std::min(phaseOnly, Seconds(t0));
      }
      std::printf("triangles %.0f\n", triangles);
      std::printf("the ranges at a new phase, when first asked for: %.3f s\n", phaseOnly);
      std::printf("new phase and picture: painter %.3f s, direct %.3f s\n", painter, direct);
      // The window: a phase typed into the frame's box to the view's picture on screen.
      frame->resize(kWidth, kHeight);
      frame->show();
      QCoreApplication::processEvents();
      HsFieldView* view = frame->MainView();
      // One render before the count and the clock are started keeps the window's first painting
      // out of the rounds.
      view->RenderNow();
      double window = inf, typed = inf;
      const int rendersBefore = view->RenderCount();
      for (int round = 0; round < 3; ++round) {
        QLineEdit* edit = frame->PhaseBox()->lineEdit();
        // The text is set before the clock starts; the timed part begins with the Return key,
        // which sendEvent delivers directly, returning once it has been handled.
        edit->setText(QString::number(phase += 15));
        const auto t0 = Clock::now();
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(edit, &enter);
        // Both times share one start, so the window time includes this one: it is read again after
        // the render.
        typed = std::min(typed, Seconds(t0));
        view->RenderNow();
        window = std::min(window, Seconds(t0));
      }
      std::printf("phase typed to the painted window (%dx%d): %.3f s (the phase taken and the hints %.3f s), %d renders in "
                  "3 rounds\n",
                  view->ClientSize().width(), view->ClientSize().height(), window, typed, view->RenderCount() - rendersBefore);
    }
  }
  // Documents are closed while the opener and the services are still installed; those are
  // withdrawn afterwards.
  app.GetDocManager().CloseAllDocuments(true);
  InstallHarmonicResultsOpener(nullptr);
  SetProblemDocumentServices(previous);
  std::error_code ignored;
  // The error_code overload reports a failed removal without throwing, so it cannot change the
  // program's result.
  fs::remove_all(folder, ignored);
  return status;
}
