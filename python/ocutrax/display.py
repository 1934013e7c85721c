"""The experiment window, drawn through the library's platform layer.

    ocutrax.display.set_screen_mode(1024, 768)
    with ocutrax.display.Window(1024, 768, "My experiment") as window:
        window.clear((128, 128, 128))
        window.cross(512, 384, colour=(0, 0, 0))
        window.save_picture("stimulus.png")

The backend follows OCUTRAX_DISPLAY: "sdl" a real window, "headless" an in-memory screen, "auto"
(the default) sdl when a display is reachable. The window is the library's experiment window
while it is open; closing it sets the library's break state, as close_expt_graphics does, until
the next window or keyboard.terminal_break(False).
"""

from dataclasses import dataclass, fields

from . import capi
from .records import display_information


def colour_value(colour):
    """The library's colour value of (red, green, blue), 0 to 255 each: red in the low byte."""
    red, green, blue = (int(c) for c in colour)
    for c in (red, green, blue):
        if not 0 <= c <= 255:
            raise ValueError(f"colour parts are 0 to 255: {colour!r}")
    return red | green << 8 | blue << 16


@dataclass(frozen=True)
class DisplayInformation:
    """The display: screen size, colour depth and refresh rate (display_information)."""

    left: int
    top: int
    right: int
    bottom: int
    width: int
    height: int
    bits_per_pixel: int
    palette_size: int
    palette_reserved: int
    reserved_one: int
    refresh_rate: float
    windows_version: int

    @classmethod
    def from_record(cls, r):
        return cls(**{f.name: getattr(r, f.name) for f in fields(cls)})


def set_screen_mode(width, height, bits=32, refresh_hz=60.0):
    """Sets the screen's mode (the headless screen's size); the screen is cleared."""
    if capi.library().platform_set_screen_mode(width, height, bits, refresh_hz) != 0:
        raise ValueError(f"cannot make a screen of {width}x{height}, {bits} bits, {refresh_hz} Hz")


class Window:
    """A window of the platform layer, adopted as the experiment window while open.

    keys=True gives it a window procedure that passes its key messages to the library's key
    queue, as an experiment's window does, so that the library's loops (Tracker.do_tracker_setup,
    drift_correct, the record-abort menu) and keyboard.getkey() read the keys typed in it.
    """

    def __init__(self, width, height, title="Ocutrax", left=0, top=0, keys=False):
        self.width, self.height = width, height
        self.title, self.left, self.top = title, left, top
        self.keys = keys
        self._handle = None
        self._procedure = None  # the ctypes callback, kept while the window lives
        self.information = None

    def open(self):
        c = capi.library()
        if self.keys:

            def queue_keys(window, message, wparam, lparam):
                c.process_key_messages(window, message, wparam, lparam)
                return 0

            self._procedure = capi.WINDOW_PROC(queue_keys)
        else:
            self._procedure = capi.WINDOW_PROC()  # no window procedure: NULL
        handle = c.platform_create_window(
            self.title.encode("utf-8"),
            self.left,
            self.top,
            self.width,
            self.height,
            self._procedure,
        )
        if not handle:
            raise ValueError(f"cannot make a window of {self.width}x{self.height}")
        record = display_information()
        if c.init_expt_graphics(handle, record) != 0:
            c.platform_destroy_window(handle)
            raise RuntimeError("the library did not take the window as its experiment window")
        self._handle = handle
        self.information = DisplayInformation.from_record(record)
        return self

    def close(self):
        if self._handle is None:
            return
        c = capi.library()
        c.close_expt_graphics()
        c.platform_destroy_window(self._handle)
        self._handle = None
        self._procedure = None

    def __enter__(self):
        return self.open()

    def __exit__(self, *exc):
        self.close()
        return False

    def _window(self):
        if self._handle is None:
            raise RuntimeError("the window is not open")
        return self._handle

    def clear(self, colour=(0, 0, 0)):
        """Fills the whole window with a colour."""
        capi.library().clear_window(self._window(), colour_value(colour))

    def fill_rect(self, left, top, right, bottom, colour):
        """Fills left..right-1, top..bottom-1 of the window."""
        c = capi.library()
        window = self._window()
        dc = c.platform_get_dc(window)
        if not dc:
            raise RuntimeError("no drawing context for the window")
        try:
            c.platform_fill_rect(dc, left, top, right, bottom, colour_value(colour))
        finally:
            c.platform_release_dc(window, dc)

    def cross(self, x, y, size=40, thickness=4, colour=(255, 255, 255)):
        """A fixation cross centred on (x, y), size pixels across."""
        half, line = size // 2, thickness // 2
        self.fill_rect(x - half, y - line, x + half, y - line + thickness, colour)
        self.fill_rect(x - line, y - half, x - line + thickness, y + half, colour)

    def flip(self):
        """Waits until the drawing has reached the screen, then for the next retrace: call it
        right before the message that says what the screen shows."""
        c = capi.library()
        c.wait_for_drawing(self._window())
        c.wait_for_video_refresh()

    def save_picture(self, path):
        """Saves the window as a PNG picture (a stimulus for ocutrax.plot, say)."""
        c = capi.library()
        c.wait_for_drawing(self._window())
        if c.platform_save_picture(self._window(), str(path).encode("utf-8")) != 0:
            raise OSError(f"cannot save the window's picture to {path}")
