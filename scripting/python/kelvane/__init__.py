"""Kelvane automation from Python: connect to the running program (or start it) and drive its
object model by member name.

    import kelvane
    app = kelvane.connect()            # "Kelvane.Application"
    problem = app.Problems.Open("/path/coaxial_capacitor.pbm")
"""

from .client import Dispatch, KelvaneError, connect, disconnect, find_class, runtime_folder
from . import wire

__all__ = ["Dispatch", "KelvaneError", "connect", "disconnect", "find_class", "runtime_folder", "wire"]
