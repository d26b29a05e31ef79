/*
 * Computes the Fourier harmonics of a function made of straight-line sections by summing
 * closed-form integrals instead of sampling. Compute builds the period, fits a line to each
 * section and fills the coefficients, from which it derives the amplitudes, phases and their
 * cleaned values. The texts and ShownApproximation use the cleaned values, while Approximation
 * uses the raw coefficients. A change of part or symm1 takes effect only at the next Compute.
 */
#include "addins/harmonics/engine/harmonic_analysis.h"

#include <cmath>
#include <cstdio>

#include "addins/harmonics/engine/settings_file.h"
#include "kit/format/number_format.h"
#include "platform/base/res/format.h"
#include "platform/base/res/resource_module.h"

namespace ondrel {

namespace {
constexpr double kDegreesPerRadian = 57.29577951308232;
// Limits in degrees: a phase of 0.001 is shown as 0, and one of -179.999 as 180, so tiny numerical
// differences do not flip the sign of the text.
constexpr double kPhaseZero = 0.0018, kPhaseNearMinus180 = -179.9982;
}  // namespace

double ContourSection::Fit() {
  const double length = x1 - x0;
  slope = length != 0 ? (y1 - y0) / length : 0;
  // The intercept belongs to x = 0, not to x0: a section from (1, 2) to (3, 6) gets slope 2 and
  // intercept 0.
  intercept = y0 - slope * x0;
  return length;
}

double ContourSection::Integral() const { return (y0 + y1) * (x1 - x0) * 0.5; }

double ContourSection::SquareIntegral() const {
  // The integral of (slope * x + intercept) squared, term by term, so Fit must have run. For y = x
  // from 0 to 3 it gives 27 / 3 = 9.
  return slope * slope * (x1 * x1 * x1 - x0 * x0 * x0) / 3 + slope * intercept * (x1 * x1 - x0 * x0) +
         intercept * intercept * (x1 - x0);
}

double ContourSection::CosineIntegral(int n) const {
  // Without this return a jump would add its boundary term, (y1 - y0) * sin(n * x0) / n, although
  // it has no width.
  if (x1 == x0) return 0;
  const double s0 = std::sin(n * x0), s1 = std::sin(n * x1), c0 = std::cos(n * x0), c1 = std::cos(n * x1);
  // Integration by parts of the fitted line. It divides by n, which is why Compute handles
  // harmonic 0 separately.
  return ((y1 * s1 - y0 * s0) + slope * (c1 - c0) / n) / n;
}

double ContourSection::SineIntegral(int n) const {
  if (x1 == x0) return 0;
  const double s0 = std::sin(n * x0), s1 = std::sin(n * x1), c0 = std::cos(n * x0), c1 = std::cos(n * x1);
  return (slope * (s1 - s0) / n - (y1 * c1 - y0 * c0)) / n;
}

void ContourSection::Negate() {
  y0 = -y0;
  y1 = -y1;
}

void ContourSection::Mirror(double c) {
  // The ends change places so that x0 stays below x1: about pi, 0..1 becomes 2*pi-1..2*pi. Slope
  // and intercept are not updated here, so Fit must run afterwards.
  const double nx0 = 2 * c - x1, nx1 = 2 * c - x0;
  x0 = nx0;
  x1 = nx1;
  std::swap(y0, y1);
}

std::string NumberText(double value) {
  char buffer[16];
  return FormatNumber(buffer, value, -10, 5);
}

std::string Harmonic::AmplitudeText(int n) const { return NumberText(n == 0 ? shownAmplitude / 2 : shownAmplitude); }

std::string Harmonic::PhaseText() const {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%-6.1f", shownPhase);
  std::string text = buffer;
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string Harmonic::LineText(int n) const {
  return std::to_string(n) + "\t" + AmplitudeText(n) + "\t" + PhaseText() + "\r\n";
}

std::string Harmonic::InfoText(int n) const {
  return kv::base::FormatResString(3024, n, AmplitudeText(n), PhaseText());
}

std::string ContourPartText(int part, int symm1) {
  switch (part) {
    case 1: return kv::base::LoadResString(3005);
    case 2: {
      std::string text = kv::base::LoadResString(3006);
      // Symmetries 1 to 3 take strings 3008 to 3010; another value leaves the bracket out.
      if (symm1 >= 1 && symm1 <= 3) text += " (" + kv::base::LoadResString(3007 + static_cast<unsigned>(symm1)) + ")";
      return text;
    }
    case 4: return kv::base::LoadResString(3007);
    default: return "1/" + std::to_string(part);
  }
}

std::vector<ContourSection> BuildPeriod(const std::vector<ContourSection>& read, int part, int symm1) {
  std::vector<ContourSection> sections = read;
  if (part <= 1) return sections;
  const std::size_t n = sections.size();
  // For part 2 the values read shrink to 0..pi, and the copy made below fills pi..2*pi.
  for (ContourSection& s : sections) {
    s.x0 /= part;
    s.x1 /= part;
  }
  sections.resize(2 * n);
  for (std::size_t i = 0; i < n; ++i) {
    ContourSection copy = sections[i];
    // With part 2, symm1 = 1 makes the second half the negative of the first, which leaves only
    // odd harmonics.
    if ((symm1 & 1) != 0) copy.Negate();
    if ((symm1 & 2) != 0) {
      copy.Mirror(kPi);
      // Mirroring reverses the order, so copies are stored from the end backwards to keep x
      // ascending: of three sections, 0 goes to place 5 and 2 to place 3.
      sections[2 * n - 1 - i] = copy;
    } else {
      copy.x0 += kPi;
      copy.x1 += kPi;
      sections[n + i] = copy;
    }
  }
  return sections;
}

bool HarmonicAnalysis::Compute(const std::vector<ContourSection>& read) {
  sections_ = BuildPeriod(read, part, symm1);
  harmonics_.assign(kHarmonicCount, Harmonic{});
  norm_ = 0;
  largest_ = 0;
  double sum = 0;
  // Runs after BuildPeriod, which moves the sections, and before the integrals that use the
  // slopes.
  for (ContourSection& s : sections_) s.Fit();
  for (const ContourSection& s : sections_) {
    norm_ += s.SquareIntegral();
    sum += s.Integral();
  }
  // The integral of the squared function divided by pi: a constant 3 gives 18.
  norm_ /= kPi;
  Harmonic& zero = harmonics_[0];
  zero.a = 0;
  zero.b = sum / kPi;
  // Twice the mean, with its sign: a constant 3 gives 6. The approximations halve it again.
  zero.amplitude = sum / kPi;
  zero.phase = 0;
  for (int n = 1; n <= kMaxHarmonic; ++n) {
    double c = 0, d = 0;
    for (const ContourSection& s : sections_) {
      c += s.CosineIntegral(n);
      d += s.SineIntegral(n);
    }
    Harmonic& h = harmonics_[static_cast<std::size_t>(n)];
    h.a = c / kPi;
    h.b = d / kPi;
    h.amplitude = std::sqrt((c * c + d * d) / (kPi * kPi));
    // The order a, b makes a * cos(n x) + b * sin(n x) equal to amplitude * sin(n x + phase), as
    // ShownApproximation needs; a = 1, b = 0 gives 90 degrees.
    h.phase = std::atan2(h.a, h.b) * kDegreesPerRadian;
    // Harmonic 0 is outside this loop, so the mean does not count towards the largest amplitude.
    if (h.amplitude > largest_) largest_ = h.amplitude;
  }
  // Relative to the size of the function: a norm of 18 gives about 4.2e-5.
  zeroThreshold_ = std::sqrt(norm_) * 1e-5;
  for (Harmonic& h : harmonics_) {
    h.shownAmplitude = h.amplitude;
    h.shownPhase = h.phase;
    // The absolute value matters for harmonic 0, whose amplitude is negative when the mean is.
    if (std::fabs(h.amplitude) < zeroThreshold_) {
      h.shownAmplitude = 0;
      h.shownPhase = 0;
    }
    if (std::fabs(h.phase) < kPhaseZero) h.shownPhase = 0;
    if (h.phase < kPhaseNearMinus180) h.shownPhase = 180;
  }
  return true;
}

void HarmonicAnalysis::LoadSettings(const SettingsFile& file) {
  part = file.ReadInt("Contour", "Part", 1);
  symm1 = file.ReadInt("Contour", "Symm1", 1);
  numHarmonics = file.ReadInt("Approx", "NumHarmonics", 5);
  // Only an edited file holds other values; a period is never split into nothing.
  if (part < 1) part = 1;
}

void HarmonicAnalysis::SaveSettings(SettingsFile& file) const {
  file.WriteInt("Contour", "Part", part);
  file.WriteInt("Contour", "Symm1", symm1);
  file.WriteInt("Approx", "NumHarmonics", numHarmonics);
}

std::string HarmonicAnalysis::TableText() const {
  std::string text;
  for (int n = 0; n < kHarmonicCount; ++n) text += harmonics_[static_cast<std::size_t>(n)].LineText(n);
  return text;
}

double HarmonicAnalysis::Approximation(double x, int count) const {
  // harmonics_ ends at index 1000. A count of 0 or less gives the mean alone.
  if (count > kMaxHarmonic) count = kMaxHarmonic;
  double value = harmonics_[0].amplitude / 2;
  for (int n = 1; n <= count; ++n) {
    const Harmonic& h = harmonics_[static_cast<std::size_t>(n)];
    value += h.a * std::cos(n * x) + h.b * std::sin(n * x);
  }
  return value;
}

double HarmonicAnalysis::ShownApproximation(double x, int count) const {
  constexpr double kRadiansPerDegree = 0.017453292519943295;
  if (count > kMaxHarmonic) count = kMaxHarmonic;
  double value = harmonics_[0].shownAmplitude / 2;
  for (int n = 1; n <= count; ++n) {
    const Harmonic& h = harmonics_[static_cast<std::size_t>(n)];
    value += h.shownAmplitude * std::sin(n * x + h.shownPhase * kRadiansPerDegree);
  }
  return value;
}

double HarmonicAnalysis::FunctionAt(double x) const {
  // Where two sections meet, the earlier one answers, so at a jump the result is the value before
  // it.
  for (const ContourSection& s : sections_)
    if (x >= s.x0 && x <= s.x1) return s.x1 == s.x0 ? s.y0 : s.slope * x + s.intercept;
  return 0;
}

}  // namespace ondrel
