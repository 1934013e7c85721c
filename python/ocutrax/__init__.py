"""Ocutrax from Python: the eye tracker's library over ctypes, and its data file read as tables.

    import ocutrax

    with ocutrax.Tracker(dummy_if_absent=True) as tracker:
        tracker.open_data_file("run1.trk")
        with tracker.recording() as recording:
            tracker.message("TRIAL 1 START")
            ocutrax.msec_delay(1000)
            samples = recording.take_samples()

    data = ocutrax.datafile.read("run1.trk")   # a copied data file, as NumPy arrays

The library (libocutrax.so) is loaded on first use, so ocutrax.datafile, ocutrax.convert and
ocutrax.plot work without it. It is looked for beside the installed package, then at
OCUTRAX_LIBRARY, then in the source tree's build/, then through the system's loader.
"""

from . import constants
from ._library import LibraryNotFound
from .clock import MicroTime, current_micro, current_time, current_usec, msec_delay, pump_delay
from .clock import reset_clock
from .clock import (
    ClockEstimate,
    align_clocks,
    clock_estimate,
    display_time_of,
    start_clock_alignment,
    stop_clock_alignment,
    tracker_time_now,
    tracker_time_of,
)
from .errors import OcutraxError, result_text
from .items import (
    SAMPLE_DTYPE,
    ButtonEvent,
    DataLost,
    Event,
    InputEvent,
    KeyButton,
    MessageEvent,
    Sample,
)
from .keyboard import (
    break_pressed,
    escape_pressed,
    exit_calibration,
    flush_getkey_queue,
    getkey,
    terminal_break,
)
from .tracker import ALL_DATA, Recording, Tracker

__version__ = "0.1.0"


def library_path():
    """Where the library was loaded from, as (the place, its path); loads it if need be."""
    from . import _library, capi

    capi.library()
    return _library.loaded_from()


def __getattr__(name):
    # The data file's modules import on demand, so that `import ocutrax` stays light.
    if name in ("datafile", "display"):
        import importlib

        return importlib.import_module(f".{name}", __name__)
    raise AttributeError(f"module 'ocutrax' has no attribute {name!r}")
