// The add-in's command against the real main program: KelvaneFennic started as the automation
// server, the toroidal core solved in it, and the command run on its active window. The radial
// flux density along a circle is analysed through the command and compared with a discrete
// Fourier transform of the same samples computed here.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <optional>

#include "addins/harmonics/engine/command.h"
#include "addins/harmonics/engine/settings_file.h"
#include "automation/testing/remote_sandbox.h"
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
  // radial part on it.
  ComPtr<Autoplex::Contour> contour;
  ASSERT_EQ(field->get_Contour(contour.Put()), S_OK);
  const double cx = 0.5, r = 4.5;  // millimetres, the example's unit
  ComPtr<Autoplex::Point> a, b;
  application_->MakePoint(cx + r, 0, a.Put());
  application_->MakePoint(cx - r, 0, b.Put());
  kv::com::VariantBool added = 0;
  ASSERT_EQ(contour->AddLineTo(a.Get(), 0, &added), S_OK);
  ASSERT_EQ(contour->AddLineTo(b.Get(), kPi, &added), S_OK);
  ASSERT_EQ(contour->AddLineTo(a.Get(), kPi, &added), S_OK);
  ASSERT_EQ(added, kv::com::VARIANT_TRUE);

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
  EXPECT_EQ(initial, 5);  // a field picture starts with the potential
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

}  // namespace
}  // namespace ondrel
