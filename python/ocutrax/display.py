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

A gaze-contingent display shows one picture through a window that follows the gaze and another
everywhere else:

    sharp, blurred = display.Bitmap(pixels), display.Bitmap(blurred_pixels)
    with display.Window(1024, 768) as window:
        window.draw(sharp)
        gaze = window.gaze_window(sharp, blurred, 240, 180, dead_band=8)
        ...
        gaze.move(x, y)   # each new gaze sample; gaze.hide() during a blink
"""

import ctypes
from dataclasses import dataclass, fields

import numpy as np

from . import capi
from .constants import GC_HIDE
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

    def draw(self, bitmap, x=0, y=0):
        """Copies a whole bitmap into the window with its top-left corner at (x, y)."""
        c = capi.library()
        window = self._window()
        dc = c.platform_get_dc(window)
        if not dc:
            raise RuntimeError("no drawing context for the window")
        try:
            if c.platform_draw_bitmap(dc, x, y, bitmap.handle) != 0:
                raise RuntimeError("the bitmap could not be drawn")
        finally:
            c.platform_release_dc(window, dc)

    def gaze_window(self, inside, outside, width, height, dead_band=0, draw_first=False,
                    full=None):
        """A gaze-contingent window over this window: the bitmap inside shown through a window
        of width x height pixels (negative: a band across the whole full rectangle) that follows
        the gaze, outside everywhere else. full (left, top, right, bottom, edges included) is
        what already shows the inside picture when drawing starts: by default the whole window,
        so the first move copies the outside picture around the window."""
        return GazeWindow(self, inside, outside, width, height, dead_band, draw_first, full)

    def save_picture(self, path):
        """Saves the window as a PNG picture (a stimulus for ocutrax.plot, say)."""
        c = capi.library()
        c.wait_for_drawing(self._window())
        if c.platform_save_picture(self._window(), str(path).encode("utf-8")) != 0:
            raise OSError(f"cannot save the window's picture to {path}")


class Bitmap:
    """A 32-bit bitmap of the platform layer made from a picture: an array of height x width x 3
    (red, green, blue, 0 to 255), rows from the top."""

    def __init__(self, pixels):
        pixels = np.asarray(pixels)
        if pixels.ndim != 3 or pixels.shape[2] != 3 or pixels.shape[0] < 1 or pixels.shape[1] < 1:
            raise ValueError(f"a picture is height x width x 3, not {pixels.shape}")
        if pixels.min() < 0 or pixels.max() > 255:
            raise ValueError("colour parts are 0 to 255")
        height, width = pixels.shape[:2]
        c = capi.library()
        self.width, self.height = width, height
        self.handle = c.platform_create_bitmap(width, height, 32)
        if not self.handle:
            raise ValueError(f"cannot make a bitmap of {width}x{height}")
        # Blue, green, red and an unused byte, the bottom row first.
        rows = np.zeros((height, width, 4), dtype=np.uint8)
        rows[:, :, 0:3] = pixels[::-1, :, ::-1]
        ctypes.memmove(c.platform_bitmap_bits(self.handle), rows.tobytes(), rows.size)

    def close(self):
        if self.handle:
            capi.library().platform_delete_bitmap(self.handle)
            self.handle = None

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False


class GazeWindow:
    """The gaze-contingent window of an open Window (initialize_gc_window); made by
    Window.gaze_window. Keep the two bitmaps open while it is in use."""

    def __init__(self, window, inside, outside, width, height, dead_band=0, draw_first=False,
                 full=None):
        if full is None:
            full = (0, 0, window.width - 1, window.height - 1)
        left, top, right, bottom = full
        capi.library().initialize_gc_window(
            width,
            height,
            inside.handle,
            outside.handle,
            window._window(),
            left,
            top,
            right,
            bottom,
            1 if draw_first else 0,
            dead_band,
        )

    def move(self, x, y):
        """Moves the window to the gaze position (in the window's pixels) and returns once the
        change is on the screen."""
        capi.library().redraw_gc_window(int(round(x)), int(round(y)))

    def hide(self):
        """Hides the window (its place shows the outside picture) until the next move."""
        capi.library().redraw_gc_window(GC_HIDE, GC_HIDE)
