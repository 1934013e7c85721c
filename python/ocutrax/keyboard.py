"""The library's key queue on the display computer, and its break state.

Keys reach the queue only through the message pumps, so getkey() (which pumps) is the call to
poll with; the key codes are those of ocutrax.constants (printable characters as typed, 13 Enter,
27 Escape, KEY_UP, ...).
"""

from . import capi


def getkey():
    """Handles the waiting window messages, then takes the next key: its code, or 0 if none
    (KEY_TERMINATE while the break state is set)."""
    return capi.library().getkey()


def flush_getkey_queue():
    """Empties the key queue."""
    capi.library().flush_getkey_queue()


def escape_pressed():
    """Whether Escape is held down now."""
    return capi.library().escape_pressed() == 1


def break_pressed():
    """Whether the library's loops should give up (terminal_break, the experiment window
    closed, or Ctrl+C held down)."""
    return capi.library().break_pressed() == 1


def terminal_break(assert_break=True):
    """Sets (or, with False, clears) the break state that ends the library's loops."""
    capi.library().terminal_break(1 if assert_break else 0)


def exit_calibration():
    """Asks the library's setup, target and drift-correction loops to end (they return at
    their next pass); safe to call from another thread."""
    capi.library().exit_calibration()
