"""Draws a data file's fixations and saccades over the stimulus.

    python3 -m ocutrax.plot FILE --background PICTURE -o gaze.png

Each fixation (an EFIX line) is a circle at its average position whose area grows with its
duration, numbered in order; each saccade (ESACC) a line from its start to its end. The picture
is drawn in display pixels, so the stimulus should be the screen as the participant saw it (a
Window's save_picture, say); the output has the picture's size. Without a background the
display is --size pixels of white.
"""

import argparse
import math
import sys

import numpy as np

from . import datafile

FIXATION_COLOUR = (0.95, 0.35, 0.1)
SACCADE_COLOUR = (0.1, 0.45, 0.9)


def _selected(events, kind, eye, window):
    rows = events[(events["type"] == kind) & (events["eye"] == eye)]
    if window is not None:
        start, end = window
        keep = rows["start"] >= start
        if not math.isnan(end):  # a recording cut short runs to the end of the file
            keep &= rows["end"] <= end
        rows = rows[keep]
    return rows


def draw(data, output, background=None, size=(1024, 768), eye=None, recording=None):
    """Draws the gaze of one eye (the first with fixations when None) of one recording (1 is
    the first; None all) into the PNG file output. Returns (eye, fixations, saccades)."""
    # Agg without pyplot: no display, and no backend chosen for the rest of the program.
    from matplotlib.backends.backend_agg import FigureCanvasAgg
    from matplotlib.figure import Figure
    from matplotlib.patches import Circle

    if background is not None:
        from PIL import Image

        with Image.open(background) as picture:
            image = np.asarray(picture.convert("RGB"))
        height, width = image.shape[:2]
    else:
        width, height = size
        image = np.full((height, width, 3), 255, dtype=np.uint8)

    window = None
    if recording is not None:
        if not 1 <= recording <= len(data.recordings):
            raise ValueError(
                f"no recording {recording}: the file has {len(data.recordings)} recordings"
            )
        r = data.recordings[recording - 1]
        window = (r["start"], r["end"])
    if eye is None:
        eyes = [e for e in (0, 1) if len(_selected(data.events, "EFIX", e, window))]
        eye = eyes[0] if eyes else 0
    fixations = _selected(data.events, "EFIX", eye, window)
    saccades = _selected(data.events, "ESACC", eye, window)

    dpi = 100
    figure = Figure(figsize=(width / dpi, height / dpi), dpi=dpi)
    FigureCanvasAgg(figure)
    axes = figure.add_axes((0, 0, 1, 1))
    axes.imshow(image, extent=(0, width, height, 0), interpolation="nearest")
    axes.set_xlim(0, width)
    axes.set_ylim(height, 0)  # display pixels: y grows downwards
    axes.axis("off")

    drawn_saccades = 0
    for s in saccades:
        points = (s["start_x"], s["start_y"], s["end_x"], s["end_y"])
        if any(math.isnan(v) for v in points):
            continue
        drawn_saccades += 1
        axes.annotate(
            "",
            xy=(s["end_x"], s["end_y"]),
            xytext=(s["start_x"], s["start_y"]),
            arrowprops=dict(arrowstyle="->", color=SACCADE_COLOUR, lw=1.5, alpha=0.8),
        )
    # A 300 ms fixation is a circle of about 2 % of the display's width.
    scale = width / 1024 * 1.2
    number = 0
    for f in fixations:
        if math.isnan(f["x"]) or math.isnan(f["y"]):
            continue
        number += 1
        radius = max(3.0, math.sqrt(max(f["duration"], 0.0)) * scale)
        axes.add_patch(
            Circle(
                (f["x"], f["y"]),
                radius,
                facecolor=FIXATION_COLOUR + (0.45,),
                edgecolor=FIXATION_COLOUR,
                lw=1.5,
            )
        )
        axes.text(f["x"], f["y"], str(number), ha="center", va="center", fontsize=8)
    figure.savefig(output, dpi=dpi, format="png")
    return eye, number, drawn_saccades


def _size(text):
    try:
        width, height = (int(v) for v in text.lower().split("x"))
    except ValueError:
        raise argparse.ArgumentTypeError(f"not a size WIDTHxHEIGHT: {text!r}") from None
    if width <= 0 or height <= 0:
        raise argparse.ArgumentTypeError(f"not a size WIDTHxHEIGHT: {text!r}")
    return width, height


def main(argv=None):
    parser = argparse.ArgumentParser(
        prog="python3 -m ocutrax.plot",
        description="Draws a data file's fixations (circles by duration) and saccades over "
        "the stimulus, into a PNG picture.",
    )
    parser.add_argument("file", metavar="FILE", help="a data file copied home")
    parser.add_argument("--background", metavar="PICTURE", help="the stimulus, as displayed")
    parser.add_argument("-o", "--output", default="gaze.png", help="the PNG file (gaze.png)")
    parser.add_argument("--eye", type=int, choices=(0, 1), help="the eye (the first recorded)")
    parser.add_argument("--recording", type=int, metavar="N", help="only recording N (1 first)")
    parser.add_argument(
        "--size",
        type=_size,
        default=(1024, 768),
        metavar="WxH",
        help="the display without a background (1024x768)",
    )
    arguments = parser.parse_args(argv)
    try:
        data = datafile.read(arguments.file)
        eye, fixations, saccades = draw(
            data,
            arguments.output,
            background=arguments.background,
            size=arguments.size,
            eye=arguments.eye,
            recording=arguments.recording,
        )
    except (datafile.DataFileError, OSError, ValueError) as error:
        print(f"ocutrax.plot: {error}", file=sys.stderr)
        return 1
    print(f"{arguments.output}: {fixations} fixations and {saccades} saccades of eye {eye}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
