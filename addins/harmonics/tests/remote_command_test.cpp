// The add-in's command against the real main program: KelvaneFennic started as the automation
// server, the toroidal core solved in it, and the command run on its active window. The radial
// flux density along a circle is analysed through the command and compared with a discrete
// Fourier transform of the same samples computed here.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <optional>

#include "addins/harmonics/engine/command.h"
#include "addins/harmonics/engine/quantities.h"
#include "addins/harmonics/engine/settings_file.h"
#include "automation/testing/remote_sandbox.h"
#include "common/problem_kind.h"
#include "data/library/data_labels.h"
#include "data/records/label_records.h"
#include "model/services/model_builder.h"
#include "platform/base/io/atomic_file.h"
#include "problem/file/problem_file.h"
#include "problem/props/problem_props.h"
#include "examples/generator/examples.h"
#include "platform/base/services/prompt.h"
#include "platform/com/registry/activation.h"

namespace ondrel {
namespace {

using kv::com::ComPtr;
using kv::com::S_OK;

template <class I>
ComPtr<I> As(kv::com::IUnknown* object) {
  ComPtr<I> out;
  if (object) object->QueryInterface(I::iid, reinterpret_cast<void**>(out.Put()));
  return out;
}

class RemoteCommand : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_EQ(sandbox_.Start("kvo", "KvOndrelTests", KELVANE_FENNIC), "");
    ASSERT_EQ(kv::com::CreateInstance("Kelvane.Application", nullptr, kv::com::CtxLocalServer,
                                      Autoplex::IApplication::iid, reinterpret_cast<void**>(application_.Put())),
              S_OK);
  }
  void TearDown() override {
    const std::optional<pid_t> server = sandbox_.ServerPid();
    if (application_) application_->Quit();
    application_.Reset();
    sandbox_.Stop(server);
  }

  ComPtr<Autoplex::IResult> SolvedResult(const std::string& name) {
    EXPECT_EQ(kv::examples::WriteExamples(sandbox_.root() / "work", nullptr, name), "");
    ComPtr<Autoplex::Documents> problems;
    EXPECT_EQ(application_->get_Problems(problems.Put()), S_OK);
    ComPtr<Autoplex::IDocument> document;
    EXPECT_EQ(problems->Open(kv::com::BString::FromUtf8((sandbox_.root() / "work" / (name + ".pbm")).string()),
                             document.Put()),
              S_OK);
    ComPtr<Autoplex::IProblem> problem = As<Autoplex::IProblem>(document.Get());
    if (!problem) return {};
    ComPtr<Autoplex::SolvingState> state;
    EXPECT_EQ(problem->SolveProblem(0, state.Put()), S_OK);
    EXPECT_EQ(problem->AnalyzeResults(), S_OK);
    ComPtr<Autoplex::IResult> result;
    EXPECT_EQ(problem->get_Result(result.Put()), S_OK);
    return result;
  }

  /// Opens a problem file in the server, solves it and gives its result object.
  ComPtr<Autoplex::IResult> SolvedProblemFile(const std::filesystem::path& problemPath) {
    ComPtr<Autoplex::Documents> problems;
    EXPECT_EQ(application_->get_Problems(problems.Put()), S_OK);
    ComPtr<Autoplex::IDocument> document;
    EXPECT_EQ(problems->Open(kv::com::BString::FromUtf8(problemPath.string()), document.Put()), S_OK);
    ComPtr<Autoplex::IProblem> problem = As<Autoplex::IProblem>(document.Get());
    if (!problem) return {};
    ComPtr<Autoplex::SolvingState> state;
    EXPECT_EQ(problem->SolveProblem(0, state.Put()), S_OK);
    EXPECT_EQ(problem->AnalyzeResults(), S_OK);
    ComPtr<Autoplex::IResult> result;
    EXPECT_EQ(problem->get_Result(result.Put()), S_OK);
    return result;
  }

  /// Draws a circle of radius r (mm) about (cx, 0) on the first field window of the result as
  /// its contour, counter-clockwise from the point at the start angle (radians): two half-turn
  /// arcs.
  ComPtr<Autoplex::FieldWindow> CircleContour(Autoplex::IResult* result, double cx, double r, double start = 0) {
    ComPtr<kv::com::IDispatch> made;
    EXPECT_EQ(result->FieldWindow(1, made.Put()), S_OK);
    ComPtr<Autoplex::FieldWindow> field = As<Autoplex::FieldWindow>(made.Get());
    if (!field) return {};
    ComPtr<Autoplex::Contour> contour;
    EXPECT_EQ(field->get_Contour(contour.Put()), S_OK);
    kv::com::VariantBool added = 0;
    ComPtr<Autoplex::Point> first, half;
    application_->MakePoint(cx + r * std::cos(start), r * std::sin(start), first.Put());
    application_->MakePoint(cx - r * std::cos(start), -r * std::sin(start), half.Put());
    contour->AddLineTo(first.Get(), 0, &added);
    contour->AddLineTo(half.Get(), kPi, &added);
    EXPECT_EQ(added, kv::com::VARIANT_TRUE);
    contour->AddLineTo(nullptr, kPi, &added);
    EXPECT_EQ(added, kv::com::VARIANT_TRUE);
    kv::com::VariantBool closed = 0;
    contour->get_Closed(&closed);
    EXPECT_EQ(closed, kv::com::VARIANT_TRUE);
    double length = 0;
    contour->get_Length(&length);
    EXPECT_NEAR(length, 2 * kPi * r, 1e-5 * 2 * kPi * r);
    return field;
  }

  /// The texts of the messages the command showed.
  std::vector<std::string> Run(const DialogRunner& runner) {
    kv::base::ScopedScriptedPrompts prompts;
    EXPECT_EQ(RunHarmonicsCommand(application_.Get(), runner), S_OK);
    std::vector<std::string> texts;
    for (const kv::base::Prompt& p : prompts.Asked()) texts.push_back(p.text);
    return texts;
  }

  ComPtr<Autoplex::IApplication> application_;
  kv::automation::testing::RemoteSandbox sandbox_;
};

// Amplitude and phase (degrees, of sin(n x + phase)) of harmonic n from an FFT of samples.
std::vector<std::complex<double>> Fft(std::vector<std::complex<double>> a) {
  const std::size_t n = a.size();
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const std::complex<double> w = std::polar(1.0, -2 * kPi / static_cast<double>(len));
    for (std::size_t i = 0; i < n; i += len) {
      std::complex<double> wn(1);
      for (std::size_t k = 0; k < len / 2; ++k, wn *= w) {
        const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * wn;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
      }
    }
  }
  return a;
}

TEST_F(RemoteCommand, RadialFluxDensityAlongACircleAgainstAnFft) {
  // Nothing open yet: no results window.
  EXPECT_EQ(Run(nullptr), (std::vector<std::string>{"Current window should be a postprocessor window."}));

  ComPtr<Autoplex::IResult> result = SolvedResult("toroidal_core");
  ASSERT_TRUE(result);
  ComPtr<kv::com::IDispatch> made;
  ASSERT_EQ(result->FieldWindow(1, made.Put()), S_OK);
  ComPtr<Autoplex::FieldWindow> field = As<Autoplex::FieldWindow>(made.Get());
  ASSERT_TRUE(field);
  bool ran = false;
  EXPECT_EQ(Run([&](SectionSource&, HarmonicAnalysis&) { ran = true; }),
            (std::vector<std::string>{"Please specify some contour."}));
  EXPECT_FALSE(ran);

  // A circle inside the iron ring (3 mm to 6 mm) but off its centre: the ring's field has a
  // radial part on it. Its ends are off the axis, where points snap to the model.
  ASSERT_TRUE(CircleContour(result.Get(), 0.5, 4.5, 0.3));
  ComPtr<Autoplex::Contour> contour;
  ASSERT_EQ(field->get_Contour(contour.Put()), S_OK);

  // The samples the test transforms itself: the normal flux density (public code 14).
  kv::com::SafeArrayPtr ids = kv::com::SafeArray::CreateVector(kv::com::VT_I4, 0, 2);
  const std::int32_t i0 = 0, i1 = 1;
  ids->PutElement({&i0, 1}, kv::com::Variant::FromI4(1002));
  ids->PutElement({&i1, 1}, kv::com::Variant::FromI4(14));
  kv::com::SafeArrayPtr values;
  ASSERT_EQ(contour->GetValuesArray(ids.get(), &values), S_OK);
  ASSERT_TRUE(values);
  const std::uint32_t n = values->GetBound(0).count;
  ASSERT_GT(n, 50u);
  std::vector<std::array<double, 4>> rows(n);
  for (std::uint32_t i = 0; i < n; ++i) {
    const int at[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int e = 0; e < 4; ++e) {
      const std::int32_t index[3] = {static_cast<std::int32_t>(i), at[e][0], at[e][1]};
      kv::com::Variant v;
      ASSERT_EQ(values->GetElement(index, &v), S_OK);
      rows[i][static_cast<std::size_t>(e)] = v.R8();
    }
  }
  const double length = rows.back()[2];
  ASSERT_GT(length, 0);
  // The piecewise linear samples at 2^17 equal steps of the distance.
  const std::size_t samples = std::size_t{1} << 17;
  std::vector<std::complex<double>> f(samples);
  std::size_t section = 0;
  for (std::size_t k = 0; k < samples; ++k) {
    const double s = length * (static_cast<double>(k) + 0.5) / samples;
    while (section + 1 < n && rows[section][2] < s) ++section;
    const auto& q = rows[section];
    const double t = q[2] > q[0] ? std::clamp((s - q[0]) / (q[2] - q[0]), 0.0, 1.0) : 0.0;
    f[k] = q[1] + t * (q[3] - q[1]);
  }
  const std::vector<std::complex<double>> spectrum = Fft(f);

  // The quantity the command starts with is the picture's: its colour map, else its vectors,
  // else the potential (public code 0).
  auto startsWith = [&](std::int32_t colourMap, std::int32_t vectors) {
    ComPtr<Autoplex::FieldPicture> picture;
    EXPECT_EQ(field->get_FieldPicture(picture.Put()), S_OK);
    if (!picture) return -1;
    EXPECT_EQ(picture->put_ColorMapQuantity(colourMap), S_OK);
    EXPECT_EQ(picture->put_VectorQuantity(vectors), S_OK);
    EXPECT_EQ(field->put_FieldPicture(picture.Get()), S_OK);
    int first = -1;
    Run([&](SectionSource&, HarmonicAnalysis& analysis) { first = analysis.quantity.valueId; });
    return first;
  };
  EXPECT_EQ(startsWith(3, -1), 2006);  // code 3: the flux density's magnitude
  EXPECT_EQ(startsWith(-1, 1), 6);     // code 1: the flux density as a vector
  EXPECT_EQ(startsWith(-1, -1), 5);

  // From the XY plot along the contour, the active window once opened (after the table): the
  // plot's quantity (the first of its current family), for each family in turn.
  {
    ComPtr<kv::com::IDispatch> table, opened;
    ASSERT_EQ(result->TableWindow(contour.Get(), table.Put()), S_OK);
    ASSERT_EQ(result->XYPlotWindow(contour.Get(), opened.Put()), S_OK);
    ComPtr<Autoplex::XYPlotWindow> plot = As<Autoplex::XYPlotWindow>(opened.Get());
    ASSERT_TRUE(plot);
    std::vector<std::int32_t> firsts;
    for (std::int32_t code = 0; code < 40; ++code) {
      ComPtr<Autoplex::PlotPicture> picture;
      ASSERT_EQ(plot->get_PlotPicture(picture.Put()), S_OK);
      if (picture->put_Quantity(code) != S_OK) continue;
      std::int32_t first = -1;
      ASSERT_EQ(picture->get_Quantity(&first), S_OK);
      if (std::find(firsts.begin(), firsts.end(), first) != firsts.end()) continue;
      firsts.push_back(first);
      ASSERT_EQ(plot->put_PlotPicture(picture.Get()), S_OK);
      int component = 0;
      const AddinQuantity* wanted = QuantityFromPublicCode(first, &component);
      if (wanted == nullptr) continue;
      int started = -1;
      Run([&](SectionSource&, HarmonicAnalysis& analysis) { started = analysis.quantity.valueId; });
      EXPECT_EQ(started, wanted->MakeValueId(component)) << first;
    }
    EXPECT_GT(firsts.size(), 1u);
    EXPECT_NE(std::find_if(firsts.begin(), firsts.end(), [](std::int32_t c) { return c != 0; }), firsts.end());
    ASSERT_EQ(plot->Close(kv::com::VARIANT_FALSE, kv::com::BString::FromUtf8("")), S_OK);
    ComPtr<Autoplex::Window> tableWindow = As<Autoplex::Window>(table.Get());
    ASSERT_TRUE(tableWindow);
    ASSERT_EQ(tableWindow->Close(kv::com::VARIANT_FALSE, kv::com::BString::FromUtf8("")), S_OK);
  }

  std::optional<HarmonicAnalysis> seen;
  int initial = -1;
  const std::vector<std::string> messages = Run([&](SectionSource& reader, HarmonicAnalysis& analysis) {
    initial = analysis.quantity.valueId;
    // What the quantity dialog does on a choice: the normal flux density.
    ASSERT_TRUE(analysis.quantity.Set(3006));
    ASSERT_TRUE(reader.ReadSections(analysis.quantity.valueId));
    analysis.Compute(reader.Sections());
    seen = analysis;
  });
  EXPECT_TRUE(messages.empty()) << messages.front();
  ASSERT_TRUE(seen);
  EXPECT_EQ(initial, 5);  // a picture that shows neither a colour map nor vectors: the potential
  EXPECT_EQ(seen->quantity.name, "Flux density N");
  ASSERT_EQ(seen->Harmonics().size(), 1001u);
  const double largest = seen->LargestAmplitude();
  ASSERT_GT(largest, 0.01);  // tesla: the off-centre circle sees a radial field
  for (int h = 0; h <= 12; ++h) {
    // The sample at (k + 1/2) steps: the phase of the transform is shifted by half a step.
    const std::complex<double> c =
        spectrum[static_cast<std::size_t>(h)] * std::polar(1.0, kPi * h / static_cast<double>(samples));
    const double fftAmplitude = (h == 0 ? 1.0 : 2.0) * std::abs(c) / samples;
    const Harmonic& got = seen->Harmonics()[static_cast<std::size_t>(h)];
    const double amplitude = h == 0 ? std::fabs(got.amplitude) / 2 : got.amplitude;
    EXPECT_NEAR(amplitude, fftAmplitude, 0.002 * largest) << h;
    if (h > 0) {
      // sin(h x + phase) = Im(e^{i(h x + phase)}): the transform's coefficient is
      // (amplitude / 2) e^{i(phase - 90 degrees)}; compared as complex numbers.
      const std::complex<double> fftHarmonic = 2.0 * c / static_cast<double>(samples) * std::polar(1.0, kPi / 2);
      const std::complex<double> harmonic = std::polar(got.amplitude, got.phase * kPi / 180);
      EXPECT_LT(std::abs(harmonic - fftHarmonic), 0.002 * largest) << h;
    }
  }
}

// An electrostatic disc of radius 10 mm whose rim holds the potential
// 1000 x + 2e5 (x^2 - y^2) + 4e7 (x^3 - 3 x y^2) (x, y in metres): harmonic polynomials, so the
// field inside is that potential, and on the circle of radius 5 mm it is
// 5 cos(t) + 5 cos(2 t) + 5 cos(3 t) volts.
std::filesystem::path WriteHarmonicDisc(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  const std::filesystem::path problem = folder / "harmonic_disc.pbm", model = folder / "harmonic_disc.mod",
                              data = folder / "harmonic_disc.des";
  ModelSpace::ModelBuilder builder;
  const float radius = 0.01f;
  builder.AddCircle(radius, 0.0004f);
  EXPECT_EQ(builder.LabelAreaAt({0.001f, 0.001f}, "Air"), "");
  EXPECT_EQ(builder.LabelEdges([](auto, auto) { return true; }, "Rim"), "");
  auto labels = DataLabels::Open(KindCode(ProblemKind::Electrostatics), data.c_str(), nullptr);
  EXPECT_TRUE(labels);
  BlockDataES air;
  air.permittivity = StoredPermittivityPair(1);
  air.StoreToLabel(labels->GetList(0).Add("Air"));
  EdgeDataES rim;
  rim.condition = 1;
  std::string error;
  EXPECT_TRUE(rim.potential.PutVariant(
      kv::com::Variant::FromUtf8("1000*x + 2e5*(x*x - y*y) + 4e7*(x*x*x - 3*x*y*y)"), &error))
      << error;
  rim.StoreToLabel(labels->GetList(1).Add("Rim"));
  labels->SetModified(true);
  EXPECT_TRUE(labels->SaveIfModified());
  EXPECT_EQ(builder.Mesh(), "");
  EXPECT_EQ(builder.Save(model), "");
  ProblemProps props(problem.string(), "harmonic_disc");
  props.kind = KindCode(ProblemKind::Electrostatics);
  props.lengthUnit = 1;
  props.files[kModelSlot] = model.string();
  props.files[kDataSlot] = data.string();
  props.timeStamp = CurrentTimeStamp32();
  kv::base::AtomicSaveFile out(problem);
  WriteProblemFile(out, props);
  out.Commit();
  return problem;
}

TEST_F(RemoteCommand, AStressPictureStartsWithItsTensorQuantity) {
  ComPtr<Autoplex::IResult> result = SolvedResult("thick_cylinder");
  ASSERT_TRUE(result);
  ComPtr<kv::com::IDispatch> made;
  ASSERT_EQ(result->FieldWindow(1, made.Put()), S_OK);
  ComPtr<Autoplex::FieldWindow> field = As<Autoplex::FieldWindow>(made.Get());
  ASSERT_TRUE(field);
  // A quarter circle through the steel (mm) as the contour.
  ComPtr<Autoplex::Contour> contour;
  ASSERT_EQ(field->get_Contour(contour.Put()), S_OK);
  ComPtr<Autoplex::Point> start, end;
  application_->MakePoint(150, 0, start.Put());
  application_->MakePoint(0, 150, end.Put());
  kv::com::VariantBool added = 0;
  contour->AddLineTo(start.Get(), 0, &added);
  contour->AddLineTo(end.Get(), kPi / 2, &added);
  ASSERT_EQ(added, kv::com::VARIANT_TRUE);

  auto startsWith = [&](std::int32_t tensor) {
    ComPtr<Autoplex::FieldPicture> picture;
    EXPECT_EQ(field->get_FieldPicture(picture.Put()), S_OK);
    if (!picture) return -1;
    EXPECT_EQ(picture->put_ColorMapQuantity(-1), S_OK);
    EXPECT_EQ(picture->put_VectorQuantity(-1), S_OK);
    EXPECT_EQ(picture->put_SecondaryQuantity(tensor), S_OK);
    EXPECT_EQ(field->put_FieldPicture(picture.Get()), S_OK);
    int first = -1;
    const std::vector<std::string> messages =
        Run([&](SectionSource&, HarmonicAnalysis& analysis) { first = analysis.quantity.valueId; });
    EXPECT_TRUE(messages.empty()) << messages.front();
    return first;
  };
  // The tensor display of the principal stresses or strains: the quantity of its code.
  for (const std::int32_t tensor : {206, 218}) {
    int component = 0;
    const AddinQuantity* q = QuantityFromPublicCode(tensor, &component);
    ASSERT_NE(q, nullptr) << tensor;
    EXPECT_EQ(startsWith(tensor), q->MakeValueId(component)) << tensor;
  }
  // Without it: the displacement (public code 0).
  int component = 0;
  const AddinQuantity* displacement = QuantityFromPublicCode(0, &component);
  ASSERT_NE(displacement, nullptr);
  EXPECT_EQ(startsWith(-1), displacement->MakeValueId(component));
}

TEST_F(RemoteCommand, ABoundaryPotentialOfKnownHarmonicsGivesTheirAmplitudesAndPhases) {
  ComPtr<Autoplex::IResult> result = SolvedProblemFile(WriteHarmonicDisc(sandbox_.root() / "work"));
  ASSERT_TRUE(result);
  ASSERT_TRUE(CircleContour(result.Get(), 0, 5));
  std::optional<HarmonicAnalysis> seen;
  const std::vector<std::string> messages =
      Run([&](SectionSource& source, HarmonicAnalysis& analysis) {
        // What the quantity dialog reads for its tree: the active problem's kind and class.
        CurrentProblemKind() = 9;
        CurrentProblemClass() = 1;
        source.ReadProblemKind();
        EXPECT_EQ(CurrentProblemKind(), 0);
        EXPECT_EQ(CurrentProblemClass(), 0);
        analysis.Compute(source.Sections());  // as the dialog does when it opens
        seen = analysis;
      });
  ASSERT_TRUE(messages.empty()) << messages.front();
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->quantity.valueId, 5);  // the potential
  EXPECT_EQ(seen->quantity.name, "Voltage");
  // Linear elements of 0.4 mm on a field that varies over 5 mm: a few per mille.
  for (int n = 1; n <= 3; ++n) {
    const Harmonic& h = seen->Harmonics()[static_cast<std::size_t>(n)];
    EXPECT_NEAR(h.amplitude, 5.0, 0.05) << n;
    EXPECT_NEAR(h.phase, 90.0, 0.5) << n;
  }
  EXPECT_NEAR(seen->Harmonics()[0].amplitude / 2, 0.0, 0.02);
  for (int n = 4; n <= 10; ++n) EXPECT_LT(seen->Harmonics()[static_cast<std::size_t>(n)].amplitude, 0.05) << n;
}

}  // namespace
}  // namespace ondrel
