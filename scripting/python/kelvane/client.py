"""A client of Kelvane's automation server: connects to (or starts) the process serving a
class such as "Kelvane.Application" and calls its objects by member name.

The server is found as the program's own clients find it: the class's CLSID and local server
come from the class registry (the settings store), the serving process from the class entry in
the per-user runtime folder. Calls go through IDispatch's late-bound members on the wire.
"""

import fcntl
import os
import random
import re
import socket
import stat
import struct
import time
import uuid
import weakref

from . import wire

_UNAVAILABLE = "The RPC server is unavailable."
_DISCONNECTED = "The object invoked has disconnected from its clients."


class KelvaneError(Exception):
    """A failed call: the server's result code (unsigned, e.g. 0x80040FB1) and its error text."""

    def __init__(self, hresult, description="", source=""):
        self.hresult = hresult & 0xFFFFFFFF
        self.description = description
        self.source = source
        text = "0x%08X" % self.hresult
        if description:
            text += ": " + description
        if source:
            text += " (" + source + ")"
        super().__init__(text)


# The runtime folder and the class registry.

def runtime_folder():
    base = os.environ.get("XDG_RUNTIME_DIR")
    if base:
        return os.path.join(base, "kelvane")
    return "/tmp/kelvane-%d" % os.getuid()


def _checked_folder():
    folder = runtime_folder()
    try:
        st = os.lstat(folder)
    except FileNotFoundError:
        raise KelvaneError(wire.REGDB_E_CLASSNOTREG, "No server runs: the runtime folder %s does not exist." % folder)
    if not stat.S_ISDIR(st.st_mode) or st.st_uid != os.geteuid() or st.st_mode & 0o077:
        raise KelvaneError(wire.E_ACCESSDENIED, "The runtime folder %s is not safe to use." % folder)
    return folder


def _hive_paths():
    config = os.environ.get("XDG_CONFIG_HOME") or os.path.join(os.path.expanduser("~"), ".config")
    dirs = os.environ.get("XDG_CONFIG_DIRS") or "/etc/xdg"
    return [(os.path.join(config, "kelvane", "user.kvreg"), os.geteuid()),
            (os.path.join(dirs.split(":")[0], "kelvane", "machine.kvreg"), 0)]


_QUOTED = re.compile(r'"((?:[^"\\]|\\.)*)"')


def _unquote(text):
    out, i = [], 0
    while i < len(text):
        c = text[i]
        if c != "\\":
            out.append(c)
            i += 1
            continue
        e = text[i + 1] if i + 1 < len(text) else ""
        if e == "x":
            out.append(chr(int(text[i + 2:i + 4], 16)))
            i += 4
            continue
        out.append({"n": "\n", "t": "\t"}.get(e, e))
        i += 2
    return "".join(out)


def _read_hive(path, owner):
    """{lower key path: {lower value name: text}} of a "KVREG 1" file; only trusted files."""
    try:
        st = os.stat(path)
        if st.st_uid != owner or st.st_mode & 0o022:
            return {}
        with open(path, encoding="utf-8", errors="replace") as f:
            lines = f.read().splitlines()
    except OSError:
        return {}
    if not lines or lines[0].strip() != "KVREG 1":
        return {}
    keys, current = {}, None
    for line in lines[1:]:
        if line.startswith("[") and line.endswith("]"):
            current = keys.setdefault(line[1:-1].lower(), {})
        elif current is not None and "=" in line:
            name, _, value = line.partition("=")
            name = "" if name == "@" else _unquote(name.strip()[1:-1])
            m = _QUOTED.fullmatch(value.strip())
            if m:
                current[name.lower()] = _unquote(m.group(1))
    return keys


def _registry_value(hives, key, name):
    for hive in hives:
        values = hive.get(key.lower())
        if values is not None and name.lower() in values:
            return values[name.lower()]
    return None


def find_class(prog_id):
    """(CLSID text, [server path and arguments] or None) of a ProgID or "{CLSID}"."""
    hives = [_read_hive(p, owner) for p, owner in _hive_paths()]
    if prog_id.startswith("{"):
        clsid = prog_id
    else:
        clsid = None
        current = _registry_value(hives, "Classes\\" + prog_id, "CurVer")
        if current:
            clsid = _registry_value(hives, "Classes\\" + current, "CLSID")
        clsid = clsid or _registry_value(hives, "Classes\\" + prog_id, "CLSID")
        if not clsid:
            raise KelvaneError(wire.CO_E_CLASSSTRING, "The class %s is not registered." % prog_id)
    clsid = wire.guid_text(wire.guid_bytes(clsid))
    server = None
    path = _registry_value(hives, "Classes\\CLSID\\%s\\LocalServer" % clsid, "Path")
    if path and os.path.isabs(path):
        arguments = _registry_value(hives, "Classes\\CLSID\\%s\\LocalServer" % clsid, "Arguments") or ""
        server = [path] + [a for a in arguments.split("\n") if a]
    return clsid, server


def _start_time(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
    except (OSError, IndexError):
        return None
    if fields[0] == "Z":
        return None
    return int(fields[19])  # field 22 of the whole line


def _read_entry(folder, name):
    try:
        fd = os.open(os.path.join(folder, name), os.O_RDONLY | os.O_NOFOLLOW)
        try:
            text = os.read(fd, 1024).decode("utf-8", "replace")
        finally:
            os.close(fd)
    except OSError:
        return None
    entry = dict(line.split("=", 1) for line in text.splitlines() if "=" in line)
    if "socket" not in entry or "pid" not in entry or "/" in entry["socket"]:
        return None
    return entry


def _live_socket(folder, clsid):
    entry = _read_entry(folder, "class-" + clsid)
    if not entry:
        return None
    try:
        pid = int(entry["pid"])
        start = int(entry.get("start", "-1"))
    except ValueError:
        return None
    if _start_time(pid) != start:
        return None
    return os.path.join(folder, entry["socket"])


# The connection.

class Connection:
    """One socket to a server process; every call waits for its reply."""

    def __init__(self, path, product="python"):
        self.path = path
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.settimeout(30)
        try:
            self.sock.connect(path)
        except OSError:
            self.sock.close()
            raise KelvaneError(wire.RPC_S_SERVER_UNAVAILABLE, _UNAVAILABLE)
        creds = self.sock.getsockopt(socket.SOL_SOCKET, socket.SO_PEERCRED, struct.calcsize("3i"))
        self.server_pid, uid, _ = struct.unpack("3i", creds)
        if uid != os.geteuid():
            self.sock.close()
            raise KelvaneError(wire.E_ACCESSDENIED, "The server at %s belongs to another user." % path)
        self.dead = False
        self.busy = True  # until the greeting is done
        self.next_call = 1
        self.input = bytearray()
        self.proxies = weakref.WeakValueDictionary()
        self.disconnected = set()
        self.pending_releases = []
        self.names = {}
        hello = wire.Writer()
        hello.u16(wire.PROTOCOL_VERSION)
        hello.u16(wire.PROTOCOL_VERSION)
        hello.u32(os.getpid())
        hello.guid(uuid.uuid4().bytes_le)
        hello.text(product)
        self._send(wire.KIND_HELLO, 0, hello.data)
        kind, _, body = self._read_message()
        r = wire.Reader(body)
        if kind == wire.KIND_REFUSE:
            hr = r.i32()
            reason = r.text()
            self.close()
            raise KelvaneError(hr, "The server refused the connection: " + reason)
        if kind != wire.KIND_WELCOME or r.u16() != wire.PROTOCOL_VERSION:
            self.close()
            raise KelvaneError(wire.RPC_S_SERVER_UNAVAILABLE, _UNAVAILABLE)
        r.u32()
        r.guid()
        self.server_product = r.text()
        self.sock.settimeout(None)  # a call waits as long as the server works on it
        self.busy = False

    def close(self):
        if not self.dead:
            self.dead = True
            try:
                self._flush_releases()
                goodbye = wire.Writer()
                goodbye.i32(0)
                self._send(wire.KIND_GOODBYE, 0, goodbye.data)
            except (OSError, KelvaneError):
                pass
        self.sock.close()

    def __del__(self):
        try:
            self.sock.close()
        except Exception:
            pass

    def _gone(self):
        self.dead = True
        try:
            self.sock.close()
        except OSError:
            pass
        return KelvaneError(wire.RPC_S_SERVER_UNAVAILABLE, _UNAVAILABLE)

    def _send(self, kind, call_id, body):
        try:
            self.sock.sendall(wire.header(kind, len(body), call_id) + bytes(body))
        except OSError:
            raise self._gone()

    def _read_message(self):
        while True:
            if len(self.input) >= wire.HEADER_SIZE:
                try:
                    kind, length, call_id = wire.parse_header(bytes(self.input[:wire.HEADER_SIZE]))
                except wire.WireError:
                    raise self._gone()
                if len(self.input) >= wire.HEADER_SIZE + length:
                    body = bytes(self.input[wire.HEADER_SIZE:wire.HEADER_SIZE + length])
                    del self.input[:wire.HEADER_SIZE + length]
                    return kind, call_id, body
            try:
                chunk = self.sock.recv(65536)
            except (OSError, socket.timeout):
                chunk = b""
            if not chunk:
                raise self._gone()
            self.input += chunk

    def release(self, object_id, count):
        """Releases go at once between calls; during a call (a proxy collected while its
        reply is read) they wait for the next message."""
        if self.dead:
            return
        self.pending_releases.append((object_id, count))
        if not self.busy:
            try:
                self._flush_releases()
            except KelvaneError:
                pass

    def _flush_releases(self):
        if not self.pending_releases:
            return
        w = wire.Writer()
        w.u32(len(self.pending_releases))
        for object_id, count in self.pending_releases:
            w.u64(object_id)
            w.u32(count)
        self.pending_releases = []
        self._send(wire.KIND_RELEASE, 0, w.data)

    def request(self, kind, body):
        """Sends a request and returns the reader of its reply, past a successful head; raises
        KelvaneError with the server's code and error text for a failed one."""
        if self.dead:
            raise KelvaneError(wire.RPC_S_SERVER_UNAVAILABLE, _UNAVAILABLE)
        self.busy = True
        try:
            self._flush_releases()
            call_id = self.next_call
            self.next_call += 1
            self._send(kind, call_id, body)
            while True:
                k, cid, reply = self._read_message()
                if k == wire.KIND_REPLY and cid == call_id:
                    break
                self._other_message(k, cid, reply)
        finally:
            self.busy = False
        r = wire.Reader(reply)
        try:
            hr = r.i32()
            error = r.error() if r.u8() else None
        except wire.WireError:
            raise self._gone()
        if hr < 0:
            if error:
                raise KelvaneError(hr, error[2], error[1])
            raise KelvaneError(hr, _DISCONNECTED if (hr & 0xFFFFFFFF) == wire.RPC_E_DISCONNECTED else "")
        return r

    def _other_message(self, kind, call_id, body):
        r = wire.Reader(body)
        if kind == wire.KIND_PING:
            self._send(wire.KIND_PONG, call_id, b"")
        elif kind == wire.KIND_DISCONNECTED:
            for _ in range(r.u32()):
                self.disconnected.add(r.u64())
        elif kind == wire.KIND_GOODBYE:
            raise self._gone()
        elif kind in (wire.KIND_CALL, wire.KIND_QUERY_INTERFACE, wire.KIND_ACTIVATE):
            # This client serves no objects of its own.
            w = wire.Writer()
            w.i32(wire.E_NOINTERFACE - (1 << 32))
            w.u8(0)
            self._send(wire.KIND_REPLY, call_id, w.data)
        # Pongs, releases of objects we never exported and stray replies need nothing.

    # Objects.

    def import_ref(self, ref, tag=wire.VT_DISPATCH):
        if ref.origin == wire.ORIGIN_NULL:
            return None
        if ref.origin != wire.ORIGIN_SENDER:
            raise self._gone()
        proxy = self.proxies.get(ref.id)
        if proxy is None:
            proxy = Dispatch(self, ref.id, ref.iid)
            self.proxies[ref.id] = proxy
        proxy._held += 1
        return proxy

    def export_ref(self, value):
        if isinstance(value, Dispatch) and value._conn is self:
            value._check()
            return wire.ObjectRef(wire.ORIGIN_RECEIVER, value._id, wire.IID_IDISPATCH)
        return None

    def call(self, object_id, slot, write_args):
        w = wire.Writer()
        w.u64(random.getrandbits(63) | 1)  # a fresh causality per top-level call
        w.u64(object_id)
        w.guid(wire.IID_IDISPATCH)
        w.u16(slot)
        w.u16(0)
        write_args(w)
        return self.request(wire.KIND_CALL, w.data)


class _Member:
    """A method, or a property that takes arguments: call it; a property with arguments also
    reads with [args] and writes with [args] = value."""

    def __init__(self, owner, name, dispid, kinds):
        self._owner, self._name, self._dispid, self._kinds = owner, name, dispid, kinds

    def __call__(self, *args):
        if self._kinds & wire.HAS_METHOD or not self._kinds:
            flags = wire.DISPATCH_METHOD | (0 if self._kinds else wire.DISPATCH_PROPERTYGET)
        else:
            flags = wire.DISPATCH_PROPERTYGET
        return self._owner._invoke_id(self._dispid, flags, args)

    def __getitem__(self, index):
        args = index if isinstance(index, tuple) else (index,)
        return self._owner._invoke_id(self._dispid, wire.DISPATCH_PROPERTYGET, args)

    def __setitem__(self, index, value):
        args = index if isinstance(index, tuple) else (index,)
        self._owner._invoke_id(self._dispid, _put_flags(self._kinds, value), args + (value,))

    def __repr__(self):
        return "<member %s of %r>" % (self._name, self._owner)


def _put_flags(kinds, value):
    if isinstance(value, Dispatch) and kinds & wire.HAS_PUT_REF:
        return wire.DISPATCH_PROPERTYPUTREF
    return wire.DISPATCH_PROPERTYPUT


class Dispatch:
    """An object of the server. Properties read and write as attributes (app.Name,
    problem.ZLength = 2.5); methods are called (problems.Open(path)); a property that takes
    arguments is called or indexed (block.PermittivityX(False), block.PermittivityX[False] = 4).
    The server's reference goes when the proxy does, or at once with _release()."""

    def __init__(self, conn, object_id, iid):
        object.__setattr__(self, "_conn", conn)
        object.__setattr__(self, "_id", object_id)
        object.__setattr__(self, "_iid", iid)
        object.__setattr__(self, "_held", 0)
        object.__setattr__(self, "_released", False)

    def _check(self):
        if self._released:
            raise KelvaneError(wire.RPC_E_DISCONNECTED, "The object was released by this client.")
        if self._conn.dead:
            raise KelvaneError(wire.RPC_S_SERVER_UNAVAILABLE, _UNAVAILABLE)
        if self._id in self._conn.disconnected:
            raise KelvaneError(wire.RPC_E_DISCONNECTED, _DISCONNECTED)

    def _lookup(self, name):
        key = (self._iid, name.lower())
        found = self._conn.names.get(key)
        if found is None:
            self._check()

            def args(w):
                w.string(name)
            r = self._conn.call(self._id, wire.SLOT_GET_IDS_OF_NAMES, args)
            kinds = r.i32()
            found = (r.i32(), kinds)
            self._conn.names[key] = found
        return found

    def _invoke_id(self, dispid, flags, args):
        self._check()
        conn = self._conn

        def write(w):
            w.i32(dispid)
            w.i16(flags)
            w.u8(1)
            wire.encode_array(w, list(args), conn.export_ref, 1)
        r = conn.call(self._id, wire.SLOT_INVOKE, write)
        return wire.decode_variant(r, conn.import_ref)

    def _invoke(self, name, flags, *args):
        """A call by name with explicit invoke flags (wire.DISPATCH_*)."""
        return self._invoke_id(self._lookup(name)[0], flags, args)

    def _get(self, name, *args):
        return self._invoke(name, wire.DISPATCH_PROPERTYGET, *args)

    def _put(self, name, *args):
        """_put(name, [arguments...], value)."""
        dispid, kinds = self._lookup(name)
        return self._invoke_id(dispid, _put_flags(kinds, args[-1] if args else None), args)

    def _release(self):
        """Lets go of the server's object now; later calls on this proxy fail."""
        if not self._released:
            object.__setattr__(self, "_released", True)
            if self._conn.proxies.get(self._id) is self:
                del self._conn.proxies[self._id]
            if self._held:
                self._conn.release(self._id, self._held)
            object.__setattr__(self, "_held", 0)

    def __getattr__(self, name):
        if name.startswith("_"):
            raise AttributeError(name)
        dispid, kinds = self._lookup(name)
        if kinds & wire.HAS_GET and not kinds & wire.GET_TAKES_ARGUMENTS:
            return self._invoke_id(dispid, wire.DISPATCH_PROPERTYGET, ())
        return _Member(self, name, dispid, kinds)

    def __setattr__(self, name, value):
        if name.startswith("_"):
            object.__setattr__(self, name, value)
            return
        dispid, kinds = self._lookup(name)
        self._invoke_id(dispid, _put_flags(kinds, value), (value,))

    def __call__(self, *args):
        return self._invoke_id(wire.DISPID_VALUE, wire.DISPATCH_METHOD | wire.DISPATCH_PROPERTYGET, args)

    def __eq__(self, other):
        return isinstance(other, Dispatch) and other._conn is self._conn and other._id == self._id

    def __hash__(self):
        return hash((id(self._conn), self._id))

    def __repr__(self):
        return "<Kelvane object %d (%s)>" % (self._id, wire.guid_text(self._iid))

    def __del__(self):
        try:
            if not self._released and self._held and not self._conn.dead:
                self._conn.release(self._id, self._held)
        except Exception:
            pass


def _spawn_detached(command, log_path):
    """Starts the server in its own session, not as a child of this process (double fork), so
    it outlives the script and is never left to it to reap. Returns its pid."""
    read_end, write_end = os.pipe()
    child = os.fork()
    if child == 0:
        try:
            os.close(read_end)
            os.setsid()
            grandchild = os.fork()
            if grandchild == 0:
                null = os.open(os.devnull, os.O_RDONLY)
                log = os.open(log_path, os.O_WRONLY | os.O_CREAT | os.O_APPEND | os.O_NOFOLLOW, 0o600)
                os.dup2(null, 0)
                os.dup2(log, 1)
                os.dup2(log, 2)
                os.closerange(3, 1 << 16)
                os.execv(command[0], command)
            os.write(write_end, struct.pack("<i", grandchild))
        finally:
            os._exit(127)
    os.close(write_end)
    data = os.read(read_end, 4)
    os.close(read_end)
    os.waitpid(child, 0)
    return struct.unpack("<i", data)[0] if len(data) == 4 else 0


def _start_server(command, folder, clsid, timeout):
    state = os.environ.get("XDG_STATE_HOME")
    base = state if state and state.startswith("/") else os.path.join(os.path.expanduser("~"), ".local", "state")
    log_path = os.path.join(base, "kelvane", os.path.basename(command[0]) + ".log")
    os.makedirs(os.path.dirname(log_path), exist_ok=True)
    pid = _spawn_detached(command, log_path)
    if pid <= 0:
        raise KelvaneError(wire.CO_E_SERVER_EXEC_FAILURE, "The server %s could not be started." % command[0])
    deadline = time.monotonic() + timeout
    while True:
        path = _live_socket(folder, clsid)
        if path:
            try:
                return _connection(path)
            except KelvaneError:
                pass
        if _start_time(pid) is None:
            raise KelvaneError(wire.CO_E_SERVER_EXEC_FAILURE,
                               "The server %s (pid %d) ended before it registered." % (command[0], pid))
        if time.monotonic() >= deadline:
            raise KelvaneError(wire.CO_E_SERVER_EXEC_FAILURE,
                               "The server %s (pid %d) did not register in time." % (command[0], pid))
        time.sleep(0.05)


# One connection per server socket, shared by every connect() of this process, so two
# connects reach the same proxies.
_connections = {}


def _connection(path):
    conn = _connections.get(path)
    if conn is None or conn.dead:
        conn = Connection(path)
        _connections[path] = conn
    return conn


def connect(prog_id="Kelvane.Application", start=True, timeout=60.0):
    """The object a class's server hands out ("Kelvane.Application": the application). A
    running server of the user is reached; with start, the registered server is started when
    none runs (as the program's own clients start it, with its registered arguments)."""
    clsid, server = find_class(prog_id)
    if start and server and not os.path.lexists(runtime_folder()):
        os.makedirs(runtime_folder(), mode=0o700, exist_ok=True)
    folder = _checked_folder()
    conn = None
    path = _live_socket(folder, clsid)
    if path:
        try:
            conn = _connection(path)
        except KelvaneError as e:
            if e.hresult == wire.E_ACCESSDENIED:
                raise
    if conn is None:
        if not start or not server:
            raise KelvaneError(wire.REGDB_E_CLASSNOTREG if not server else wire.CO_E_SERVER_EXEC_FAILURE,
                               "No server of %s runs." % prog_id)
        lock_path = os.path.join(folder, "start-%s.lock" % clsid)
        fd = os.open(lock_path, os.O_RDWR | os.O_CREAT | os.O_NOFOLLOW, 0o600)
        try:
            fcntl.flock(fd, fcntl.LOCK_EX)
            path = _live_socket(folder, clsid)
            conn = _connection(path) if path else _start_server(server, folder, clsid, timeout)
        finally:
            fcntl.flock(fd, fcntl.LOCK_UN)
            os.close(fd)
    w = wire.Writer()
    w.guid(wire.guid_bytes(clsid))
    w.guid(wire.IID_IDISPATCH)
    r = conn.request(wire.KIND_ACTIVATE, w.data)
    ref = r.ref()
    if ref.origin != wire.ORIGIN_SENDER:
        conn.close()
        raise KelvaneError(wire.E_FAIL, "The server handed out no object.")
    return conn.import_ref(ref)


def disconnect(obj):
    """Closes the connection an object came over; its proxies fail from then on."""
    obj._conn.close()
