#pragma once
// What a results document held by a problem is told besides its views' hints.

/// Implemented by the results documents of the three postprocessors.
class INondocResult {
public:
  virtual ~INondocResult() = default;
  /// The display unit of temperatures changed from `previousUnit` (a TemperatureUnit code).
  virtual void TemperatureUnitChanged(int previousUnit) = 0;
};
