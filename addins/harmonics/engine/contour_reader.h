#pragma once
// The command's reader of the main program: the checks of its active window, the quantity that
// window shows, and the values of a quantity along the window's contour as a chain of
// straight-line sections over 0..2*pi. Every refusal is told to the user in a message box.

#include <vector>

#include "addins/harmonics/engine/harmonic_analysis.h"
#include "automation/idl/autoplex.h"
#include "automation/idl/results.h"
#include "platform/com/core/com_ptr.h"

namespace ondrel {

/// Shows string id of the add-in's table (formatted) in a message box with an OK button.
void ShowMessage(const std::string& text);

/// What the harmonics dialog reads its values from.
class SectionSource {
public:
  virtual ~SectionSource() = default;
  /// Reads the quantity's values along the contour into Sections(); false after a message.
  virtual bool ReadSections(int valueId) = 0;
  virtual const std::vector<ContourSection>& Sections() const = 0;
  /// The name of the active document (the default name of saved harmonics).
  virtual std::string DocumentName() = 0;
  /// Reads the kind and class of the active document's problem into CurrentProblemKind() and
  /// CurrentProblemClass() (the quantity tree's); they stay as they are when it cannot.
  virtual void ReadProblemKind() {}
};

class ContourReader final : public SectionSource {
public:
  explicit ContourReader(Autoplex::IApplication* application) : application_(application) {}

  /// The checks of the active window; false after a message.
  bool CheckWindow();
  /// The value id of the quantity the dialog starts with (the window's quantity, else the one
  /// of public code 0).
  int InitialQuantity();
  bool ReadSections(int valueId) override;
  const std::vector<ContourSection>& Sections() const override { return sections_; }
  std::string DocumentName() override;
  void ReadProblemKind() override;
  int WindowType() const { return windowType_; }
  Autoplex::IApplication* Application() const { return application_; }

private:
  Autoplex::IApplication* application_;
  kv::com::ComPtr<Autoplex::Window> window_;
  kv::com::ComPtr<Autoplex::Contour> contour_;
  kv::com::ComPtr<Autoplex::XYPlotWindow> plot_;
  kv::com::ComPtr<Autoplex::FieldWindow> field_;
  int windowType_ = 0;
  std::vector<ContourSection> sections_;
};

/// Reads the sections of a values array (sections x 2 ids x 2 ends, distance first), scaled
/// so that the chain runs from 0 to 2*pi. Empty text on success, else the message; a
/// section whose elements cannot be read keeps the values last read and adds its message to
/// *warnings.
std::string SectionsFromValues(const kv::com::SafeArray& values, std::vector<ContourSection>* sections,
                               std::vector<std::string>* warnings);

}  // namespace ondrel
