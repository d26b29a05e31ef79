#pragma once
// The wire protocol between processes: framing, and the encoding of values, object references,
// error information and call arguments. Every message read is untrusted: every count, length,
// dimension and nesting depth is checked against the bytes that remain before it is used.
//
// A message is a 20-byte header (magic "KVC1", kind, flags, reserved, body length, call id),
// little-endian, followed by the body.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/core/error_info.h"
#include "platform/com/core/type_info.h"
#include "platform/com/values/unknown.h"
#include "platform/com/values/safe_array.h"
#include "platform/com/values/variant.h"

namespace kv::com::wire {

inline constexpr std::array<char, 4> kMagic{'K', 'V', 'C', '1'};
inline constexpr std::size_t kHeaderSize = 20;
/// Longest body a connection accepts by default.
inline constexpr std::uint32_t kDefaultBodyLimit = 64u << 20;
inline constexpr std::uint16_t kProtocolVersion = 1;
/// Requests a connection may have waiting in the apartment; more are rejected.
inline constexpr std::size_t kMaxDeferredRequests = 1024;
/// Arrays of variants holding arrays nest at most this deep.
inline constexpr int kMaxNesting = 4;
/// Longest protocol text (product names, refusal reasons, item names) in bytes.
inline constexpr std::uint32_t kMaxProtocolText = 4096;
/// Most entries of one Release or Disconnected message.
inline constexpr std::uint32_t kMaxListEntries = 1u << 20;
/// Memory the arrays of one message may take once decoded (variants are far larger in memory
/// than on the wire).
inline constexpr std::size_t kDecodeMemoryBudget = std::size_t{512} << 20;

enum class Kind : std::uint8_t {
  Hello = 1,
  Welcome = 2,
  Refuse = 3,
  Activate = 10,
  GetActiveObject = 11,
  GetRunningObject = 12,
  Call = 20,
  Reply = 21,
  QueryInterface = 22,
  Release = 30,
  Disconnected = 31,
  Ping = 40,
  Pong = 41,
  Goodbye = 50,
};
bool IsKnownKind(std::uint8_t kind);
const char* KindName(Kind kind);

struct Header {
  Kind kind = Kind::Ping;
  std::uint8_t flags = 0;
  std::uint16_t reserved = 0;
  std::uint32_t bodyLength = 0;
  std::uint64_t callId = 0;
};

enum class HeaderStatus { Ok, BadMagic, UnknownKind, BadReserved, TooLong };
void EncodeHeader(const Header& header, std::uint8_t* out20);
HeaderStatus DecodeHeader(std::span<const std::uint8_t> bytes20, std::uint32_t bodyLimit, Header* out);

/// One whole message: header followed by body.
std::vector<std::uint8_t> Frame(Kind kind, std::uint64_t callId, std::span<const std::uint8_t> body);

enum Origin : std::uint8_t { kOriginNull = 0, kOriginSender = 1, kOriginReceiver = 2 };

struct ObjectRef {
  std::uint8_t origin = kOriginNull;
  std::uint64_t id = 0;
  IID iid;
};

/// Turns interface pointers into references and back for one connection.
class Marshaler {
public:
  virtual ~Marshaler() = default;
  /// object is a pointer to interface asIid (IUnknown, IDispatch or a declared interface).
  virtual HRESULT Export(IUnknown* object, const IID& asIid, ObjectRef* ref) = 0;
  /// A referenced pointer to the object presented as interface asIid (IUnknown: its identity,
  /// IDispatch: its dispatch interface); null for a null reference. E_INVALIDARG for an id the
  /// sender may not name, E_NOINTERFACE when the object cannot be presented so.
  virtual HRESULT Import(const ObjectRef& ref, const IID& asIid, void** out) = 0;
};

class Writer {
public:
  void U8(std::uint8_t v) { bytes_.push_back(v); }
  void U16(std::uint16_t v);
  void U32(std::uint32_t v);
  void U64(std::uint64_t v);
  void I16(std::int16_t v) { U16(static_cast<std::uint16_t>(v)); }
  void I32(std::int32_t v) { U32(static_cast<std::uint32_t>(v)); }
  void I64(std::int64_t v) { U64(static_cast<std::uint64_t>(v)); }
  void F32(float v);
  void F64(double v);
  void Bytes(const void* data, std::size_t size);
  void Guid(const kv::com::Guid& g);
  /// u32 byte length + UTF-8.
  void Text(std::string_view text);
  /// u32 length in UTF-16 units (0xFFFFFFFF: null) + UTF-16LE.
  void String(const BString& s);
  void Error(const ErrorInfo& info);
  void Ref(const ObjectRef& ref);

  const std::vector<std::uint8_t>& Data() const { return bytes_; }
  std::vector<std::uint8_t>& Data() { return bytes_; }
  std::size_t Size() const { return bytes_.size(); }

private:
  std::vector<std::uint8_t> bytes_;
};

/// Reads a body. Every read checks the bytes left; a failed read marks the reader broken and
/// later reads fail too. A semantic fault (an id the sender may not use) is kept apart: the
/// message stays readable and the call is answered with that code.
class Reader {
public:
  explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  bool U8(std::uint8_t* v);
  bool U16(std::uint16_t* v);
  bool U32(std::uint32_t* v);
  bool U64(std::uint64_t* v);
  bool I16(std::int16_t* v);
  bool I32(std::int32_t* v);
  bool I64(std::int64_t* v);
  bool F32(float* v);
  bool F64(double* v);
  bool Guid(kv::com::Guid* g);
  bool Text(std::string* text, std::uint32_t maxBytes = kMaxProtocolText);
  bool String(BString* s);
  bool Error(ErrorInfo* info);
  bool Ref(ObjectRef* ref);

  std::size_t Remaining() const { return bytes_.size() - pos_; }
  /// Takes memory from the message's budget; false (and broken) when it would run out.
  bool Charge(std::size_t bytes) {
    if (bytes > budget_) return Fail();
    budget_ -= bytes;
    return true;
  }
  bool AtEnd() const { return ok_ && pos_ == bytes_.size(); }
  bool Ok() const { return ok_; }
  bool Fail() {
    ok_ = false;
    return false;
  }
  /// The first semantic fault, S_OK when none.
  HRESULT Semantic() const { return semantic_; }
  void NoteSemantic(HRESULT hr) {
    if (semantic_ == S_OK) semantic_ = hr;
  }

private:
  bool Take(void* out, std::size_t size);

  std::span<const std::uint8_t> bytes_;
  std::size_t pos_ = 0;
  bool ok_ = true;
  HRESULT semantic_ = S_OK;
  std::size_t budget_ = kDecodeMemoryBudget;
};

/// Encoding fails (with nothing sensible written) for by-reference and record variants
/// (DISP_E_BADVARTYPE) and for objects the marshaler refuses.
HRESULT EncodeVariant(Writer& w, const Variant& value, Marshaler* marshaler, int depth = 0);
HRESULT EncodeArray(Writer& w, const SafeArray& array, Marshaler* marshaler, int depth = 0);
/// value holds the parameter's declared type (objects as VT_UNKNOWN or VT_DISPATCH).
HRESULT EncodeParam(Writer& w, const ParamInfo& param, const Variant& value, Marshaler* marshaler);

/// False when the bytes are malformed. A null marshaler reads references and yields null objects.
bool DecodeVariant(Reader& r, Variant* out, Marshaler* marshaler, int depth = 0);
bool DecodeArray(Reader& r, SafeArrayPtr* out, Marshaler* marshaler, int depth = 0);
/// Produces the declared type (objects as VT_UNKNOWN holding the declared interface's pointer).
bool DecodeParam(Reader& r, const ParamInfo& param, Variant* out, Marshaler* marshaler);

/// True for a parameter sent with the call (in, in-out).
inline bool SentWithCall(const ParamInfo& p) {
  return p.direction == ParamDirection::In || p.direction == ParamDirection::InOut;
}
/// True for a parameter sent back in the reply (out, in-out, retval).
inline bool SentWithReply(const ParamInfo& p) { return p.direction != ParamDirection::In; }

/// The fixed part of a Call body.
struct CallPrefix {
  std::uint64_t causality = 0;
  std::uint64_t objectId = 0;
  IID iid;
  std::uint16_t slot = 0;
  std::uint16_t flags = 0;
};
void EncodeCallPrefix(Writer& w, const CallPrefix& prefix);
bool DecodeCallPrefix(Reader& r, CallPrefix* out);

/// The member a call names: declared at slot in the interface iid or one of its bases; level is
/// the interface that declares it. Null when the slot holds no member.
struct MemberLookup {
  const InterfaceInfo* level = nullptr;
  const MemberInfo* member = nullptr;
  bool reserved = false;
};
MemberLookup LookupMember(const InterfaceInfo& info, std::uint16_t slot);

/// Walks one whole message (header and body) as the receiving side would, with no objects
/// behind the references: true when it is well formed. The decoder's fuzz target.
bool ValidateMessage(std::span<const std::uint8_t> message, std::uint32_t bodyLimit = kDefaultBodyLimit);

}  // namespace kv::com::wire
