/*
 * Keeps one optional error record per thread and builds exceptions from failed result codes.
 * ThrowIfFailed moves the thread's record into the exception, so it is not reported twice.
 */
#include "platform/com/core/error_info.h"

#include <cstdio>

#include "platform/com/values/bstring.h"

namespace kv::com {
namespace {

thread_local std::optional<ErrorInfo> t_errorInfo;

// Cuts text to at most limit UTF-16 units without splitting a character.
std::string CutToUnits(const std::string& text, std::size_t limit) {
  std::u16string units = Utf8ToUtf16(text);
  if (units.size() <= limit) return text;
  std::size_t end = limit;
  // Cutting between the halves of a surrogate pair would leave a lone lead. With limit 1023 and a
  // pair at units 1022 and 1023, 1022 units remain.
  if (end > 0 && units[end - 1] >= 0xD800 && units[end - 1] <= 0xDBFF) --end;  // lead surrogate
  units.resize(end);
  return Utf16ToUtf8(units);
}

std::string Describe(HRESULT hr, const std::optional<ErrorInfo>& info) {
  if (info && !info->description.empty()) return info->description;
  std::string text = SystemMessage(hr);
  if (!text.empty()) return text;
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "Unknown error 0x%08X", static_cast<unsigned>(hr));
  return buffer;
}

}  // namespace

void SetErrorInfo(std::optional<ErrorInfo> info) {
  if (info) info->description = CutToUnits(info->description, kMaxDescriptionUnits);
  t_errorInfo = std::move(info);
}

std::optional<ErrorInfo> GetErrorInfo() {
  std::optional<ErrorInfo> taken = std::move(t_errorInfo);
  // A moved-from optional still holds a value, so only the reset empties the slot.
  t_errorInfo.reset();
  return taken;
}

// The base class is built first, so Describe reads info before it is moved into info_.
ComError::ComError(HRESULT hr, std::optional<ErrorInfo> info)
    : std::runtime_error(Describe(hr, info)), hr_(hr), info_(std::move(info)) {}

std::string ComError::Message() const { return what(); }

HRESULT ThrowIfFailed(HRESULT hr) {
  if (Failed(hr)) throw ComError(hr, GetErrorInfo());
  return hr;
}

}  // namespace kv::com
