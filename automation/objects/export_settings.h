#pragma once
// The export settings object: file name, format and, for a field table, area, grid steps, text
// layout and the comma-separated switch. Users read it back only through its interface, so a
// client's own implementation may be passed where one is expected.

#include <array>
#include <cstdint>
#include <string>

#include "automation/idl/autoplex.h"
#include "kit/format/float_rect.h"
#include "platform/com/core/object.h"

namespace Autoplex {

using kv::com::HRESULT;

/// The export settings proper.
struct ExportSettingsRecord {
  std::int32_t kind = 0;  ///< normalised format 0, 1 or 2
  double originX = 0, originY = 0;
  double stepX = 0.05f, stepY = 0.05f;
  std::array<float, 4> area{0, 0, 1, 1};  ///< x1, y1, x2, y2
  std::int32_t reserved = 0;
  std::uint32_t flags = 232;  ///< the bit of value 4 makes a table comma-separated
  std::int32_t alignment = 0;
  std::int32_t width = 16;
  std::int32_t precision = 6;
  char conversion = 'g';
  std::string fileName = "_Export.txt";
};

/// Longest file name kept, in UTF-16 units.
inline constexpr std::size_t kMaxExportFileName = 259;

class CoExportSettings final : public kv::com::Object<CoExportSettings, ExportSettings, kv::com::ISupportErrorInfo> {
public:
  static HRESULT Make(ExportSettings** out);
  /// Area, origin, steps and file name from a results document's extent and path; plainText
  /// and csvText are the extensions' lines of the text that names them.
  void InitFromDocument(const RectF& extent, const std::string& documentPath);
  const ExportSettingsRecord& Record() const { return record_; }

  HRESULT get_X1(double* value) override;
  HRESULT put_X1(double value) override;
  HRESULT get_Y1(double* value) override;
  HRESULT put_Y1(double value) override;
  HRESULT get_X2(double* value) override;
  HRESULT put_X2(double value) override;
  HRESULT get_Y2(double* value) override;
  HRESULT put_Y2(double value) override;
  HRESULT get_StepX(double* value) override;
  HRESULT put_StepX(double value) override;
  HRESULT get_StepY(double* value) override;
  HRESULT put_StepY(double value) override;
  HRESULT get_FileName(kv::com::BString* name) override;
  HRESULT put_FileName(const kv::com::BString& name) override;
  HRESULT get_Format(std::int32_t* format) override;
  HRESULT put_Format(std::int32_t format) override;
  HRESULT get_Flags(std::int32_t* flags) override;
  HRESULT put_Flags(std::int32_t flags) override;
  HRESULT get_Csv(kv::com::VariantBool* csv) override;
  HRESULT put_Csv(kv::com::VariantBool csv) override;
  HRESULT get_Alignment(std::int32_t* alignment) override;
  HRESULT put_Alignment(std::int32_t alignment) override;

private:
  std::int32_t format_ = 0;
  ExportSettingsRecord record_;
};

}  // namespace Autoplex
