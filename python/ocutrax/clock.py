"""The library's clock: milliseconds and microseconds from its zero point.

Connecting a Tracker opens the link system with a data queue, which moves the zero point to that
moment; times read before cannot be compared with times read after.
"""

import ctypes
from collections import namedtuple

from . import capi
from .records import micro_time

MicroTime = namedtuple("MicroTime", "msec usec")
MicroTime.__doc__ = "Milliseconds since the zero point, and microseconds within that millisecond."


def current_time():
    """Milliseconds since the clock's zero point (unsigned 32-bit, wrapping after 49.7 days)."""
    return capi.library().current_time()


def current_usec():
    """Microseconds since the clock's zero point (unsigned 32-bit, wrapping after 71.6 min)."""
    return capi.library().current_usec()


def current_micro():
    """MicroTime(msec, usec), both from one reading of the clock."""
    t = micro_time()
    capi.library().current_micro(ctypes.byref(t))
    return MicroTime(t.msec, t.usec)


def msec_delay(milliseconds):
    """Waits at least the given milliseconds, polling the clock; returns the milliseconds
    waited. No window messages are handled meanwhile (pump_delay does that)."""
    return capi.library().msec_delay(int(milliseconds))


def pump_delay(milliseconds):
    """Waits the given milliseconds while handling the window messages of the calling thread."""
    capi.library().pump_delay(int(milliseconds))


def reset_clock():
    """Moves the clock's zero point to now."""
    capi.library().ocutrax_reset_clock(1)
