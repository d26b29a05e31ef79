"""The Python client against the real server, from another process: registers the program's
classes in a private sandbox, writes the coaxial example, opens it through
"Kelvane.Application", changes the permittivity of one dielectric, solves and reads the
capacitance per metre from the stored energy, against the analytic value; then the failures a
script meets: an unknown member, the server's own error, a released object, a dead server.

Run as: coaxial_test.py --server <KelvaneFennic> --examples <kelvane-examples>
"""

import argparse
import math
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import kelvane  # noqa: E402
from kelvane import wire  # noqa: E402

EPS0 = 8.8541878128e-12
R1, R2, R3 = 1e-3, 3e-3, 5e-3  # inner conductor, the rings of polyethylene and PTFE
EPS_POLYETHYLENE, EPS_PTFE = 2.25, 2.1
BLOCK_LABELS = 3

ARGS = None


def analytic_capacitance(eps1, eps2):
    """Per metre, F/m: two dielectric rings in series."""
    return 2 * math.pi * EPS0 / (math.log(R2 / R1) / eps1 + math.log(R3 / R2) / eps2)


def code(n):
    return 0x80040000 | n


def wait_gone(pid, seconds=30):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            with open("/proc/%d/stat" % pid) as f:
                if f.read().rsplit(")", 1)[1].split()[0] == "Z":
                    return True
        except OSError:
            return True
        time.sleep(0.05)
    return False


class CoaxialFromPython(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix="kvpy-", dir="/tmp")
        self.saved = dict(os.environ)
        self.servers = []
        self.addCleanup(self.clean_up)  # also when the set-up fails half way
        os.makedirs(os.path.join(self.root, "run"), mode=0o700)
        os.makedirs(os.path.join(self.root, "work"))
        for name, sub in [("XDG_RUNTIME_DIR", "run"), ("XDG_CONFIG_HOME", "config"), ("XDG_CONFIG_DIRS", "etc"),
                          ("XDG_STATE_HOME", "state"), ("XDG_DATA_HOME", "data"), ("XDG_DOCUMENTS_DIR", "docs")]:
            os.environ[name] = os.path.join(self.root, sub)
        os.environ["QT_QPA_PLATFORM"] = "offscreen"
        work = os.path.join(self.root, "work")
        subprocess.run([ARGS.examples, work, "coaxial_capacitor"], check=True, stdout=subprocess.DEVNULL)
        subprocess.run([ARGS.server, "-RegisterOnly"], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.problem_path = os.path.join(work, "coaxial_capacitor.pbm")

    def clean_up(self):
        for pid in self.servers:
            if not wait_gone(pid, 20):
                os.kill(pid, signal.SIGKILL)
        for conn in list(kelvane.client._connections.values()):
            conn.close()
        kelvane.client._connections.clear()
        os.environ.clear()
        os.environ.update(self.saved)
        shutil.rmtree(self.root, ignore_errors=True)

    def connect(self):
        app = kelvane.connect("Kelvane.Application")
        self.servers.append(app._conn.server_pid)
        return app

    def capacitance(self, problem):
        """C = 2 W / U^2 per metre: W the stored energy over the depth, U = 1 V."""
        self.assertIsNone(problem.SolveProblem(0), "a synchronous solve hands out no solving state")
        self.assertTrue(problem.Solved)
        problem.AnalyzeResults()
        energy = problem.Result.GetQuantityAll(12).Magnitude
        depth = problem.ZLength * {0: 1e-6, 1: 1e-3, 2: 1e-2, 3: 1.0, 4: 0.0254}.get(problem.LengthUnit, 1.0)
        return 2 * energy / depth

    def test_open_change_solve_and_read_the_capacitance(self):
        app = self.connect()
        self.assertEqual(app.Name, "Kelvane 6.6")
        self.assertEqual(self.connect(), app, "every client shares the one application object")

        problem = app.Problems.Open(self.problem_path)
        self.assertEqual(problem.Name, "coaxial_capacitor.pbm")
        self.assertEqual(app.Problems.Count, 1)
        before = self.capacitance(problem)
        self.assertAlmostEqual(before / analytic_capacitance(EPS_POLYETHYLENE, EPS_PTFE), 1, delta=0.02)

        # The PTFE ring's permittivity, doubled through its label's content.
        ptfe = problem.Labels(BLOCK_LABELS).Item("PTFE")
        content = ptfe.Content
        self.assertAlmostEqual(content.PermittivityX(False), EPS_PTFE, places=5)
        content.PermittivityX[False] = 2 * EPS_PTFE
        content.PermittivityY[False] = 2 * EPS_PTFE
        ptfe.Content = content
        self.assertAlmostEqual(ptfe.Content.PermittivityX[False], 2 * EPS_PTFE, places=5)

        after = self.capacitance(problem)
        expected = analytic_capacitance(EPS_POLYETHYLENE, 2 * EPS_PTFE)
        self.assertAlmostEqual(after / expected, 1, delta=0.02)
        # The mesh's error mostly cancels in the ratio of the two solves.
        self.assertAlmostEqual((after / before) / (expected / analytic_capacitance(EPS_POLYETHYLENE, EPS_PTFE)), 1,
                               delta=0.005)

        self.assertIsNone(app.Quit())
        self.assertTrue(wait_gone(self.servers[0]), "the server ends after Quit")

    def test_failures_reach_the_script_with_the_servers_code_and_text(self):
        app = self.connect()
        problem = app.Problems.Open(self.problem_path)

        with self.assertRaises(kelvane.KelvaneError) as caught:
            app.NoSuchMember
        self.assertEqual(caught.exception.hresult, wire.DISP_E_UNKNOWNNAME)
        self.assertIn("NoSuchMember", str(caught.exception))

        with self.assertRaises(kelvane.KelvaneError) as caught:
            problem.ZLength = -1.0
        self.assertEqual(caught.exception.hresult, code(4017))
        self.assertEqual(caught.exception.description, "The length in z must be positive.")
        self.assertIn("Kelvane.Application", caught.exception.source)

        with self.assertRaises(kelvane.KelvaneError) as caught:
            problem.Labels(BLOCK_LABELS).Item("PTFE").Content.PermittivityX("not a flag")
        self.assertEqual(caught.exception.hresult, wire.DISP_E_TYPEMISMATCH)

        # A released object fails at once; the server still serves the others.
        problems = app.Problems
        problems._release()
        with self.assertRaises(kelvane.KelvaneError) as caught:
            problems.Count
        self.assertEqual(caught.exception.hresult, wire.RPC_E_DISCONNECTED)
        self.assertEqual(app.Problems.Count, 1)

        # A closed problem is cut off by the server.
        problem.Close(False, "")
        with self.assertRaises(kelvane.KelvaneError) as caught:
            problem.Name
        self.assertEqual(caught.exception.hresult, wire.RPC_E_DISCONNECTED)

        # The server dies: every call fails as unavailable; the next connect starts a new one.
        os.kill(self.servers[0], signal.SIGKILL)
        self.assertTrue(wait_gone(self.servers[0]))
        with self.assertRaises(kelvane.KelvaneError) as caught:
            app.Name
        self.assertEqual(caught.exception.hresult, wire.RPC_S_SERVER_UNAVAILABLE)
        self.assertIn("unavailable", caught.exception.description)
        again = self.connect()
        self.assertNotEqual(self.servers[1], self.servers[0])
        self.assertEqual(again.Problems.Count, 0)
        again.Quit()


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--server", required=True)
    parser.add_argument("--examples", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)
