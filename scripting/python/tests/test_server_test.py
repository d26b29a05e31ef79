"""The Python client against the runtime's test server ("KvTest.RemoteService"): values of
every kind the client sends come back as they went, objects handed back are the server's
originals, and the server's objects die when their proxies go.

Run as: test_server_test.py <kv_com_test_server>
"""

import gc
import os
import shutil
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import kelvane  # noqa: E402
from kelvane import wire  # noqa: E402

SERVER = None
CLSID = "{5A4C2E81-9D3B-4F67-8E15-3B7A9C6D2E40}"


def register(config, server):
    """The class's entries in the user's settings store, as the class registry writes them."""
    folder = os.path.join(config, "kelvane")
    os.makedirs(folder, mode=0o700)
    path = os.path.join(folder, "user.kvreg")
    with open(path, "w") as f:
        f.write('KVREG 1\n[Classes\\KvTest.RemoteService]\n"CLSID"="%s"\n'
                '[Classes\\CLSID\\%s\\LocalServer]\n"Path"="%s"\n"Arguments"="-Automation"\n'
                % (CLSID, CLSID, server.replace("\\", "\\\\").replace('"', '\\"')))
    os.chmod(path, 0o600)


class AgainstTheTestServer(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="kvpt-", dir="/tmp")
        self.saved = dict(os.environ)
        self.service, self.pid = None, None
        self.addCleanup(self.clean_up)  # also when the set-up fails half way
        os.makedirs(os.path.join(self.root, "run"), mode=0o700)
        os.environ["XDG_RUNTIME_DIR"] = os.path.join(self.root, "run")
        os.environ["XDG_CONFIG_HOME"] = os.path.join(self.root, "config")
        os.environ["XDG_CONFIG_DIRS"] = os.path.join(self.root, "etc")
        os.environ["XDG_STATE_HOME"] = os.path.join(self.root, "state")
        register(os.environ["XDG_CONFIG_HOME"], SERVER)
        self.service = kelvane.connect("KvTest.RemoteService")
        self.pid = self.service._conn.server_pid

    def clean_up(self):
        self.service = None
        gc.collect()
        deadline = time.monotonic() + 20
        while self.pid and time.monotonic() < deadline and os.path.exists("/proc/%d" % self.pid):
            time.sleep(0.05)
        if self.pid and os.path.exists("/proc/%d" % self.pid):
            os.kill(self.pid, 9)
        for conn in list(kelvane.client._connections.values()):
            conn.close()
        kelvane.client._connections.clear()
        os.environ.clear()
        os.environ.update(self.saved)
        shutil.rmtree(self.root, ignore_errors=True)

    def test_values_come_back_as_they_went(self):
        cases = [None, True, False, 0, -7, 1 << 40, 2.5, "", "Ωμ 😀", [1, "two", [3.0, True], None], []]
        for value in cases:
            self.assertEqual(self.service.EchoVariant(value), value, repr(value))
        self.assertEqual(self.service.Add(20, "22"), 42, "arguments are coerced to the declared types")

    def test_objects_handed_back_are_the_originals(self):
        value = self.service.MakeValue(2.5)
        self.assertEqual(value.Value, 2.5)
        value.Value = 7.25
        self.assertEqual(value.value, 7.25, "names ignore case")
        self.assertIs(self.service.IsOriginal(value), True)
        self.assertIs(self.service.EchoVariant(value), value, "one proxy per object")

    def test_the_servers_objects_die_when_their_proxies_go(self):
        first = self.service.MakeValue(1)
        second = self.service.MakeValue(2)
        self.assertEqual(self.service.LiveValues, 2)
        del first
        gc.collect()
        self.assertEqual(self.service.LiveValues, 1)
        second._release()
        self.assertEqual(self.service.LiveValues, 0)
        with self.assertRaises(kelvane.KelvaneError) as caught:
            second.Value
        self.assertEqual(caught.exception.hresult, wire.RPC_E_DISCONNECTED)

    def test_the_objects_failure_carries_its_code_and_text(self):
        with self.assertRaises(kelvane.KelvaneError) as caught:
            self.service.Fail(0x80040FB1 - (1 << 32), "Too deep.")
        self.assertEqual(caught.exception.hresult, 0x80040FB1)
        self.assertEqual(caught.exception.description, "Too deep.")
        self.assertEqual(caught.exception.source, "KvTest.RemoteService")
        with self.assertRaises(kelvane.KelvaneError) as caught:
            self.service.Add(1)
        self.assertEqual(caught.exception.hresult, 0x8002000F)  # a parameter is not optional
        self.assertEqual(self.service.Add(1, 2), 3, "the server goes on serving")


if __name__ == "__main__":
    SERVER = os.path.abspath(sys.argv.pop(1))
    unittest.main()
