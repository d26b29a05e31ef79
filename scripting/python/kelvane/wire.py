"""The wire of Kelvane's automation runtime: the one place that knows its layout.

A message is a 20-byte header (magic "KVC1", kind, flags, reserved, body length, call id),
little-endian, followed by the body. Values travel as tagged variants. The constants below
mirror platform/com/remote/wire.h, platform/com/values/variant.h and hresult.h; the test
tests/wire_constants_test.py checks them against those headers.
"""

import struct
import uuid

MAGIC = b"KVC1"
HEADER_SIZE = 20
PROTOCOL_VERSION = 1
MAX_NESTING = 4
MAX_PROTOCOL_TEXT = 4096
DEFAULT_BODY_LIMIT = 64 << 20

# Message kinds.
KIND_HELLO = 1
KIND_WELCOME = 2
KIND_REFUSE = 3
KIND_ACTIVATE = 10
KIND_GET_ACTIVE_OBJECT = 11
KIND_GET_RUNNING_OBJECT = 12
KIND_CALL = 20
KIND_REPLY = 21
KIND_QUERY_INTERFACE = 22
KIND_RELEASE = 30
KIND_DISCONNECTED = 31
KIND_PING = 40
KIND_PONG = 41
KIND_GOODBYE = 50

# Origins of object references.
ORIGIN_NULL = 0
ORIGIN_SENDER = 1
ORIGIN_RECEIVER = 2

# Variant tags.
VT_EMPTY = 0
VT_NULL = 1
VT_I2 = 2
VT_I4 = 3
VT_R4 = 4
VT_R8 = 5
VT_CY = 6
VT_DATE = 7
VT_BSTR = 8
VT_DISPATCH = 9
VT_ERROR = 10
VT_BOOL = 11
VT_VARIANT = 12
VT_UNKNOWN = 13
VT_DECIMAL = 14
VT_I1 = 16
VT_UI1 = 17
VT_UI2 = 18
VT_UI4 = 19
VT_I8 = 20
VT_UI8 = 21
VT_INT = 22
VT_UINT = 23
VT_ARRAY = 0x2000
VT_BYREF = 0x4000
VARIANT_TRUE = -1
VARIANT_FALSE = 0

# Invoke flags and special member ids.
DISPATCH_METHOD = 1
DISPATCH_PROPERTYGET = 2
DISPATCH_PROPERTYPUT = 4
DISPATCH_PROPERTYPUTREF = 8
DISPID_VALUE = 0

# IDispatch's late-bound members as the wire calls them: slots 5 and 6 of IDispatch.
SLOT_GET_IDS_OF_NAMES = 5
SLOT_INVOKE = 6
# What GetIDsOfNames answers besides the id: which kinds of member carry it.
HAS_METHOD = 1
HAS_GET = 2
HAS_PUT = 4
HAS_PUT_REF = 8
GET_TAKES_ARGUMENTS = 16
METHOD_TAKES_ARGUMENTS = 32

# Result codes a client meets (as unsigned 32-bit numbers).
S_OK = 0x00000000
S_FALSE = 0x00000001
E_NOTIMPL = 0x80004001
E_NOINTERFACE = 0x80004002
E_FAIL = 0x80004005
E_ACCESSDENIED = 0x80070005
E_INVALIDARG = 0x80070057
REGDB_E_CLASSNOTREG = 0x80040154
CO_E_CLASSSTRING = 0x800401F3
CO_E_SERVER_EXEC_FAILURE = 0x80080005
DISP_E_MEMBERNOTFOUND = 0x80020003
DISP_E_UNKNOWNNAME = 0x80020006
DISP_E_TYPEMISMATCH = 0x80020005
DISP_E_BADPARAMCOUNT = 0x8002000E
RPC_E_DISCONNECTED = 0x80010108
RPC_S_SERVER_UNAVAILABLE = 0x800706BA


def guid_bytes(text):
    """A GUID ("{...}" or bare) in the wire's order: first three fields little-endian."""
    return uuid.UUID(text.strip("{}")).bytes_le


def guid_text(data):
    return "{" + str(uuid.UUID(bytes_le=bytes(data))).upper() + "}"


IID_IUNKNOWN = guid_bytes("00000000-0000-0000-C000-000000000046")
IID_IDISPATCH = guid_bytes("00020400-0000-0000-C000-000000000046")


class WireError(Exception):
    """Bytes that do not follow the wire's layout."""


def header(kind, body_length, call_id):
    return MAGIC + struct.pack("<BBHIQ", kind, 0, 0, body_length, call_id)


def parse_header(data, body_limit=DEFAULT_BODY_LIMIT):
    """(kind, body length, call id) of a 20-byte header."""
    if len(data) < HEADER_SIZE or data[:4] != MAGIC:
        raise WireError("bad magic")
    kind, flags, reserved, length, call_id = struct.unpack_from("<BBHIQ", data, 4)
    if flags or reserved:
        raise WireError("reserved header fields set")
    if length > body_limit:
        raise WireError("message too long")
    return kind, length, call_id


class ObjectRef:
    __slots__ = ("origin", "id", "iid")

    def __init__(self, origin, object_id, iid):
        self.origin, self.id, self.iid = origin, object_id, bytes(iid)


class Writer:
    def __init__(self):
        self.data = bytearray()

    def u8(self, v): self.data += struct.pack("<B", v)
    def u16(self, v): self.data += struct.pack("<H", v)
    def i16(self, v): self.data += struct.pack("<h", v)
    def u32(self, v): self.data += struct.pack("<I", v)
    def i32(self, v): self.data += struct.pack("<i", v)
    def u64(self, v): self.data += struct.pack("<Q", v)
    def i64(self, v): self.data += struct.pack("<q", v)
    def f64(self, v): self.data += struct.pack("<d", v)
    def guid(self, g): self.data += bytes(g)

    def text(self, s):
        b = s.encode("utf-8")
        self.u32(len(b))
        self.data += b

    def string(self, s):
        """A BString: u32 length in UTF-16 units (0xFFFFFFFF for null) and the units."""
        if s is None:
            self.u32(0xFFFFFFFF)
            return
        b = s.encode("utf-16-le", "surrogatepass")
        self.u32(len(b) // 2)
        self.data += b

    def ref(self, r):
        self.u8(r.origin)
        self.u64(r.id)
        self.guid(r.iid)


class Reader:
    def __init__(self, data):
        self.data = memoryview(bytes(data))
        self.pos = 0

    def take(self, n):
        if n > len(self.data) - self.pos:
            raise WireError("message shorter than its contents")
        out = self.data[self.pos:self.pos + n]
        self.pos += n
        return out

    def _unpack(self, fmt):
        return struct.unpack(fmt, self.take(struct.calcsize(fmt)))[0]

    def u8(self): return self._unpack("<B")
    def u16(self): return self._unpack("<H")
    def i16(self): return self._unpack("<h")
    def u32(self): return self._unpack("<I")
    def i32(self): return self._unpack("<i")
    def u64(self): return self._unpack("<Q")
    def i64(self): return self._unpack("<q")
    def f32(self): return self._unpack("<f")
    def f64(self): return self._unpack("<d")
    def guid(self): return bytes(self.take(16))

    def text(self, limit=MAX_PROTOCOL_TEXT):
        n = self.u32()
        if n > limit:
            raise WireError("protocol text too long")
        return bytes(self.take(n)).decode("utf-8", "replace")

    def string(self):
        n = self.u32()
        if n == 0xFFFFFFFF:
            return None
        return bytes(self.take(2 * n)).decode("utf-16-le", "replace")

    def error(self):
        """Error information: (iid, source, description, help file, help context)."""
        return (self.guid(), self.string() or "", self.string() or "", self.string() or "", self.u32())

    def ref(self):
        return ObjectRef(self.u8(), self.u64(), self.guid())

    def at_end(self):
        return self.pos == len(self.data)


# Variants. Python values map to tags: None -> VT_EMPTY, bool -> VT_BOOL, int -> VT_I4 (VT_I8
# beyond 32 bits), float -> VT_R8, str -> VT_BSTR, an object reference -> VT_DISPATCH, a list
# or tuple -> a one-dimensional array of variants.

_SCALARS = {
    VT_I1: "<b", VT_UI1: "<B", VT_I2: "<h", VT_UI2: "<H", VT_BOOL: "<h", VT_I4: "<i", VT_UI4: "<I",
    VT_INT: "<i", VT_UINT: "<I", VT_ERROR: "<i", VT_R4: "<f", VT_R8: "<d", VT_DATE: "<d",
    VT_CY: "<q", VT_I8: "<q", VT_UI8: "<Q",
}
_ARRAY_ELEMENTS = set(_SCALARS) | {VT_BSTR, VT_VARIANT, VT_UNKNOWN, VT_DISPATCH}


def encode_variant(w, value, export, depth=0):
    """export(value) gives the ObjectRef of an object value, or None when it is not one."""
    if value is None:
        w.u16(VT_EMPTY)
    elif isinstance(value, bool):
        w.u16(VT_BOOL)
        w.i16(VARIANT_TRUE if value else VARIANT_FALSE)
    elif isinstance(value, int):
        if -(1 << 31) <= value < (1 << 31):
            w.u16(VT_I4)
            w.i32(value)
        else:
            w.u16(VT_I8)
            w.i64(value)
    elif isinstance(value, float):
        w.u16(VT_R8)
        w.f64(value)
    elif isinstance(value, str):
        w.u16(VT_BSTR)
        w.string(value)
    elif isinstance(value, (list, tuple)):
        if depth >= MAX_NESTING:
            raise TypeError("arrays nest at most %d deep" % MAX_NESTING)
        w.u16(VT_ARRAY | VT_VARIANT)
        encode_array(w, value, export, depth + 1)
    else:
        ref = export(value)
        if ref is None:
            raise TypeError("a %s cannot be sent to the server" % type(value).__name__)
        w.u16(VT_DISPATCH)
        w.ref(ref)


def encode_array(w, items, export, depth):
    """A one-dimensional array of variants with lower bound 0."""
    w.u16(VT_VARIANT)
    w.u16(1)
    w.i32(0)
    w.u32(len(items))
    for item in items:
        encode_variant(w, item, export, depth)


def decode_variant(r, imp, depth=0):
    """imp(ref, tag) turns an object reference into a Python value."""
    t = r.u16()
    if t & VT_ARRAY:
        if depth >= MAX_NESTING:
            raise WireError("arrays nested too deep")
        return decode_array(r, imp, depth + 1, t & ~VT_ARRAY)
    if t == VT_EMPTY or t == VT_NULL:
        return None
    if t == VT_BOOL:
        return r.i16() != 0
    if t in _SCALARS:
        fmt = _SCALARS[t]
        value = struct.unpack(fmt, r.take(struct.calcsize(fmt)))[0]
        return value / 10000 if t == VT_CY else value
    if t == VT_DECIMAL:
        scale, sign, hi, lo = r.u8(), r.u8(), r.u32(), r.u64()
        value = (hi << 64 | lo) / (10 ** scale)
        return -value if sign else value
    if t == VT_BSTR:
        return r.string()
    if t in (VT_DISPATCH, VT_UNKNOWN):
        return imp(r.ref(), t)
    raise WireError("unknown variant tag %d" % t)


def decode_array(r, imp, depth, expected=None):
    """An array as nested Python lists (first index outermost)."""
    element, dims = r.u16(), r.u16()
    if element not in _ARRAY_ELEMENTS or not 1 <= dims <= 8:
        raise WireError("bad array")
    if expected is not None and element != expected:
        raise WireError("array element type differs from its tag")
    counts = []
    total = 1
    for _ in range(dims):
        r.i32()
        counts.append(r.u32())
        total *= counts[-1]
    if total > len(r.data) - r.pos:
        raise WireError("array longer than the message")
    flat = []
    for _ in range(total):
        if element == VT_VARIANT:
            flat.append(decode_variant(r, imp, depth))
        elif element == VT_BSTR:
            flat.append(r.string())
        elif element in (VT_DISPATCH, VT_UNKNOWN):
            flat.append(imp(r.ref(), element))
        elif element == VT_BOOL:
            flat.append(r.i16() != 0)
        else:
            fmt = _SCALARS[element]
            flat.append(struct.unpack(fmt, r.take(struct.calcsize(fmt)))[0])
    if dims == 1:
        return flat
    # Storage order: the first index varies fastest; the lists are indexed first index first.
    def nest(offset, stride, d):
        if d == dims:
            return flat[offset]
        return [nest(offset + i * stride, stride * counts[d], d + 1) for i in range(counts[d])]
    return nest(0, 1, 0)
