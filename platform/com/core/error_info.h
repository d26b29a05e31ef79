#pragma once
// Error information of the calling thread, and the exception form of failed result codes.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/com/values/guid.h"
#include "platform/com/values/hresult.h"

namespace kv::com {

/// What a failed call says about its failure. Texts are UTF-8.
struct ErrorInfo {
  IID iid;                     // interface the failure arose on
  std::string source;          // programmatic identifier of the reporting class
  std::string description;     // at most kMaxDescriptionUnits UTF-16 units (cut on setting)
  std::string helpFile;
  std::uint32_t helpContext = 0;
  friend bool operator==(const ErrorInfo&, const ErrorInfo&) = default;
};

/// Longest description kept, in UTF-16 units; longer texts are cut on a character boundary.
inline constexpr std::size_t kMaxDescriptionUnits = 1023;

/// Replaces the calling thread's error information; nullopt clears it.
void SetErrorInfo(std::optional<ErrorInfo> info);
/// Takes the calling thread's error information: the slot is empty afterwards.
std::optional<ErrorInfo> GetErrorInfo();

/// A failed result code as an exception, with the thread's error information at the throw.
class ComError : public std::runtime_error {
public:
  explicit ComError(HRESULT hr, std::optional<ErrorInfo> info = std::nullopt);
  HRESULT Error() const { return hr_; }
  const std::optional<ErrorInfo>& Info() const { return info_; }
  /// The description, else the system text, else "Unknown error 0x…".
  std::string Message() const;

private:
  HRESULT hr_;
  std::optional<ErrorInfo> info_;
};

/// Throws ComError (taking the thread's error information) when hr is a failure; returns hr.
HRESULT ThrowIfFailed(HRESULT hr);

}  // namespace kv::com
