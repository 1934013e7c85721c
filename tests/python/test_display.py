"""The experiment window from Python, on the headless screen: made, drawn and saved."""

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
