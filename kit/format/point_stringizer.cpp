/*
 * Turns coordinates into text for one status bar pane. A caller sets the unit and the decimals,
 * converts 2D points with the ToDisplay functions and hands the results to a Show function, while
 * ShowBox and ShowPoint3D take metres and scale them here. The Show functions end in SetText,
 * which drops the text while no bar is known. The bar comes from the constructor or from a finder
 * shared by the process, and the pane width is measured once and then kept.
 */
#include "kit/format/point_stringizer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <mutex>
#include <utility>

namespace {

std::mutex finderMutex;
// A function-local static is built on first use, so a finder can be installed even while other
// static objects are being initialised.
std::function<CoordinatePaneBar*()>& Finder() {
  static std::function<CoordinatePaneBar*()> finder;
  return finder;
}

constexpr const char* kPaneSample = " 1.2345678 mm  ";
constexpr const char* kDegreeSign = "\xC2\xB0";  // UTF-8 "°"
constexpr double kDegreesPerRadian = 57.29577951308232;

/// Whole decimals from a base-10 logarithm: trunc(log) + 1, at least 0.
double DecimalsOf(double logarithm) { return std::max(0.0, std::trunc(logarithm) + 1); }

/// Raises the smaller of two decimal counts to the larger when they differ by 1 or 2.
void Equalise(double& a, double& b) {
  // Counts of 3 and 1 both become 3, while 4 and 1 stay as they are.
  const double difference = std::fabs(a - b);
  if (difference >= 1 && difference <= 2) a = b = std::max(a, b);
}

}  // namespace

std::function<CoordinatePaneBar*()> SetMainStatusBarFinder(
    std::function<CoordinatePaneBar*()> finder) {
  std::lock_guard lock(finderMutex);
  return std::exchange(Finder(), std::move(finder));
}

PointStringizer::PointStringizer(int paneIndex) : paneIndex_(paneIndex) {}

PointStringizer::PointStringizer(CoordinatePaneBar* bar, int paneIndex)
    : statusBar_(bar), paneIndex_(paneIndex) {}

void PointStringizer::WidenPane(int pane) { ResizePane(pane, true); }

void PointStringizer::NarrowPane(int pane) { ResizePane(pane, false); }

PointF& PointStringizer::ToDisplayPair(PointF& out, PointF pair, bool ordered) const {
  const double factor = LengthUnitFactor(format_.lengthUnit);
  // pair is a copy, so out may refer to the caller's own pair; the division runs in double and
  // only the result is narrowed.
  out = {static_cast<float>(pair.x / factor), static_cast<float>(pair.y / factor)};
  if (ordered && out.y < out.x) std::swap(out.x, out.y);
  return out;
}

PointF& PointStringizer::ToDisplayPoint(PointF& out, PointF point) const {
  const double factor = LengthUnitFactor(format_.lengthUnit);
  const double x = point.x / factor;
  const double y = point.y / factor;
  if (format_.polar && !(point.x == 0 && point.y == 0)) {
    out = {static_cast<float>(std::sqrt(x * x + y * y)),
           static_cast<float>(std::atan2(y, x) * kDegreesPerRadian)};
  } else {
    out = {static_cast<float>(x), static_cast<float>(y)};
  }
  return out;
}

RectF& PointStringizer::ToDisplayRect(RectF& out, PointF a, PointF b, bool normalize) const {
  PointF da, db;
  ToDisplayPoint(da, a);
  ToDisplayPoint(db, b);
  out = {da.x, da.y, db.x, db.y};
  // Swapping radii and angles separately could pair the radius of one corner with the angle of the
  // other, so polar corners keep their order.
  if (normalize && !format_.polar) {
    if (out.left > out.right) std::swap(out.left, out.right);
    if (out.top > out.bottom) std::swap(out.top, out.bottom);
  }
  return out;
}

int PointStringizer::GetPaneIndex() const { return paneIndex_; }

std::string& PointStringizer::FormatValue(std::string& out, float value, int decimals) const {
  // "%.*f" of the C locale whatever the process locale is (the GUI sets the user's).
  const int precision = std::clamp(decimals, 0, 30);
  // The largest float has 39 digits before the point, so with a sign, the point and 30 decimals
  // the text needs at most 71 characters.
  char buffer[360];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value),
                                    std::chars_format::fixed, precision);
  out.assign(buffer, result.ec == std::errc() ? result.ptr : buffer);
  return out;
}

std::string PointStringizer::ValueText(float value, double decimals) const {
  std::string text;
  return FormatValue(text, value, static_cast<int>(decimals));
}

void PointStringizer::ShowRect(const RectF& rect, int pane) {
  const std::string& u = unitText_;
  const std::string v = format_.polar ? kDegreeSign : unitText_;
  const double dy = format_.polar ? 2 : decimalsY_;
  SetText(ValueText(rect.left, decimalsX_) + " " + u + ", " + ValueText(rect.top, dy) + " " + v +
              " <--> " + ValueText(rect.right, decimalsX_) + " " + u + ", " +
              ValueText(rect.bottom, dy) + " " + v,
          pane);
}

void PointStringizer::ShowBox(const Point3D& a, const Point3D& b, int pane) {
  const auto value = [this](double coordinate, double decimals) {
    return ValueText(static_cast<float>(coordinate * scale_), decimals) + " " + unitText_;
  };
  SetText(value(std::min(a.x, b.x), decimalsX_) + ", " + value(std::min(a.y, b.y), decimalsY_) +
              ", " + value(std::min(a.z, b.z), decimalsZ_) + " <--> " +
              value(std::max(a.x, b.x), decimalsX_) + ", " +
              value(std::max(a.y, b.y), decimalsY_) + ", " +
              value(std::max(a.z, b.z), decimalsZ_),
          pane);
}

void PointStringizer::ShowPoint3D(const Point3D& point, int pane) {
  const auto value = [this](double coordinate, double decimals) {
    return ValueText(static_cast<float>(coordinate * scale_), decimals) + " " + unitText_;
  };
  SetText(value(point.x, decimalsX_) + ", " + value(point.y, decimalsY_) + ", " +
              value(point.z, decimalsZ_),
          pane);
}

void PointStringizer::ShowPoint(PointF point, int pane) {
  const std::string v = format_.polar ? kDegreeSign : unitText_;
  SetText(ValueText(point.x, decimalsX_) + " " + unitText_ + ", " +
              ValueText(point.y, format_.polar ? 2 : decimalsY_) + " " + v,
          pane);
}

void PointStringizer::ShowPair(float first, float second, int pane) {
  SetText(ValueText(first, decimalsX_) + " " + unitText_ + " : " + ValueText(second, decimalsY_) +
              " " + unitText_,
          pane);
}

void PointStringizer::SetText(const std::string& text, int pane) {
  if (statusBar_ == nullptr) return;
  statusBar_->SetPaneText(Pane(pane), text);
}

void PointStringizer::SetCoordinateFormat(const CoordinateFormat& format) {
  format_.coordinateSystem = format.coordinateSystem;
  format_.lengthUnit = format.lengthUnit;
  format_.polar = format.polar;
  // This replaces a text given to SetUnitName, so a custom unit text must be set afterwards. The
  // scale below is the reciprocal of the factor the 2D conversions divide by.
  unitText_ = GetLengthUnitName(format.lengthUnit);
  scale_ = 1 / LengthUnitFactor(format.lengthUnit);
}

void PointStringizer::SetUnitName(const char* text) { unitText_ = text != nullptr ? text : ""; }

void PointStringizer::SetExtents(double vx, double vy) {
  decimalsX_ = DecimalsOf(std::log10(vx));
  decimalsY_ = DecimalsOf(std::log10(vy));
  Equalise(decimalsX_, decimalsY_);
  decimalsZ_ = 0;
  AttachStatusBar();
}

void PointStringizer::SetPrecision3D(double sizeX, double sizeY, double sizeZ) {
  // Set before the bar is attached, since the sample width is multiplied by 3 or 2 at the one
  // measurement.
  threeCoordinates_ = true;
  AttachStatusBar();
  const auto decimals = [](double size) {
    // A size of 0.05 gives 1000 / 0.05 = 20000, whose logarithm 4.3 yields 5 decimals; a size of 2
    // yields 3. A flat axis gets 1 decimal, which avoids the division by zero.
    return size == 0 ? 1.0 : DecimalsOf(std::log10(1000 / size));
  };
  decimalsX_ = decimals(sizeX);
  decimalsY_ = decimals(sizeY);
  decimalsZ_ = decimals(sizeZ);
  // The pairs are equalised in turn on values already raised, so 1, 2 and 4 become 2, 2, 4, then
  // 4, 2, 4 and finally 4, 4, 4.
  Equalise(decimalsX_, decimalsY_);
  Equalise(decimalsX_, decimalsZ_);
  Equalise(decimalsY_, decimalsZ_);
  AttachStatusBar();
}

void PointStringizer::SetThreeCoordinates(bool three) {
  threeCoordinates_ = three;
  AttachStatusBar();
}

void PointStringizer::MeasurePane(const void* font) {
  if (paneWidth_ != -1 || statusBar_ == nullptr) return;
  paneWidth_ = statusBar_->MeasureText(kPaneSample, font) * (threeCoordinates_ ? 3 : 2);
}

void PointStringizer::UpdatePaneWidth(const void* font, int pane) {
  // The bar measures the text, so find it first; the sample is measured in the view's font.
  FindStatusBar();
  // Must come before AttachStatusBar, which would otherwise measure with a null font and fix that
  // width for good.
  MeasurePane(font);
  AttachStatusBar();
  if (statusBar_ == nullptr || paneWidth_ == -1) return;
  statusBar_->SetPaneWidth(Pane(pane), paneWidth_);
}

void PointStringizer::FindStatusBar() {
  if (statusBar_ != nullptr) return;
  // The finder runs while the mutex is held, so it must not call SetMainStatusBarFinder. After a
  // null result the next call asks the finder again.
  std::lock_guard lock(finderMutex);
  if (Finder()) statusBar_ = Finder()();
}

void PointStringizer::AttachStatusBar() {
  FindStatusBar();
  if (statusBar_ != nullptr && paneWidth_ == -1) {
    MeasurePane(nullptr);
    statusBar_->SetPaneWidth(GetPaneIndex(), paneWidth_);
  }
}

void PointStringizer::ResizePane(int pane, bool widen) {
  if (statusBar_ == nullptr) return;
  const int index = Pane(pane);
  statusBar_->SetPaneText(index, "");
  const int width = statusBar_->GetPaneWidth(index);
  // Halving drops the remainder: a width of 101 narrows to 50 and widens back to 100. paneWidth_
  // keeps the measured value, so UpdatePaneWidth returns the pane to it.
  statusBar_->SetPaneWidth(index, widen ? width * 2 : width / 2);
  statusBar_->Redraw();
  statusBar_->SetPaneText(index, " ");
}
