/*
 * Keeps the choices for one export in a plain record, lets clients change it property by property,
 * and hands the program the result through Record. InitFromDocument overwrites area, origin, steps
 * and file name, so it belongs before a client's own changes. The setters do not recompute one
 * another's values, except that Flags and Csv work on the same bit. A getter given a null pointer
 * answers E_POINTER, and a refused file name or alignment leaves the record as it was.
 */
#include "automation/objects/export_settings.h"

#include <filesystem>

#include "automation/errors/automation_errors.h"

namespace Autoplex {

using kv::com::E_POINTER;
using kv::com::HRESULT;
using kv::com::S_OK;

HRESULT CoExportSettings::Make(ExportSettings** out) { return CreateInstance(out); }

void CoExportSettings::InitFromDocument(const RectF& extent, const std::string& documentPath) {
  record_.area = {extent.left, extent.top, extent.right, extent.bottom};
  record_.originX = extent.left;
  record_.originY = extent.top;
  // A step is a twentieth of the extent: a width of 10 gives 0.5.
  record_.stepX = (extent.right - extent.left) * 0.05f;
  record_.stepY = (extent.bottom - extent.top) * 0.05f;
  record_.reserved = 0;
  std::filesystem::path path(documentPath);
  // The extension follows the comma-separated bit as it stands now. The default flags, 232 =
  // 128+64+32+8, lack it and give .txt; switching Csv later does not rename the file.
  path.replace_extension((record_.flags & 4u) != 0 ? ".csv" : ".txt");
  record_.fileName = path.string();
}

// The area is held as float, so a double such as 0.1 reads back slightly rounded. Moving a corner
// leaves origin and steps where they were.
#define KV_AREA(Name, index)                               \
  HRESULT CoExportSettings::get_##Name(double* value) {    \
    if (!value) return E_POINTER;                          \
    *value = record_.area[index];                          \
    return S_OK;                                           \
  }                                                        \
  HRESULT CoExportSettings::put_##Name(double value) {     \
    record_.area[index] = static_cast<float>(value);       \
    return S_OK;                                           \
  }
KV_AREA(X1, 0)
KV_AREA(Y1, 1)
KV_AREA(X2, 2)
KV_AREA(Y2, 3)
#undef KV_AREA

HRESULT CoExportSettings::get_StepX(double* value) {
  if (!value) return E_POINTER;
  *value = record_.stepX;
  return S_OK;
}
HRESULT CoExportSettings::put_StepX(double value) {
  record_.stepX = value;
  return S_OK;
}
HRESULT CoExportSettings::get_StepY(double* value) {
  if (!value) return E_POINTER;
  *value = record_.stepY;
  return S_OK;
}
HRESULT CoExportSettings::put_StepY(double value) {
  record_.stepY = value;
  return S_OK;
}

HRESULT CoExportSettings::get_FileName(kv::com::BString* name) {
  if (!name) return E_POINTER;
  *name = kv::com::BString::FromUtf8(record_.fileName);
  return S_OK;
}
HRESULT CoExportSettings::put_FileName(const kv::com::BString& name) {
  // A name longer than the field is refused rather than cut: a cut name is another file.
  if (name.Length() > kMaxExportFileName) return ReportAutomationError(ErrorIdBadArgumentValue(), ExportSettings::iid);
  record_.fileName = name.ToUtf8();
  return S_OK;
}

HRESULT CoExportSettings::get_Format(std::int32_t* format) {
  if (!format) return E_POINTER;
  *format = format_;
  return S_OK;
}
HRESULT CoExportSettings::put_Format(std::int32_t format) {
  // The client's code is kept for reading back, while the record takes the normalised one: 100
  // reads back as 100 but sets kind 2. An unlisted code leaves kind unchanged.
  format_ = format;
  if (format == 0 || format == 1 || format == 2) record_.kind = format;
  else if (format == 100) record_.kind = 2;
  return S_OK;
}

HRESULT CoExportSettings::get_Flags(std::int32_t* flags) {
  if (!flags) return E_POINTER;
  *flags = static_cast<std::int32_t>(record_.flags);
  return S_OK;
}
HRESULT CoExportSettings::put_Flags(std::int32_t flags) {
  // The whole word is replaced, so this also decides what Csv reads.
  record_.flags = static_cast<std::uint32_t>(flags);
  return S_OK;
}

HRESULT CoExportSettings::get_Csv(kv::com::VariantBool* csv) {
  if (!csv) return E_POINTER;
  *csv = (record_.flags & 4u) != 0 ? kv::com::VARIANT_TRUE : kv::com::VARIANT_FALSE;
  return S_OK;
}
HRESULT CoExportSettings::put_Csv(kv::com::VariantBool csv) {
  // Any nonzero value counts as true; on the default flags this turns 232 into 236.
  if (csv != 0) record_.flags |= 4u;
  else record_.flags &= ~4u;
  return S_OK;
}

HRESULT CoExportSettings::get_Alignment(std::int32_t* alignment) {
  if (!alignment) return E_POINTER;
  *alignment = record_.alignment == 0 ? 0 : record_.alignment == 1 ? 1 : 2;
  return S_OK;
}
HRESULT CoExportSettings::put_Alignment(std::int32_t alignment) {
  if (alignment < 0 || alignment > 2) return ReportAutomationError(ErrorIdBadArgumentValue(), ExportSettings::iid);
  record_.alignment = alignment;
  return S_OK;
}

}  // namespace Autoplex
