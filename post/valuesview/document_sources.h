#pragma once
// The local values chapter's source over the general results document.

#include "post/generaldoc/general_document.h"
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

}  // namespace kv::post::valuesview
