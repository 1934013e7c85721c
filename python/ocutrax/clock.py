"""The library's clock: milliseconds and microseconds from its zero point; and the tracker's
clock against it (clock alignment).

Connecting a Tracker opens the link system with a data queue, which moves the zero point to that
moment; times read before cannot be compared with times read after.

Clock alignment keeps an estimate of the tracker's clock against the library's from time
requests of its own, on request (align_clocks) or in the background (start_clock_alignment);
tracker_time_of dates a display change on the clock of the samples and events:

    ocutrax.start_clock_alignment(1000, 8)
    ...                                    # the stimulus appears
    shown = ocutrax.current_micro()
    tracker.message(f"STIMULUS_ON {ocutrax.tracker_time_of(shown.msec + shown.usec / 1000):.3f}")
"""

import ctypes
from collections import namedtuple

from . import capi
from . import constants as k
from .errors import OcutraxError
from .records import micro_time, ocutrax_clock_estimate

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


ClockEstimate = namedtuple(
    "ClockEstimate",
    "offset_usec uncertainty_usec drift_ppm drift_uncertainty_ppm round_trip_usec age_msec "
    "exchanges flags",
)
ClockEstimate.__doc__ = (
    "The tracker's clock minus the library's now (µs) with its uncertainty, the drift (ppm) with "
    "its uncertainty, the last alignment's shortest round trip (µs), its age (ms) and answered "
    "requests, and the CLOCK_ flags of ocutrax.constants."
)


def _estimate(record):
    return ClockEstimate(*(getattr(record, name) for name in ClockEstimate._fields))


def align_clocks(exchanges=16):
    """Aligns the clocks now with up to exchanges time requests (1 to 64) and gives the
    ClockEstimate after it. Raises OcutraxError when the tracker does not answer (code 1000; the
    last good estimate stays), when not connected (-100) or for a count out of range (-1)."""
    record = ocutrax_clock_estimate()
    result = capi.library().ocutrax_align_clocks(int(exchanges), ctypes.byref(record))
    if result != 0:
        raise OcutraxError(result, "clock alignment")
    return _estimate(record)


def clock_estimate():
    """The ClockEstimate as it stands now, or None while no alignment has been answered."""
    record = ocutrax_clock_estimate()
    if capi.library().ocutrax_read_clock_estimate(ctypes.byref(record)) != 0:
        return None
    return _estimate(record)


def _convert(function, call, value):
    out = ctypes.c_double()
    result = function(float(value), ctypes.byref(out))
    if result != 0:
        detail = "align the clocks first" if result == k.NO_RESULT else ""
        raise OcutraxError(result, call, detail)
    return out.value


def tracker_time_of(display_msec):
    """The tracker's time (ms, with its fraction) at a moment of the library's clock (ms, as
    current_micro gives it: msec + usec / 1000)."""
    return _convert(capi.library().ocutrax_tracker_time_of, "tracker time", display_msec)


def display_time_of(tracker_msec):
    """The library's time (ms) at a moment of the tracker's clock (a sample's or event's time)."""
    return _convert(capi.library().ocutrax_display_time_of, "display time", tracker_msec)


def tracker_time_now():
    """The tracker's time now (ms, with its fraction), from the estimate."""
    out = ctypes.c_double()
    result = capi.library().ocutrax_tracker_time_now(ctypes.byref(out))
    if result != 0:
        raise OcutraxError(result, "tracker time", "align the clocks first")
    return out.value


def start_clock_alignment(interval_msec=1000, exchanges=8):
    """Aligns the clocks in the background, every interval_msec (10 to 3600000) while a tracker
    is connected, until stop_clock_alignment or the link system closes."""
    result = capi.library().ocutrax_start_clock_alignment(int(interval_msec), int(exchanges))
    if result != 0:
        raise OcutraxError(result, "start clock alignment")


def stop_clock_alignment():
    """Stops the background alignment; the estimate stays."""
    capi.library().ocutrax_stop_clock_alignment()
