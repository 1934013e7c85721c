"""python3 -m ocutrax.plot: fixations and saccades drawn where they were, over the stimulus."""

from PIL import Image

from conftest import run_python

WHITE = (255, 255, 255)

# A 400x300 display: a long fixation at (100, 60), a saccade to (300, 220), a short fixation
# there; eye 1's fixation elsewhere is not drawn for eye 0.
FILE = """** OCUTRAX DATA FILE
** TRACKER Lab tracker
** OPENED 1000
START\t1000\t1,1,0,0
RATE\t1000\t0,1
EFIX\t0\t1000\t1600\t600\t100.0\t60.0\t1100
ESACC\t0\t1602\t1650\t48\t100.0\t60.0\t300.0\t220.0\t10.00\t400
EFIX\t0\t1652\t1752\t100\t300.0\t220.0\t1100
EFIX\t1\t1000\t1600\t600\t350.0\t40.0\t1100
END\t1800
** CLOSED 1900
"""


def test_fixations_and_saccades_over_the_stimulus(tmp_path):
    data = tmp_path / "run.trk"
    data.write_text(FILE)
    background = tmp_path / "stimulus.png"
    Image.new("RGB", (400, 300), WHITE).save(background)
    out = tmp_path / "gaze.png"
    result = run_python(
        "-m", "ocutrax.plot", str(data), "--background", str(background), "-o", str(out)
    )
    assert result.returncode == 0, result.stderr
    assert "2 fixations and 1 saccades of eye 0" in result.stdout
    with Image.open(out) as picture:
        pixels = picture.convert("RGB")
        assert pixels.size == (400, 300)  # the stimulus's own size
        # Inside the long fixation's circle (a radius of about 11 pixels on a display 400
        # pixels wide), beside its number.
        assert pixels.getpixel((100 + 8, 60 + 3)) != WHITE
        # The same place mirrored top to bottom stays white: y grows downwards.
        assert pixels.getpixel((100 + 8, 300 - 60 - 3)) == WHITE
        # The short fixation's circle is smaller (about 5 pixels): 8 pixels out is outside it.
        assert pixels.getpixel((300 + 3, 220 + 2)) != WHITE
        assert pixels.getpixel((300 + 8, 220 + 8)) == WHITE
        # The saccade's line, halfway between.
        halfway = [pixels.getpixel((200 + dx, 140 + dy)) for dx in (-1, 0, 1) for dy in (-1, 0, 1)]
        assert any(p != WHITE for p in halfway)
        # Eye 1's fixation is not drawn.
        assert pixels.getpixel((350 + 10, 40)) == WHITE


def test_a_recorded_session_without_a_background(binocular_file, tmp_path):
    out = tmp_path / "gaze.png"
    result = run_python("-m", "ocutrax.plot", str(binocular_file), "--recording", "2", "--eye", "1",
                        "--size", "1024x768", "-o", str(out))
    assert result.returncode == 0, result.stderr
    assert "of eye 1" in result.stdout
    with Image.open(out) as picture:
        assert picture.size == (1024, 768)


def test_bad_arguments_say_what_is_wrong(binocular_file, tmp_path):
    result = run_python("-m", "ocutrax.plot", str(binocular_file), "--recording", "5", "-o",
                        str(tmp_path / "gaze.png"))
    assert result.returncode == 1
    assert "no recording 5: the file has 2 recordings" in result.stderr
    assert not (tmp_path / "gaze.png").exists()
