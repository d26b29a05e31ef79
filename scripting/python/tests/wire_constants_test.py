"""The Python client's description of the wire against the C++ headers it mirrors, and the
client's own codec on values the server sends. Run as: wire_constants_test.py <source root>"""

import os
import re
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from kelvane import wire  # noqa: E402

ROOT = None


def read(path):
    with open(os.path.join(ROOT, path), encoding="utf-8") as f:
        return f.read()


def number(text):
    text = re.sub(r"(?<=[0-9a-fA-F])[uU]\b", "", text.strip())
    m = re.fullmatch(r"(\w+)\s*<<\s*(\d+)", text)
    if m:
        return int(m.group(1), 0) << int(m.group(2))
    return int(text, 0)


def constants(text, pattern):
    """name -> value of `inline constexpr <type> NAME = value;` lines whose names match."""
    found = {}
    for m in re.finditer(r"inline constexpr [\w:<>, ]+? (\w+)\s*=\s*(?:detail::Code\()?([^;{}()]+)\)?;", text):
        if re.fullmatch(pattern, m.group(1)):
            found[m.group(1)] = number(m.group(2))
    return found


def enum_values(text, name):
    body = re.search(r"enum (?:class )?%s\b[^{]*\{([^}]*)\}" % name, text).group(1)
    return {k: number(v) for k, v in re.findall(r"(\w+)\s*=\s*([^,\s]+)", body)}


def snake(name):
    return re.sub(r"(?<=[a-z])(?=[A-Z])", "_", name).upper()


class ConstantsMatchTheHeaders(unittest.TestCase):
    def test_framing_and_limits(self):
        h = read("platform/com/remote/wire.h")
        magic = re.search(r"kMagic\{'(.)', '(.)', '(.)', '(.)'\}", h).groups()
        self.assertEqual(wire.MAGIC, "".join(magic).encode())
        c = constants(h, r"k\w+")
        self.assertEqual(wire.HEADER_SIZE, c["kHeaderSize"])
        self.assertEqual(wire.PROTOCOL_VERSION, c["kProtocolVersion"])
        self.assertEqual(wire.MAX_NESTING, c["kMaxNesting"])
        self.assertEqual(wire.MAX_PROTOCOL_TEXT, c["kMaxProtocolText"])
        self.assertEqual(wire.DEFAULT_BODY_LIMIT, c["kDefaultBodyLimit"])

    def test_kinds_and_origins(self):
        h = read("platform/com/remote/wire.h")
        kinds = enum_values(h, "Kind")
        self.assertEqual(len(kinds), 14)
        for name, value in kinds.items():
            self.assertEqual(getattr(wire, "KIND_" + snake(name)), value, name)
        for name, value in enum_values(h, "Origin").items():
            self.assertEqual(getattr(wire, "ORIGIN_" + snake(name[len("kOrigin"):])), value, name)

    def test_variant_tags_flags_and_codes(self):
        tags = constants(read("platform/com/values/variant.h"), r"VT_\w+|VARIANT_TRUE")
        tags.pop("VT_TYPEMASK")
        for name, value in tags.items():
            self.assertEqual(getattr(wire, name), value, name)
        dispatch = constants(read("platform/com/values/dispatch.h"), r"DISPATCH_\w+|DISPID_VALUE")
        self.assertEqual(len(dispatch), 5)
        for name, value in dispatch.items():
            self.assertEqual(getattr(wire, name), value, name)
        codes = constants(read("platform/com/values/hresult.h"), r"[A-Z_]+")
        mirrored = [n for n in dir(wire) if re.fullmatch(r"(S|E|REGDB_E|CO_E|DISP_E|RPC_E|RPC_S)_\w+", n)]
        self.assertGreater(len(mirrored), 10)
        for name in mirrored:
            self.assertEqual(getattr(wire, name), codes[name] & 0xFFFFFFFF, name)

    def test_late_bound_members(self):
        c = read("platform/com/remote/remote_dispatch.cpp")
        self.assertEqual(wire.SLOT_GET_IDS_OF_NAMES, int(re.search(r"names\.slot = (\d+);", c).group(1)))
        self.assertEqual(wire.SLOT_INVOKE, int(re.search(r"invoke\.slot = (\d+);", c).group(1)))
        for name, value in enum_values(c, "MemberKinds").items():
            self.assertEqual(getattr(wire, snake(name[1:])), value, name)


class Codec(unittest.TestCase):
    def round_trip(self, value):
        w = wire.Writer()
        wire.encode_variant(w, value, lambda v: None)
        r = wire.Reader(w.data)
        out = wire.decode_variant(r, None)
        self.assertTrue(r.at_end())
        return out, bytes(w.data)

    def test_values_keep_their_tags(self):
        cases = [(None, wire.VT_EMPTY), (True, wire.VT_BOOL), (False, wire.VT_BOOL), (7, wire.VT_I4),
                 (-(1 << 40), wire.VT_I8), (2.5, wire.VT_R8), ("Ωμ", wire.VT_BSTR),
                 ([1, "a", [2.0]], wire.VT_ARRAY | wire.VT_VARIANT)]
        for value, tag in cases:
            out, data = self.round_trip(value)
            self.assertEqual(out, value)
            self.assertEqual(int.from_bytes(data[:2], "little"), tag, repr(value))

    def test_a_string_is_utf16_with_its_length_in_units(self):
        _, data = self.round_trip("a😀")
        self.assertEqual(data[2:6], (3).to_bytes(4, "little"))
        self.assertEqual(len(data), 2 + 4 + 6)

    def test_a_two_dimensional_array_reads_first_index_first(self):
        w = wire.Writer()
        w.u16(wire.VT_I4)
        w.u16(2)
        for lower, count in [(0, 2), (1, 3)]:
            w.i32(lower)
            w.u32(count)
        for x in range(6):
            w.i32(x)
        self.assertEqual(wire.decode_array(wire.Reader(w.data), None, 1), [[0, 2, 4], [1, 3, 5]])

    def test_truncated_and_malformed_bytes_raise(self):
        _, data = self.round_trip([1, 2, 3])
        for cut in range(len(data)):
            with self.assertRaises(wire.WireError):
                wire.decode_variant(wire.Reader(data[:cut]), None)
        with self.assertRaises(wire.WireError):
            wire.decode_variant(wire.Reader(b"\x63\x00"), None)
        with self.assertRaises(wire.WireError):
            wire.parse_header(b"KVC2" + bytes(16))
        with self.assertRaises(TypeError):
            self.round_trip(object())


if __name__ == "__main__":
    ROOT = sys.argv.pop(1)
    unittest.main()
