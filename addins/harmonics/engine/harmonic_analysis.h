#pragma once
// The harmonics of one field quantity along a contour: the values as a chain of straight-line
// sections over 0..2*pi, one full period built from them by the period and symmetry settings,
// and the Fourier coefficients of up to 1000 harmonics from the exact integrals of the chain.

#include <string>
#include <vector>

#include "addins/harmonics/engine/quantities.h"

namespace ondrel {

class SettingsFile;

inline constexpr double kPi = 3.141592653589793;
inline constexpr int kHarmonicCount = 1001;  ///< harmonics 0 to 1000
inline constexpr int kMaxHarmonic = 1000;

/// One straight-line piece of the function: value y0 at x0 to y1 at x1.
struct ContourSection {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  double slope = 0, intercept = 0;

  void Set(double ax0, double ay0, double ax1, double ay1) { x0 = ax0, y0 = ay0, x1 = ax1, y1 = ay1; }
  /// Slope and intercept of the line; returns x1 - x0. A section of zero length gets slope 0.
  double Fit();
  double Integral() const;
  double SquareIntegral() const;
  /// Integrals of f cos(n x) and f sin(n x) over the section (after Fit); a section of zero
  /// length adds nothing, also where the values jump.
  double CosineIntegral(int n) const;
  double SineIntegral(int n) const;
  void Negate();
  /// Mirrors the section about the abscissa c.
  void Mirror(double c);
};

/// One harmonic: coefficients, amplitude and phase (degrees), and their cleaned values shown.
struct Harmonic {
  double a = 0, b = 0, amplitude = 0, phase = 0, shownAmplitude = 0, shownPhase = 0;

  /// The shown amplitude (halved for harmonic 0, which holds twice the mean).
  std::string AmplitudeText(int n) const;
  std::string PhaseText() const;
  /// "n<TAB>amplitude<TAB>phase<CR><LF>".
  std::string LineText(int n) const;
  /// "Harmonic n:   Amplitude: ...   Phase: ...°".
  std::string InfoText(int n) const;
};

/// The shared number text of amplitudes: 5 significant digits, at most 10 characters.
std::string NumberText(double value);

/// "Whole period", "Half period (symmetry ...)", "Quarter period"; another Part (only an
/// edited settings file holds one) gives "1/<n>".
std::string ContourPartText(int part, int symm1);

class HarmonicAnalysis {
public:
  /// Builds one period from the sections read (which stay as they are) and computes the
  /// norm, the largest amplitude, the zero threshold and the 1001 harmonics. Always true.
  bool Compute(const std::vector<ContourSection>& read);

  void LoadSettings(const SettingsFile& file);
  void SaveSettings(SettingsFile& file) const;

  /// All harmonics, one line each (LineText), in order.
  std::string TableText() const;
  /// The approximation by harmonics 0 to count at abscissa x (0..2*pi over the period).
  double Approximation(double x, int count) const;
  /// The approximation as the X-Y plot draws it, from the shown (cleaned) values: half the
  /// shown harmonic 0 plus the shown amplitudes at their shown phases, harmonics 1 to count.
  double ShownApproximation(double x, int count) const;
  /// The function of the built period at x (the section that holds x; 0 outside all).
  double FunctionAt(double x) const;

  double Norm() const { return norm_; }
  double LargestAmplitude() const { return largest_; }
  double ZeroThreshold() const { return zeroThreshold_; }
  const std::vector<ContourSection>& Sections() const { return sections_; }
  const std::vector<Harmonic>& Harmonics() const { return harmonics_; }

  QuantityChoice quantity;
  int part = 1;
  int symm1 = 1;
  int numHarmonics = 5;

private:
  double norm_ = 0, largest_ = 0, zeroThreshold_ = 0;
  std::vector<ContourSection> sections_;
  std::vector<Harmonic> harmonics_ = std::vector<Harmonic>(kHarmonicCount);
};

/// Builds the period of the sections read for the given Part and Symm1 (the sections as read
/// for Part 1; else squeezed by Part and one copy added, negated for bit 0 of Symm1 and
/// mirrored about pi for bit 1, else shifted by pi).
std::vector<ContourSection> BuildPeriod(const std::vector<ContourSection>& read, int part, int symm1);

}  // namespace ondrel
