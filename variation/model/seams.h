#pragma once
// What the variation model needs of the main program's label, problem and circuit-element
// objects, as small interfaces of its own. The property classes work on these; the
// implementations over the automation objects are in automation_labels.h and main_program.h,
// and the tests use fakes.

#include <array>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tvl {

/// A failed call on a main-program object: the result code and the description.
class ComError : public std::runtime_error {
public:
  ComError(std::int32_t code, const std::string& text) : std::runtime_error(text), hr(code) {}
  std::int32_t hr;
};
inline constexpr std::int32_t kEPointer = static_cast<std::int32_t>(0x80004003u);
inline constexpr std::int32_t kENotImpl = static_cast<std::int32_t>(0x80004001u);
inline constexpr std::int32_t kEFail = static_cast<std::int32_t>(0x80004005u);

/// A linear function c0 + c1 x + c2 y of a boundary value or load.
struct LinFunc {
  double c0 = 0, c1 = 0, c2 = 0;
};

/// The data object of a label: a detached copy of the label's data. Members are named as the
/// automation names them without get_/put_ ("PermittivityX", "ChargeDensity"); members of a
/// sub-object are joined by a point ("CoerciveForce.Angle", "Elast.Young.X",
/// "SpringX.Elasticity", "AllowableStress0.XY", "Convection.T"). A member the object does not
/// hold raises ComError.
class LabelContent {
public:
  virtual ~LabelContent() = default;
  /// Whether the object answers a data interface ("LabelBlockES", "LabelEdge", ...).
  virtual bool Answers(std::string_view iface) const = 0;
  /// A number; flag selects the absolute form of permittivity and permeability.
  virtual double Get(std::string_view member, bool flag = false) = 0;
  virtual void Put(std::string_view member, double value, bool flag = false) = 0;
  virtual bool GetBool(std::string_view member) = 0;
  virtual void PutBool(std::string_view member, bool value) = 0;
  virtual LinFunc GetLin(std::string_view member) = 0;
  virtual void PutLin(std::string_view member, const LinFunc& value) = 0;
  /// A member given as a VARIANT: true when it holds text (a formula).
  virtual bool IsText(std::string_view member) = 0;
};

/// The label object: its name and the copy-in, copy-out of its data object.
class LabelObject {
public:
  virtual ~LabelObject() = default;
  virtual std::string Name() = 0;
  virtual std::unique_ptr<LabelContent> GetContent() = 0;
  virtual void PutContent(LabelContent& content) = 0;
};

/// The problem-level settings a property reads and writes.
class ProblemObject {
public:
  virtual ~ProblemObject() = default;
  virtual double Frequency() = 0;
  virtual void SetFrequency(double hertz) = 0;
  virtual double ZLength() = 0;
  virtual void SetZLength(double length) = 0;
};

/// A circuit element: its value as the text or number its VARIANT holds, and its phase.
class DeviceObject {
public:
  virtual ~DeviceObject() = default;
  virtual std::int32_t Type() = 0;
  virtual std::string Name() = 0;
  /// The value converted to text.
  virtual std::string ValueText() = 0;
  virtual void SetValue(double value) = 0;
  virtual double Phase() = 0;
  virtual void SetPhase(double value) = 0;
};

/// The version of the connected main program, compared in lexicographic order.
using ProgramVersion = std::array<int, 4>;
/// The version the model assumes; set when the connection to the main program is made.
ProgramVersion MainAppVersion();
void SetMainAppVersion(const ProgramVersion& version);
inline bool MainAppAtLeast(const ProgramVersion& version) { return MainAppVersion() >= version; }
inline constexpr ProgramVersion kVersion50{5, 0, 0, 0};
inline constexpr ProgramVersion kVersion54{5, 4, 0, 0};

}  // namespace tvl
