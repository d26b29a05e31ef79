#pragma once
// The small records of the variation model: the reference to a label, circuit element,
// problem or study contour (CLLabel), the compound contour of a study (CLContour with its
// CLContourAction records) and the result cell of a generated problem (CLResult), each with
// its archive form in the study files.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/io/archive.h"

namespace tvl {

using kv::base::Archive;

/// Source of a label reference.
enum LabelSource : std::int32_t { kDataLabel = 0, kCircuitElement = 1, kProblemItself = 2, kStudyContour = 3 };

struct CLLabel {
  std::int32_t source = kDataLabel;
  std::string name;
  /// Labels: 1 vertex, 2 edge, 3 block; circuit elements their type; 0 for the problem and contours.
  std::int32_t kind = 0;

  CLLabel() = default;
  CLLabel(std::string labelName, std::int32_t labelKind, std::int32_t labelSource)
      : source(labelSource), name(std::move(labelName)), kind(labelKind) {}
  bool operator==(const CLLabel&) const = default;

  /// int32 100 x source + kind + 100, then the name; a code below 100 is the oldest form. A
  /// negative code raises std::invalid_argument.
  void Serialize(Archive& ar);
};

/// Reads or writes an array as the framework does: the count, then each element.
template <typename T>
void SerializeArray(Archive& ar, std::vector<T>& items) {
  if (ar.IsStoring()) {
    ar.WriteCount(items.size());
    for (T& item : items) item.Serialize(ar);
  } else {
    const std::uint64_t count = ar.ReadCountWithin(4);
    items.clear();
    items.resize(static_cast<std::size_t>(count));
    for (T& item : items) item.Serialize(ar);
  }
}

/// An int32 flag as the study files hold it (any non-zero value reads as true).
void SerializeFlag(Archive& ar, bool& flag);

enum ContourActionKind : std::int32_t { kContourAdd = 1, kContourSubtract = 2, kContourClose = 3, kContourReverse = 4 };

struct CLContourAction {
  std::int32_t action = kContourAdd;
  CLLabel label;
  CLContourAction() = default;
  CLContourAction(std::int32_t kind, CLLabel what) : action(kind), label(std::move(what)) {}
  /// Appends this action's part of the contour text.
  void AppendText(std::string& text) const;
  void Serialize(Archive& ar);
};

struct CLContour {
  /// Stored and read, not interpreted by the model (the studies mark deleted contours with it).
  bool flag = false;
  std::vector<CLContourAction> actions;

  CLContour() = default;
  CLContour(const CLContour&) = default;
  /// Copies the actions; the target keeps its own flag.
  CLContour& operator=(const CLContour& other) {
    if (this != &other) actions = other.actions;
    return *this;
  }
  /// The contour's text, also its identity in the study: A+B-C+close.
  std::string GetName() const;
  /// The actions (count, each), then the flag as an int32.
  void Serialize(Archive& ar);
};

/// One result cell: 8 reserved bytes, the value and a second value (1e40: none); stored as its
/// raw 24 bytes. A new cell is not computed.
struct CLResult {
  std::array<std::uint8_t, 8> reserved{};
  double value = -123456;
  double secondValue = -123456;
  void Serialize(Archive& ar);
};

}  // namespace tvl
