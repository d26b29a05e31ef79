#pragma once
// The Values window's sources over the results documents: the local values of the general and
// of the stress results, and the integrals of the stress results over a contour (the general
// integrals' source lies beside the integral chapter).

#include "post/generaldoc/general_document.h"
#include "post/stressdoc/stress_document.h"
#include "post/values/contour.h"
#include "post/valuesview/integral_chapter.h"
#include "post/valuesview/local_chapter.h"

namespace kv::post::valuesview {

class DocumentLocalSource : public LocalValueSource {
public:
  /// temperatureUnit: the application's setting the texts are shown in.
  DocumentLocalSource(const ResultsDocument& doc, int temperatureUnit = 0) : doc_(doc), temperatureUnit_(temperatureUnit) {}
  int Kind() const override { return doc_.Kind(); }
  int QuantityFamily() const override { return doc_.Family(); }
  int GeometryClass() const override { return doc_.Descriptor().geometryClass; }
  LocalSettings Settings() const override { return {doc_.DisplayPolar() ? 1 : 0, doc_.LengthUnit(), temperatureUnit_}; }
  double UnitsPerMetre() const override;
  bool HasQuantity26() const override { return doc_.Kind() == 5 || doc_.Kind() == 7; }
  bool Quantity8Defined() const override { return !doc_.IsQuantityUndefined(8, -1); }
  std::string QuantityName(int q) const override { return doc_.GetQuantityName(q); }
  std::string QuantitySymbol(int q) const override { return doc_.GetQuantitySymbol(q); }
  std::string QuantityUnit(int q) const override { return doc_.GetQuantityUnit(q); }
  std::vector<float> Evaluate(double x, double y) override;

private:
  const ResultsDocument& doc_;
  int temperatureUnit_;
};

/// The 21 local values of the stress results.
class StressLocalSource : public LocalValueSource {
public:
  StressLocalSource(const DavuZaduzStress::ShowDoc& doc, int temperatureUnit = 0)
      : doc_(doc), temperatureUnit_(temperatureUnit) {}
  bool IsStress() const override { return true; }
  int Kind() const override { return 4; }
  /// Quantity family 5, the stress family.
  int QuantityFamily() const override { return 5; }
  int GeometryClass() const override { return doc_.Props().geometryClass; }
  LocalSettings Settings() const override { return {doc_.DisplayPolar() ? 1 : 0, doc_.LengthUnit(), temperatureUnit_}; }
  double UnitsPerMetre() const override { return doc_.IsOpen() ? doc_.Model().Factor() : 1; }
  bool HasQuantity26() const override { return false; }
  std::string QuantityName(int q) const override { return doc_.QuantityName(q); }
  std::string QuantitySymbol(int q) const override { return doc_.QuantitySymbol(q); }
  std::string QuantityUnit(int q) const override { return doc_.QuantityUnit(q); }
  std::vector<float> Evaluate(double x, double y) override;

private:
  const DavuZaduzStress::ShowDoc& doc_;
  int temperatureUnit_;
};

/// The integrals of the stress results (the common measures, force, torque and lengthening)
/// over a contour.
class StressIntegralSource : public IntegralSource {
public:
  StressIntegralSource(const DavuZaduzStress::ShowDoc& doc, const values::Contour& contour) : doc_(doc), contour_(contour) {}
  int Kind() const override { return 4; }
  int GeometryClass() const override { return doc_.Props().geometryClass; }
  int LengthUnit() const override { return doc_.LengthUnit(); }
  bool HasContour() const override { return !contour_.Branches().empty(); }
  bool IsApplicable(std::uint16_t flags) const override;
  values::IntegralResult Compute(std::uint32_t code) override;
  std::string DepthNote() const override { return values::DepthNote(GeometryClass(), doc_.Props().zLength); }

private:
  const DavuZaduzStress::ShowDoc& doc_;
  const values::Contour& contour_;
};

}  // namespace kv::post::valuesview
