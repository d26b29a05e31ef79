/*
 * Turns the messages of a remote COM connection into little-endian bytes and back, and checks
 * whole messages for form. Writer appends to a growing buffer, while Reader moves a position
 * through received bytes and refuses to read past their end. The variant, array and parameter
 * functions sit on these two in matching pairs, so a change of order or width on one side needs
 * the same change on the other. Object pointers cross as an ObjectRef obtained from a Marshaler.
 * Decoders return false for malformed bytes and note a well-formed but unacceptable value
 * separately, so that reading can go on. ValidateMessage runs the same decoders without a
 * Marshaler, which checks the bytes but creates no objects.
 */
#include "platform/com/remote/wire.h"

#include <cstring>
#include <limits>

#include "platform/com/values/dispatch.h"

namespace kv::com::wire {
namespace {

// Gates both the element tag inside an array and the tag of a variant holding one. VT_DECIMAL,
// VT_EMPTY and VT_NULL are not elements here, so a decimal can be in an array only when wrapped in
// a VT_VARIANT element.
bool IsArrayElement(VarType t) {
  switch (t) {
    case VT_I1: case VT_UI1: case VT_I2: case VT_UI2: case VT_I4: case VT_UI4: case VT_I8: case VT_UI8:
    case VT_INT: case VT_UINT: case VT_R4: case VT_R8: case VT_CY: case VT_DATE: case VT_BOOL:
    case VT_ERROR: case VT_BSTR: case VT_VARIANT: case VT_UNKNOWN: case VT_DISPATCH:
      return true;
    default:
      return false;
  }
}

// Tags that may stand alone in front of a value. VT_VARIANT is left out because it is only valid
// as an element type; DecodeVariant deals with array tags before it asks this.
bool IsPlainTag(VarType t) {
  return t == VT_EMPTY || t == VT_NULL || (IsArrayElement(t) && t != VT_VARIANT) || t == VT_DECIMAL;
}

// The fewest bytes one element of a type takes on the wire: bounds element counts before any
// allocation.
std::size_t MinElementBytes(VarType t) {
  switch (t) {
    case VT_I1: case VT_UI1: return 1;
    // A variant can be just its two-byte tag, as VT_EMPTY and VT_NULL are.
    case VT_I2: case VT_UI2: case VT_BOOL: case VT_VARIANT: return 2;
    // A string takes at least its four-byte length, which is all that a null or empty one has.
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_R4: case VT_ERROR: case VT_BSTR: return 4;
    case VT_I8: case VT_UI8: case VT_R8: case VT_CY: case VT_DATE: return 8;
    // An ObjectRef has a fixed size: 1 byte of origin, 8 of id and 16 of interface id make 25.
    case VT_UNKNOWN: case VT_DISPATCH: return 25;
    // Must stay above zero, since DecodeArray divides by the result.
    default: return 1;
  }
}

// Writes a null pointer as a default ObjectRef, which needs no marshaler. A live object cannot be
// sent without one. When Export fails nothing is written here, but a caller may already have
// written a tag or earlier elements, so the buffer must be dropped.
HRESULT EncodeObject(Writer& w, IUnknown* object, const IID& asIid, Marshaler* marshaler) {
  ObjectRef ref;
  if (object) {
    if (!marshaler) return E_UNEXPECTED;
    const HRESULT hr = marshaler->Export(object, asIid, &ref);
    if (Failed(hr)) return hr;
  }
  w.Ref(ref);
  return S_OK;
}

// Reads a reference and presents it as asIid; a refused reference is a semantic fault and
// yields null.
bool DecodeObject(Reader& r, const IID& asIid, void** out, Marshaler* marshaler) {
  *out = nullptr;
  ObjectRef ref;
  if (!r.Ref(&ref)) return false;
  // An origin above the highest known one is malformed, unlike a reference that Import turns down.
  if (ref.origin > kOriginReceiver) return r.Fail();
  // Without a marshaler the reference has been read and its origin checked, and the pointer stays
  // null. ValidateMessage relies on this to walk over arguments without importing objects.
  if (ref.origin == kOriginNull || !marshaler) return true;
  const HRESULT hr = marshaler->Import(ref, asIid, out);
  // The bytes of the reference are already consumed, so the reader still stands at the next value
  // and decoding can continue with a null pointer.
  if (Failed(hr)) {
    *out = nullptr;
    r.NoteSemantic(hr);
  }
  return true;
}

// Writes the elements back to back with no count, because EncodeArray has already written the
// bounds.
template <class T>
HRESULT EncodeScalars(Writer& w, std::span<const T> values) {
  for (const T& v : values) {
    // The float and double tests must come before the size tests. Otherwise a float would match
    // sizeof 4 and be converted by value, so that 1.5 would go out as the integer 1 instead of its
    // bit pattern.
    if constexpr (sizeof(T) == 1) w.U8(static_cast<std::uint8_t>(v));
    else if constexpr (std::is_same_v<T, float>) w.F32(v);
    else if constexpr (std::is_same_v<T, double>) w.F64(v);
    else if constexpr (sizeof(T) == 2) w.U16(static_cast<std::uint16_t>(v));
    else if constexpr (sizeof(T) == 4) w.U32(static_cast<std::uint32_t>(v));
    else w.U64(static_cast<std::uint64_t>(v));
  }
  return S_OK;
}

// Fills a span that already has its final size and stops at the first failed read, leaving the
// later elements as they were. Integers are read unsigned and cast back, so the byte 0xFF becomes
// -1 in an int8_t.
template <class T>
bool DecodeScalars(Reader& r, std::span<T> values) {
  for (T& v : values) {
    if constexpr (sizeof(T) == 1) {
      std::uint8_t x;
      if (!r.U8(&x)) return false;
      v = static_cast<T>(x);
    } else if constexpr (std::is_same_v<T, float>) {
      if (!r.F32(&v)) return false;
    } else if constexpr (std::is_same_v<T, double>) {
      if (!r.F64(&v)) return false;
    } else if constexpr (sizeof(T) == 2) {
      std::uint16_t x;
      if (!r.U16(&x)) return false;
      v = static_cast<T>(x);
    } else if constexpr (sizeof(T) == 4) {
      std::uint32_t x;
      if (!r.U32(&x)) return false;
      v = static_cast<T>(x);
    } else {
      std::uint64_t x;
      if (!r.U64(&x)) return false;
      v = static_cast<T>(x);
    }
  }
  return true;
}

}  // namespace

// A new kind has to be added to this list, or DecodeHeader will refuse it as UnknownKind. KindName
// and ValidateMessage need a case for it as well.
bool IsKnownKind(std::uint8_t kind) {
  switch (static_cast<Kind>(kind)) {
    case Kind::Hello: case Kind::Welcome: case Kind::Refuse: case Kind::Activate: case Kind::GetActiveObject:
    case Kind::GetRunningObject: case Kind::Call: case Kind::Reply: case Kind::QueryInterface: case Kind::Release:
    case Kind::Disconnected: case Kind::Ping: case Kind::Pong: case Kind::Goodbye:
      return true;
  }
  return false;
}

// Returns string literals, so the caller never frees the result. A value outside the enumerators
// gives "?".
const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::Hello: return "Hello";
    case Kind::Welcome: return "Welcome";
    case Kind::Refuse: return "Refuse";
    case Kind::Activate: return "Activate";
    case Kind::GetActiveObject: return "GetActiveObject";
    case Kind::GetRunningObject: return "GetRunningObject";
    case Kind::Call: return "Call";
    case Kind::Reply: return "Reply";
    case Kind::QueryInterface: return "QueryInterface";
    case Kind::Release: return "Release";
    case Kind::Disconnected: return "Disconnected";
    case Kind::Ping: return "Ping";
    case Kind::Pong: return "Pong";
    case Kind::Goodbye: return "Goodbye";
  }
  return "?";
}

// Lays out the magic at 0, kind at 4, flags at 5, reserved at 6, body length at 8 and call id at
// 12, so out must have room for 20 bytes. Numbers go low byte first: a body length of 300 (0x12C)
// is stored as 2C 01 00 00.
void EncodeHeader(const Header& h, std::uint8_t* out) {
  std::memcpy(out, kMagic.data(), 4);
  out[4] = static_cast<std::uint8_t>(h.kind);
  out[5] = h.flags;
  out[6] = static_cast<std::uint8_t>(h.reserved);
  out[7] = static_cast<std::uint8_t>(h.reserved >> 8);
  for (int i = 0; i < 4; ++i) out[8 + i] = static_cast<std::uint8_t>(h.bodyLength >> (8 * i));
  for (int i = 0; i < 8; ++i) out[12 + i] = static_cast<std::uint8_t>(h.callId >> (8 * i));
}

// Checks in a fixed order, and the first fault decides the status. *out is written only on Ok, so
// a caller must not read it after any other result. A body length equal to bodyLimit is still
// accepted.
HeaderStatus DecodeHeader(std::span<const std::uint8_t> b, std::uint32_t bodyLimit, Header* out) {
  if (b.size() < kHeaderSize || std::memcmp(b.data(), kMagic.data(), 4) != 0) return HeaderStatus::BadMagic;
  // Tested before the cast below, so Header never carries a kind that the later switches do not
  // know.
  if (!IsKnownKind(b[4])) return HeaderStatus::UnknownKind;
  Header h;
  h.kind = static_cast<Kind>(b[4]);
  h.flags = b[5];
  h.reserved = static_cast<std::uint16_t>(b[6] | (b[7] << 8));
  // Both fields must be zero, so a sender that starts using either one is refused by this reader.
  if (h.flags != 0 || h.reserved != 0) return HeaderStatus::BadReserved;
  // The bytes are ORed in, which relies on bodyLength and callId being zero in a fresh Header.
  for (int i = 0; i < 4; ++i) h.bodyLength |= std::uint32_t{b[8 + i]} << (8 * i);
  for (int i = 0; i < 8; ++i) h.callId |= std::uint64_t{b[12 + i]} << (8 * i);
  if (h.bodyLength > bodyLimit) return HeaderStatus::TooLong;
  *out = h;
  return HeaderStatus::Ok;
}

// Builds header and body in one contiguous buffer. Flags and reserved keep their Header defaults,
// and DecodeHeader accepts only zero there.
std::vector<std::uint8_t> Frame(Kind kind, std::uint64_t callId, std::span<const std::uint8_t> body) {
  std::vector<std::uint8_t> out(kHeaderSize + body.size());
  Header h;
  h.kind = kind;
  h.bodyLength = static_cast<std::uint32_t>(body.size());
  h.callId = callId;
  EncodeHeader(h, out.data());
  // An empty span may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!body.empty()) std::memcpy(out.data() + kHeaderSize, body.data(), body.size());
  return out;
}

// Writer

void Writer::U16(std::uint16_t v) {
  // Low byte first whatever the byte order of the host: 0x1234 goes out as 34 12.
  U8(static_cast<std::uint8_t>(v));
  U8(static_cast<std::uint8_t>(v >> 8));
}
void Writer::U32(std::uint32_t v) {
  for (int i = 0; i < 4; ++i) U8(static_cast<std::uint8_t>(v >> (8 * i)));
}
void Writer::U64(std::uint64_t v) {
  for (int i = 0; i < 8; ++i) U8(static_cast<std::uint8_t>(v >> (8 * i)));
}
void Writer::F32(float v) {
  std::uint32_t bits;
  // Copies the bit pattern instead of converting the value, so negative zero, infinities and NaN
  // payloads keep their bits.
  std::memcpy(&bits, &v, 4);
  U32(bits);
}
void Writer::F64(double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, 8);
  U64(bits);
}
void Writer::Bytes(const void* data, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  bytes_.insert(bytes_.end(), p, p + size);
}
// Takes 16 bytes. The first three fields are numbers and go low byte first, while data4 is a byte
// array and keeps its order.
void Writer::Guid(const kv::com::Guid& g) {
  U32(g.data1);
  U16(g.data2);
  U16(g.data3);
  Bytes(g.data4.data(), 8);
}
// The prefix counts bytes, not characters, and no terminator follows.
void Writer::Text(std::string_view text) {
  U32(static_cast<std::uint32_t>(text.size()));
  Bytes(text.data(), text.size());
}
// Null and empty strings stay distinct: null is the length 0xFFFFFFFF alone, empty is the length
// 0. The length counts UTF-16 units, so "ab" becomes 02 00 00 00 61 00 62 00.
void Writer::String(const BString& s) {
  if (s.IsNull()) {
    U32(0xFFFFFFFFu);
    return;
  }
  U32(s.Length());
  for (char16_t c : s.View()) U16(static_cast<std::uint16_t>(c));
}
void Writer::Error(const ErrorInfo& info) {
  Guid(info.iid);
  String(BString::FromUtf8(info.source));
  // Descriptions are cut on a character boundary to the longest kept.
  std::u16string description = Utf8ToUtf16(info.description);
  // Reader::Error refuses a longer description, so without this cut a long text would make the
  // whole message malformed for the receiver.
  if (description.size() > kMaxDescriptionUnits) {
    std::size_t cut = kMaxDescriptionUnits;
    // If the last unit kept is a high surrogate, its low half lies beyond the cut. Dropping it too
    // leaves one unit less than the limit instead of half a character.
    if (description[cut - 1] >= 0xD800 && description[cut - 1] <= 0xDBFF) --cut;
    description.resize(cut);
  }
  String(BString::FromUtf16(description));
  String(BString::FromUtf8(info.helpFile));
  U32(info.helpContext);
}
void Writer::Ref(const ObjectRef& ref) {
  U8(ref.origin);
  U64(ref.id);
  Guid(ref.iid);
}

// Reader

bool Reader::Take(void* out, std::size_t size) {
  if (!ok_ || Remaining() < size) return Fail();
  std::memcpy(out, bytes_.data() + pos_, size);
  pos_ += size;
  return true;
}
bool Reader::U8(std::uint8_t* v) { return Take(v, 1); }
bool Reader::U16(std::uint16_t* v) {
  std::uint8_t b[2];
  if (!Take(b, 2)) return false;
  *v = static_cast<std::uint16_t>(b[0] | (b[1] << 8));
  return true;
}
bool Reader::U32(std::uint32_t* v) {
  std::uint8_t b[4];
  if (!Take(b, 4)) return false;
  *v = 0;
  for (int i = 0; i < 4; ++i) *v |= std::uint32_t{b[i]} << (8 * i);
  return true;
}
bool Reader::U64(std::uint64_t* v) {
  std::uint8_t b[8];
  if (!Take(b, 8)) return false;
  *v = 0;
  for (int i = 0; i < 8; ++i) *v |= std::uint64_t{b[i]} << (8 * i);
  return true;
}
bool Reader::I16(std::int16_t* v) {
  std::uint16_t x;
  if (!U16(&x)) return false;
  *v = static_cast<std::int16_t>(x);
  return true;
}
bool Reader::I32(std::int32_t* v) {
  std::uint32_t x;
  if (!U32(&x)) return false;
  *v = static_cast<std::int32_t>(x);
  return true;
}
bool Reader::I64(std::int64_t* v) {
  std::uint64_t x;
  if (!U64(&x)) return false;
  *v = static_cast<std::int64_t>(x);
  return true;
}
bool Reader::F32(float* v) {
  std::uint32_t x;
  if (!U32(&x)) return false;
  std::memcpy(v, &x, 4);
  return true;
}
bool Reader::F64(double* v) {
  std::uint64_t x;
  if (!U64(&x)) return false;
  std::memcpy(v, &x, 8);
  return true;
}
bool Reader::Guid(kv::com::Guid* g) {
  return U32(&g->data1) && U16(&g->data2) && U16(&g->data3) && Take(g->data4.data(), 8);
}
bool Reader::Text(std::string* text, std::uint32_t maxBytes) {
  std::uint32_t n;
  if (!U32(&n)) return false;
  // Both limits are tested before the text is assigned, so a false length cannot cause a large
  // allocation or a read past the end.
  if (n > maxBytes || n > Remaining()) return Fail();
  text->assign(reinterpret_cast<const char*>(bytes_.data() + pos_), n);
  pos_ += n;
  return true;
}
bool Reader::String(BString* s) {
  std::uint32_t n;
  if (!U32(&n)) return false;
  // The null marker has to be recognised before the length check, which would refuse it as far too
  // long.
  if (n == 0xFFFFFFFFu) {
    *s = BString();
    return true;
  }
  // Dividing the bytes left avoids the overflow that doubling n could cause. With 10 bytes left,
  // at most 5 units are accepted. The check also guarantees that the U16 calls in the loop
  // succeed, which is why their results are not tested.
  if (n > Remaining() / 2) return Fail();
  std::u16string units(n, u'\0');
  for (std::uint32_t i = 0; i < n; ++i) {
    std::uint16_t c;
    U16(&c);
    units[i] = static_cast<char16_t>(c);
  }
  *s = BString::FromUtf16(units);
  return true;
}
// Reads the fields in the order Writer::Error writes them. On failure iid and helpContext may
// already have been overwritten, while the three texts are assigned only after all checks pass.
bool Reader::Error(ErrorInfo* info) {
  BString source, description, helpFile;
  if (!Guid(&info->iid) || !String(&source) || !String(&description) || !String(&helpFile) ||
      !U32(&info->helpContext))
    return false;
  if (description.Length() > kMaxDescriptionUnits) return Fail();
  info->source = source.ToUtf8();
  info->description = description.ToUtf8();
  info->helpFile = helpFile.ToUtf8();
  return true;
}
// Reads the three fields as they come; DecodeObject judges whether the origin is valid.
bool Reader::Ref(ObjectRef* ref) { return U8(&ref->origin) && U64(&ref->id) && Guid(&ref->iid); }

// Values

HRESULT EncodeVariant(Writer& w, const Variant& v, Marshaler* marshaler, int depth) {
  const VarType t = v.Type();
  if (t & VT_BYREF) return DISP_E_BADVARTYPE;
  if (t & VT_ARRAY) {
    // Depth grows by one for each array entered, and DecodeVariant applies the same limit. This
    // bounds the recursion through arrays of variants that hold arrays, and keeps a sender from
    // producing nesting its peer would refuse.
    if (depth >= kMaxNesting) return DISP_E_BADVARTYPE;
    if (!v.Array()) return DISP_E_BADVARTYPE;
    // The element type is sent twice, once within this tag and once by EncodeArray; DecodeVariant
    // requires the two to agree.
    w.U16(t);
    return EncodeArray(w, *v.Array(), marshaler, depth + 1);
  }
  w.U16(t);
  switch (t) {
    case VT_EMPTY: case VT_NULL: return S_OK;
    case VT_I1: w.U8(static_cast<std::uint8_t>(v.I1())); return S_OK;
    case VT_UI1: w.U8(v.UI1()); return S_OK;
    case VT_I2: w.I16(v.I2()); return S_OK;
    case VT_UI2: w.U16(v.UI2()); return S_OK;
    case VT_BOOL: w.I16(v.Bool()); return S_OK;
    case VT_I4: w.I32(v.I4()); return S_OK;
    case VT_UI4: w.U32(v.UI4()); return S_OK;
    case VT_INT: w.I32(v.Int()); return S_OK;
    case VT_UINT: w.U32(v.UInt()); return S_OK;
    case VT_ERROR: w.I32(v.Error()); return S_OK;
    case VT_R4: w.F32(v.R4()); return S_OK;
    case VT_R8: w.F64(v.R8()); return S_OK;
    case VT_DATE: w.F64(v.Date()); return S_OK;
    case VT_CY: w.I64(v.Cy().value); return S_OK;
    case VT_I8: w.I64(v.I8()); return S_OK;
    case VT_UI8: w.U64(v.UI8()); return S_OK;
    case VT_DECIMAL: {
      const Decimal& d = v.Dec();
      w.U8(d.scale);
      // The sign is a whole byte, 0x80 or 0, and the decoder accepts no other value. With the
      // scale, hi and lo the payload is 14 bytes.
      w.U8(d.negative ? 0x80 : 0);
      w.U32(d.hi);
      w.U64(d.lo);
      return S_OK;
    }
    case VT_BSTR: w.String(v.String()); return S_OK;
    case VT_UNKNOWN: return EncodeObject(w, v.Unknown(), IUnknown::iid, marshaler);
    case VT_DISPATCH: return EncodeObject(w, v.Dispatch(), IDispatch::iid, marshaler);
    default: return DISP_E_BADVARTYPE;
  }
}

// Writes element type, number of dimensions, a lower bound and count for each dimension, then the
// elements in storage order. No total is sent, since the reader gets it by multiplying the counts.
HRESULT EncodeArray(Writer& w, const SafeArray& a, Marshaler* marshaler, int depth) {
  const VarType e = a.ElementType();
  w.U16(e);
  w.U16(a.Dimensions());
  for (std::uint16_t d = 0; d < a.Dimensions(); ++d) {
    const Bound b = a.GetBound(d);
    w.I32(b.lower);
    w.U32(b.count);
  }
  switch (e) {
    case VT_I1: return EncodeScalars(w, a.Data<std::int8_t>());
    case VT_UI1: return EncodeScalars(w, a.Data<std::uint8_t>());
    case VT_I2: case VT_BOOL: return EncodeScalars(w, a.Data<std::int16_t>());
    case VT_UI2: return EncodeScalars(w, a.Data<std::uint16_t>());
    case VT_I4: case VT_INT: case VT_ERROR: return EncodeScalars(w, a.Data<std::int32_t>());
    case VT_UI4: case VT_UINT: return EncodeScalars(w, a.Data<std::uint32_t>());
    case VT_I8: return EncodeScalars(w, a.Data<std::int64_t>());
    case VT_UI8: return EncodeScalars(w, a.Data<std::uint64_t>());
    case VT_R4: return EncodeScalars(w, a.Data<float>());
    case VT_R8: case VT_DATE: return EncodeScalars(w, a.Data<double>());
    // Currency is a struct around a 64-bit integer, so it cannot go through EncodeScalars, whose
    // casts need a plain number.
    case VT_CY:
      for (const Currency& c : a.Data<Currency>()) w.I64(c.value);
      return S_OK;
    case VT_BSTR:
      for (const BString& s : a.Data<BString>()) w.String(s);
      return S_OK;
    case VT_VARIANT:
      for (const Variant& v : a.Data<Variant>()) {
        // Depth is passed on unchanged, because the step into this array was already counted by
        // whoever called EncodeArray.
        const HRESULT hr = EncodeVariant(w, v, marshaler, depth);
        if (Failed(hr)) return hr;
      }
      return S_OK;
    case VT_UNKNOWN:
      for (IUnknown* p : a.Data<IUnknown*>()) {
        const HRESULT hr = EncodeObject(w, p, IUnknown::iid, marshaler);
        if (Failed(hr)) return hr;
      }
      return S_OK;
    case VT_DISPATCH:
      for (IDispatch* p : a.Data<IDispatch*>()) {
        const HRESULT hr = EncodeObject(w, p, IDispatch::iid, marshaler);
        if (Failed(hr)) return hr;
      }
      return S_OK;
    default:
      return DISP_E_BADVARTYPE;
  }
}

// Replaces *out only after the value has been read completely; on false it keeps what it held
// before.
bool DecodeVariant(Reader& r, Variant* out, Marshaler* marshaler, int depth) {
  std::uint16_t t;
  if (!r.U16(&t)) return false;
  if (t & VT_ARRAY) {
    const VarType element = t & ~VT_ARRAY;
    // Taking off VT_ARRAY must leave a plain element type, so a tag with a further flag such as
    // VT_BYREF fails here.
    if (!IsArrayElement(element) || depth >= kMaxNesting) return r.Fail();
    SafeArrayPtr array;
    if (!DecodeArray(r, &array, marshaler, depth + 1)) return false;
    if (array->ElementType() != element) return r.Fail();
    *out = Variant::FromArray(std::move(array));
    return true;
  }
  // Refuses unknown tags, a lone VT_VARIANT and references before any payload is read.
  if (!IsPlainTag(t)) return r.Fail();
  switch (t) {
    case VT_EMPTY: *out = Variant(); return true;
    case VT_NULL: *out = Variant::Null(); return true;
    case VT_I1: { std::uint8_t x; if (!r.U8(&x)) return false; *out = Variant::FromI1(static_cast<std::int8_t>(x)); return true; }
    case VT_UI1: { std::uint8_t x; if (!r.U8(&x)) return false; *out = Variant::FromUI1(x); return true; }
    case VT_I2: { std::int16_t x; if (!r.I16(&x)) return false; *out = Variant::FromI2(x); return true; }
    case VT_UI2: { std::uint16_t x; if (!r.U16(&x)) return false; *out = Variant::FromUI2(x); return true; }
    case VT_BOOL: { std::int16_t x; if (!r.I16(&x)) return false; *out = Variant::FromVariantBool(x); return true; }
    case VT_I4: { std::int32_t x; if (!r.I32(&x)) return false; *out = Variant::FromI4(x); return true; }
    case VT_UI4: { std::uint32_t x; if (!r.U32(&x)) return false; *out = Variant::FromUI4(x); return true; }
    case VT_INT: { std::int32_t x; if (!r.I32(&x)) return false; *out = Variant::FromInt(x); return true; }
    case VT_UINT: { std::uint32_t x; if (!r.U32(&x)) return false; *out = Variant::FromUInt(x); return true; }
    case VT_ERROR: { std::int32_t x; if (!r.I32(&x)) return false; *out = Variant::FromError(x); return true; }
    case VT_R4: { float x; if (!r.F32(&x)) return false; *out = Variant::FromR4(x); return true; }
    case VT_R8: { double x; if (!r.F64(&x)) return false; *out = Variant::FromR8(x); return true; }
    case VT_DATE: { double x; if (!r.F64(&x)) return false; *out = Variant::FromDate(x); return true; }
    case VT_CY: { std::int64_t x; if (!r.I64(&x)) return false; *out = Variant::FromCurrency(Currency{x}); return true; }
    case VT_I8: { std::int64_t x; if (!r.I64(&x)) return false; *out = Variant::FromI8(x); return true; }
    case VT_UI8: { std::uint64_t x; if (!r.U64(&x)) return false; *out = Variant::FromUI8(x); return true; }
    case VT_DECIMAL: {
      Decimal d;
      std::uint8_t sign;
      if (!r.U8(&d.scale) || !r.U8(&sign) || !r.U32(&d.hi) || !r.U64(&d.lo)) return false;
      // A decimal has at most 28 digits after the point. Any sign byte besides 0 and 0x80 is
      // malformed.
      if (d.scale > 28 || (sign != 0 && sign != 0x80)) return r.Fail();
      d.negative = sign != 0;
      *out = Variant::FromDecimal(d);
      return true;
    }
    case VT_BSTR: {
      BString s;
      if (!r.String(&s)) return false;
      *out = Variant::FromString(std::move(s));
      return true;
    }
    case VT_UNKNOWN: {
      void* p = nullptr;
      if (!DecodeObject(r, IUnknown::iid, &p, marshaler)) return false;
      *out = Variant::FromUnknown(static_cast<IUnknown*>(p));
      // The reference that came from Import is given up here, so the Variant must hold one of its
      // own by now. The release has to follow the construction, or the object could be gone before
      // the Variant takes hold of it.
      if (p) static_cast<IUnknown*>(p)->Release();
      return true;
    }
    case VT_DISPATCH: {
      void* p = nullptr;
      if (!DecodeObject(r, IDispatch::iid, &p, marshaler)) return false;
      *out = Variant::FromDispatch(static_cast<IDispatch*>(p));
      if (p) static_cast<IDispatch*>(p)->Release();
      return true;
    }
    default:
      return r.Fail();
  }
}

// Reads what EncodeArray writes and sets *out only when every element was read. The counts come
// from the peer, so they are checked against the bytes left and charged to the reader before the
// array is created.
bool DecodeArray(Reader& r, SafeArrayPtr* out, Marshaler* marshaler, int depth) {
  std::uint16_t e, dims;
  if (!r.U16(&e) || !r.U16(&dims)) return false;
  if (!IsArrayElement(e) || dims < 1 || dims > SafeArray::kMaxDimensions) return r.Fail();
  Bound bounds[SafeArray::kMaxDimensions];
  std::uint64_t count = 1;
  for (std::uint16_t d = 0; d < dims; ++d) {
    if (!r.I32(&bounds[d].lower) || !r.U32(&bounds[d].count)) return false;
    // The test after every dimension also keeps the product from wrapping: a count that passed is
    // no more than the bytes left, and those fit in 32 bits for a framed body. For VT_I4 with 1000
    // bytes left the limit is 250, so 20 by 20 elements are refused.
    count *= bounds[d].count;
    // Every element takes bytes: more elements than the bytes left allow is malformed.
    if (count > r.Remaining() / MinElementBytes(e)) return r.Fail();
  }
  // An estimate of the memory per element, with 8 covering the widest scalar and a pointer. Small
  // types are charged above their size: 100 elements of VT_UI1 count as 800 bytes.
  const std::size_t inMemory = e == VT_VARIANT ? sizeof(Variant) : e == VT_BSTR ? sizeof(BString) : 8;
  if (!r.Charge(static_cast<std::size_t>(count) * inMemory)) return false;
  SafeArrayPtr a = SafeArray::Create(e, std::span<const Bound>(bounds, dims));
  if (!a) return r.Fail();
  bool ok = true;
  switch (e) {
    case VT_I1: ok = DecodeScalars(r, a->Data<std::int8_t>()); break;
    case VT_UI1: ok = DecodeScalars(r, a->Data<std::uint8_t>()); break;
    case VT_I2: case VT_BOOL: ok = DecodeScalars(r, a->Data<std::int16_t>()); break;
    case VT_UI2: ok = DecodeScalars(r, a->Data<std::uint16_t>()); break;
    case VT_I4: case VT_INT: case VT_ERROR: ok = DecodeScalars(r, a->Data<std::int32_t>()); break;
    case VT_UI4: case VT_UINT: ok = DecodeScalars(r, a->Data<std::uint32_t>()); break;
    case VT_I8: ok = DecodeScalars(r, a->Data<std::int64_t>()); break;
    case VT_UI8: ok = DecodeScalars(r, a->Data<std::uint64_t>()); break;
    case VT_R4: ok = DecodeScalars(r, a->Data<float>()); break;
    case VT_R8: case VT_DATE: ok = DecodeScalars(r, a->Data<double>()); break;
    case VT_CY:
      // Once ok is false the && skips the reads for the remaining elements.
      for (Currency& c : a->Data<Currency>()) ok = ok && r.I64(&c.value);
      break;
    case VT_BSTR:
      for (BString& s : a->Data<BString>()) ok = ok && r.String(&s);
      break;
    case VT_VARIANT:
      for (Variant& v : a->Data<Variant>()) ok = ok && DecodeVariant(r, &v, marshaler, depth);
      break;
    case VT_UNKNOWN:
      // The loop runs on after a failure so that each remaining slot is set to null. No Release
      // follows as in DecodeVariant, since the reference moves into the array.
      for (IUnknown*& p : a->Data<IUnknown*>()) {
        void* raw = nullptr;
        ok = ok && DecodeObject(r, IUnknown::iid, &raw, marshaler);
        p = static_cast<IUnknown*>(raw);  // the array owns the reference
      }
      break;
    case VT_DISPATCH:
      for (IDispatch*& p : a->Data<IDispatch*>()) {
        void* raw = nullptr;
        ok = ok && DecodeObject(r, IDispatch::iid, &raw, marshaler);
        p = static_cast<IDispatch*>(raw);
      }
      break;
    default:
      return r.Fail();
  }
  if (!ok) return false;
  *out = std::move(a);
  return true;
}

// Parameters go out without a tag, except for ParamType::Variant, because both sides know the type
// from ParamInfo. The value must therefore match exactly: a VT_I2 sent for a Long would put 2
// bytes where the reader takes 4, and shift all that follows.
HRESULT EncodeParam(Writer& w, const ParamInfo& p, const Variant& v, Marshaler* marshaler) {
  // A value of another tag than the declared one is a fault of the caller's side, not sent.
  const auto is = [&](VarType t) { return v.Type() == t; };
  switch (p.type) {
    case ParamType::Short: if (!is(VT_I2)) return E_INVALIDARG; w.I16(v.I2()); return S_OK;
    case ParamType::Long: if (!is(VT_I4)) return E_INVALIDARG; w.I32(v.I4()); return S_OK;
    case ParamType::Hyper: if (!is(VT_I8)) return E_INVALIDARG; w.I64(v.I8()); return S_OK;
    case ParamType::Float: if (!is(VT_R4)) return E_INVALIDARG; w.F32(v.R4()); return S_OK;
    case ParamType::Double: if (!is(VT_R8)) return E_INVALIDARG; w.F64(v.R8()); return S_OK;
    case ParamType::Bool: if (!is(VT_BOOL)) return E_INVALIDARG; w.I16(v.Bool()); return S_OK;
    case ParamType::String: {
      // An unset string argument travels as a null string, so the other side receives a VT_BSTR
      // and not VT_EMPTY.
      if (is(VT_EMPTY)) {
        w.String(BString());
        return S_OK;
      }
      if (!is(VT_BSTR)) return E_INVALIDARG;
      w.String(v.String());
      return S_OK;
    }
    case ParamType::Variant: return EncodeVariant(w, v, marshaler);
    case ParamType::Array: {
      if (!v.IsArray() || !v.Array()) {
        w.U8(0);
        return S_OK;
      }
      if (v.Array()->ElementType() != p.arrayElement) return DISP_E_TYPEMISMATCH;
      // A byte of 1 announces that an array follows; 0 stands for none and comes back as an empty
      // Variant.
      w.U8(1);
      // Depth starts at 1, as if a variant at depth 0 held this array, and DecodeParam does the
      // same.
      return EncodeArray(w, *v.Array(), marshaler, 1);
    }
    case ParamType::Object: {
      IUnknown* object = nullptr;
      if (is(VT_UNKNOWN)) object = v.Unknown();
      else if (is(VT_DISPATCH)) object = v.Dispatch();
      else if (!is(VT_EMPTY)) return E_INVALIDARG;
      return EncodeObject(w, object, p.objectIid, marshaler);
    }
  }
  return E_INVALIDARG;
}

// Reads by the declared type, so it must be given the same ParamInfo that the sender used. The
// resulting Variant carries the tag EncodeParam demands for the scalar types.
bool DecodeParam(Reader& r, const ParamInfo& p, Variant* out, Marshaler* marshaler) {
  switch (p.type) {
    case ParamType::Short: { std::int16_t x; if (!r.I16(&x)) return false; *out = Variant::FromI2(x); return true; }
    case ParamType::Long: { std::int32_t x; if (!r.I32(&x)) return false; *out = Variant::FromI4(x); return true; }
    case ParamType::Hyper: { std::int64_t x; if (!r.I64(&x)) return false; *out = Variant::FromI8(x); return true; }
    case ParamType::Float: { float x; if (!r.F32(&x)) return false; *out = Variant::FromR4(x); return true; }
    case ParamType::Double: { double x; if (!r.F64(&x)) return false; *out = Variant::FromR8(x); return true; }
    case ParamType::Bool: { std::int16_t x; if (!r.I16(&x)) return false; *out = Variant::FromVariantBool(x); return true; }
    case ParamType::String: {
      BString s;
      if (!r.String(&s)) return false;
      *out = Variant::FromString(std::move(s));
      return true;
    }
    case ParamType::Variant: return DecodeVariant(r, out, marshaler);
    case ParamType::Array: {
      std::uint8_t present;
      if (!r.U8(&present)) return false;
      if (present > 1) return r.Fail();
      if (!present) {
        *out = Variant();
        return true;
      }
      SafeArrayPtr a;
      if (!DecodeArray(r, &a, marshaler, 1)) return false;
      // The array itself was well formed and has been read to its end, so the mismatch is noted as
      // semantic and the following parameters can still be decoded.
      if (a->ElementType() != p.arrayElement) r.NoteSemantic(DISP_E_TYPEMISMATCH);
      *out = Variant::FromArray(std::move(a));
      return true;
    }
    // The result is tagged VT_UNKNOWN even when the sender's value was VT_DISPATCH.
    case ParamType::Object: {
      void* raw = nullptr;
      if (!DecodeObject(r, p.objectIid, &raw, marshaler)) return false;
      // The pointer is of the declared interface; IUnknown is its first base.
      auto* object = static_cast<IUnknown*>(raw);
      *out = Variant::FromUnknown(object);
      if (object) object->Release();
      return true;
    }
  }
  return r.Fail();
}

// A fixed 36 bytes: 8 for causality, 8 for the object id, 16 for the interface id and 2 each for
// slot and flags. The arguments follow directly.
void EncodeCallPrefix(Writer& w, const CallPrefix& c) {
  w.U64(c.causality);
  w.U64(c.objectId);
  w.Guid(c.iid);
  w.U16(c.slot);
  w.U16(c.flags);
}

bool DecodeCallPrefix(Reader& r, CallPrefix* c) {
  return r.U64(&c->causality) && r.U64(&c->objectId) && r.Guid(&c->iid) && r.U16(&c->slot) && r.U16(&c->flags);
}

// Searches from the interface itself towards its bases, so the most derived member with the slot
// wins. A reserved range does not end the search, and a base may still supply the member; callers
// should therefore look at member before reserved.
MemberLookup LookupMember(const InterfaceInfo& info, std::uint16_t slot) {
  MemberLookup found;
  std::size_t depth = 0;
  // The cap of 64 levels ends the walk even if the base pointers form a loop.
  for (const InterfaceInfo* level = &info; level && depth++ < 64; level = level->base) {
    for (const MemberInfo& m : level->members)
      if (m.slot == slot) {
        found.level = level;
        found.member = &m;
        return found;
      }
    // Both ends belong to the range: with 5 and 7, the slots 5, 6 and 7 are reserved.
    for (const auto& [first, last] : level->reserved)
      if (slot >= first && slot <= last) found.reserved = true;
  }
  return found;
}

// Expects exactly one complete message and returns false when its bytes do not fit its kind. True
// does not mean that a call can be carried out, because an unknown interface or slot passes too.
bool ValidateMessage(std::span<const std::uint8_t> message, std::uint32_t bodyLimit) {
  if (message.size() < kHeaderSize) return false;
  Header h;
  if (DecodeHeader(message.first(kHeaderSize), bodyLimit, &h) != HeaderStatus::Ok) return false;
  // The body must have exactly the announced length, so neither a cut-off message nor two joined
  // ones pass.
  if (message.size() - kHeaderSize != h.bodyLength) return false;
  Reader r(message.subspan(kHeaderSize));
  // No default is needed, as DecodeHeader has already refused unknown kinds.
  switch (h.kind) {
    case Kind::Hello: {
      std::uint16_t version, oldest;
      std::uint32_t pid;
      kv::com::Guid instance;
      std::string product;
      if (!r.U16(&version) || !r.U16(&oldest) || !r.U32(&pid) || !r.Guid(&instance) || !r.Text(&product)) return false;
      break;
    }
    case Kind::Welcome: {
      std::uint16_t version;
      std::uint32_t pid;
      kv::com::Guid instance;
      std::string product;
      if (!r.U16(&version) || !r.U32(&pid) || !r.Guid(&instance) || !r.Text(&product)) return false;
      break;
    }
    case Kind::Refuse: {
      std::int32_t hr;
      std::string reason;
      if (!r.I32(&hr) || !r.Text(&reason)) return false;
      break;
    }
    case Kind::Activate: {
      kv::com::Guid clsid, iid;
      if (!r.Guid(&clsid) || !r.Guid(&iid)) return false;
      break;
    }
    case Kind::GetActiveObject: {
      kv::com::Guid clsid;
      if (!r.Guid(&clsid)) return false;
      break;
    }
    case Kind::GetRunningObject: {
      std::string name;
      if (!r.Text(&name)) return false;
      break;
    }
    case Kind::Call: {
      CallPrefix c;
      if (!DecodeCallPrefix(r, &c)) return false;
      const InterfaceInfo* info = FindInterface(c.iid);
      if (!info) return true;  // answered E_NOINTERFACE without reading further
      const MemberLookup found = LookupMember(*info, c.slot);
      if (!found.member) return true;  // answered without reading the arguments
      for (const ParamInfo& p : found.member->params) {
        // Parameters not sent with the call take no bytes in it, so decoding one here would
        // misread the next argument.
        if (!SentWithCall(p)) continue;
        Variant v;
        // The null marshaler keeps this a check of form: references are read, but nothing is
        // imported.
        if (!DecodeParam(r, p, &v, nullptr)) return false;
      }
      break;
    }
    case Kind::Reply: {
      std::int32_t hr;
      std::uint8_t hasError;
      if (!r.I32(&hr) || !r.U8(&hasError) || hasError > 1) return false;
      if (hasError) {
        ErrorInfo e;
        if (!r.Error(&e)) return false;
      }
      // Skips the end test below, since result bytes may remain and their types depend on the call
      // being answered.
      return r.Ok();  // the results are read against the call they answer
    }
    case Kind::QueryInterface: {
      std::uint64_t id;
      kv::com::Guid iid;
      if (!r.U64(&id) || !r.Guid(&iid)) return false;
      break;
    }
    case Kind::Release: {
      std::uint32_t n;
      // Each entry is 12 bytes, an 8-byte id and a 4-byte count, so 36 bytes left allow at most 3
      // entries. The loop is thus bounded by the real body size as well as by kMaxListEntries.
      if (!r.U32(&n) || n > kMaxListEntries || n > r.Remaining() / 12) return false;
      for (std::uint32_t i = 0; i < n; ++i) {
        std::uint64_t id;
        std::uint32_t count;
        if (!r.U64(&id) || !r.U32(&count)) return false;
      }
      break;
    }
    case Kind::Disconnected: {
      std::uint32_t n;
      // Entries here are bare 8-byte ids, hence the different divisor.
      if (!r.U32(&n) || n > kMaxListEntries || n > r.Remaining() / 8) return false;
      for (std::uint32_t i = 0; i < n; ++i) {
        std::uint64_t id;
        if (!r.U64(&id)) return false;
      }
      break;
    }
    // Nothing is read, so the end test below requires an empty body.
    case Kind::Ping:
    case Kind::Pong:
      break;
    case Kind::Goodbye: {
      std::int32_t reason;
      if (!r.I32(&reason)) return false;
      break;
    }
  }
  // Bytes left over after the last field make the message malformed.
  return r.AtEnd();
}

}  // namespace kv::com::wire
