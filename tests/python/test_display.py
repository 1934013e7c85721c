"""The experiment window from Python, on the headless screen: made, drawn and saved, and a
gaze-contingent window moved and hidden on it."""

import numpy as np
import pytest
from PIL import Image

import ocutrax
from ocutrax import display


def test_a_drawn_window_saves_what_was_drawn(tmp_path):
    display.set_screen_mode(320, 240)
    with display.Window(320, 240, "test") as window:
        assert (window.information.width, window.information.height) == (320, 240)
        window.clear((100, 110, 120))
        window.cross(160, 120, size=40, thickness=4, colour=(255, 0, 0))
        window.fill_rect(10, 200, 30, 220, (0, 0, 255))
        window.flip()
        window.save_picture(tmp_path / "screen.png")
    with Image.open(tmp_path / "screen.png") as picture:
        pixels = picture.convert("RGB")
        assert pixels.size == (320, 240)
        assert pixels.getpixel((160, 120)) == (255, 0, 0)  # the cross's centre
        assert pixels.getpixel((179, 120)) == (255, 0, 0)  # its arm, 19 pixels right
        assert pixels.getpixel((160, 139)) == (255, 0, 0)  # and 19 pixels down
        assert pixels.getpixel((185, 120)) == (100, 110, 120)
        assert pixels.getpixel((20, 210)) == (0, 0, 255)  # rows count from the top
        assert pixels.getpixel((20, 30)) == (100, 110, 120)
    # Closing the window sets the library's break state, as closing its graphics does.
    assert ocutrax.break_pressed()
    ocutrax.terminal_break(False)
    assert not ocutrax.break_pressed()


@pytest.mark.parametrize("colour", [(256, 0, 0), (-1, 0, 0)])
def test_colours_are_three_bytes(colour):
    with pytest.raises(ValueError):
        display.colour_value(colour)


def test_a_closed_window_cannot_be_drawn():
    window = display.Window(100, 100)
    with pytest.raises(RuntimeError):
        window.clear()


def test_a_gaze_window_shows_the_inside_picture_where_it_is_moved(tmp_path):
    display.set_screen_mode(320, 240)
    inside = display.Bitmap(np.full((240, 320, 3), (250, 0, 0)))
    ramp = np.zeros((240, 320, 3), dtype=int)
    ramp[:, :, 2] = np.arange(320) * 255 // 319  # blue growing to the right
    outside = display.Bitmap(ramp)
    with inside, outside, display.Window(320, 240) as window:
        window.draw(inside)
        gaze = window.gaze_window(inside, outside, 40, 30, dead_band=5)
        gaze.move(100, 100)
        window.save_picture(tmp_path / "shown.png")
        gaze.move(103, 98)  # within the dead band: it stays
        gaze.move(200.4, 150)
        window.save_picture(tmp_path / "moved.png")
        gaze.hide()
        window.save_picture(tmp_path / "hidden.png")
    with Image.open(tmp_path / "shown.png") as shown:
        assert shown.convert("RGB").getpixel((100, 100)) == (250, 0, 0)
        assert shown.convert("RGB").getpixel((10, 10)) == (0, 0, 10 * 255 // 319)
    with Image.open(tmp_path / "moved.png") as moved:
        pixels = moved.convert("RGB")
        # Out of the band it follows at the band's distance: centred on (195, 145).
        assert pixels.getpixel((195 - 20, 145 - 15)) == (250, 0, 0)
        assert pixels.getpixel((195 + 19, 145 + 14)) == (250, 0, 0)
        assert pixels.getpixel((195 + 20, 145)) == (0, 0, 215 * 255 // 319)
        assert pixels.getpixel((100, 100)) == (0, 0, 100 * 255 // 319)
    with Image.open(tmp_path / "hidden.png") as hidden:
        assert hidden.convert("RGB").getpixel((195, 145)) == (0, 0, 195 * 255 // 319)
    ocutrax.terminal_break(False)


def test_a_bitmap_is_a_picture_of_three_colour_parts():
    with pytest.raises(ValueError):
        display.Bitmap(np.zeros((10, 10)))
    with pytest.raises(ValueError):
        display.Bitmap(np.full((2, 2, 3), 300))
