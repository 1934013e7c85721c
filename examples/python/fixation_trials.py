#!/usr/bin/python3
"""A small experiment: three trials of a fixation cross, recorded by the eye tracker.

It connects to the tracker (or, when none answers, rehearses in dummy mode), opens the tracker's
data file, and runs the tracker's setup, in which its operator calibrates and validates while the
targets are drawn in this program's window. Each trial begins with a drift correction, then shows
a blank screen, a fixation cross for a second, and the blank screen again, recording all the
while and sending a message at each change of the screen. It reads the samples and events as
they arrive and says what it got, copies the data file home, then closes.

From the source tree after `make build`, with the simulated tracker, inside a private network
namespace:

    tests/net/isolated sh -c 'build/sim/ocutrax-tracker-sim & sleep 0.5;
        PYTHONPATH=python OCUTRAX_LIBRARY=build/libocutrax.so \\
        /usr/bin/python3 examples/python/fixation_trials.py; kill $!'

Installed with `cmake --install`, the package is in the prefix's site-packages and finds its
library by itself. --dummy rehearses without a tracker; OCUTRAX_DISPLAY=sdl shows the window on a
real display (the default is sdl when one is reachable, else the headless screen).
"""

import argparse
import sys

import numpy as np

import ocutrax
from ocutrax import display

WIDTH, HEIGHT = 1024, 768
GREY, BLACK = (128, 128, 128), (0, 0, 0)


def show(window, tracker, message, cross=False):
    """Draws the screen, waits until it is shown, and tells the tracker what it shows."""
    window.clear(GREY)
    if cross:
        window.cross(WIDTH // 2, HEIGHT // 2, size=40, thickness=4, colour=BLACK)
    window.flip()
    tracker.message(message)


def run_trial(tracker, window, trial, cross_ms):
    # A drift correction at the cross's place: Escape there leads through the tracker's setup
    # (so that the operator can calibrate again) and gives 27, and the correction is repeated.
    # In dummy mode the tracker never starts one (-1).
    while tracker.drift_correct(WIDTH // 2, HEIGHT // 2) == 27:
        pass
    tracker.message(f"TRIALID {trial}")
    samples, events = [], []
    with tracker.start_recording() as recording:
        show(window, tracker, "BLANK_SCREEN")
        ocutrax.pump_delay(200)
        show(window, tracker, "FIXATION_CROSS_ON", cross=True)
        start = ocutrax.current_time()
        while ocutrax.current_time() - start < cross_ms:
            if ocutrax.escape_pressed():
                tracker.message("ABORTED_BY_ESCAPE")
                break
            # 0 while the tracker records; when its operator interrupts the trial, the library's
            # record-abort menu runs until the operator's selection, whose code comes back.
            if recording.check() != 0:
                print(f"trial {trial}: the operator ended it ({recording.status})", flush=True)
                break
            # The program's work for the trial goes here; the data keeps coming meanwhile.
            ocutrax.pump_delay(10)
            samples.append(recording.take_samples())
            events += recording.read()
        show(window, tracker, "FIXATION_CROSS_OFF")
        ocutrax.pump_delay(200)
    # The end of the recording, kept when it stopped.
    samples.append(recording.take_samples())
    events += recording.read()
    tracker.message(f"TRIAL_RESULT {trial}")

    samples = np.concatenate(samples)
    fixations = [e for e in events if isinstance(e, ocutrax.Event) and e.kind == "end_fixation"]
    line = f"trial {trial}: {len(samples)} samples, {len(fixations)} fixations"
    gaze = samples["gaze_x"][:, 0]
    if np.isfinite(gaze).any():
        line += f", mean gaze x of eye 0 {np.nanmean(gaze):.1f} pixels"
    print(line, flush=True)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--address", help="the tracker's address (the library's default)")
    parser.add_argument("--dummy", action="store_true", help="rehearse without a tracker")
    parser.add_argument("--trials", type=int, default=3)
    parser.add_argument("--cross-ms", type=int, default=1000, help="how long the cross shows")
    parser.add_argument("--picture", default="stimulus.png", help="the stimulus, saved as PNG")
    arguments = parser.parse_args(argv)

    try:
        tracker = ocutrax.Tracker(arguments.address, dummy=arguments.dummy, dummy_if_absent=True)
        tracker.connect()
    except ocutrax.OcutraxError as error:
        print(f"cannot connect: {error}", file=sys.stderr)
        return 1
    with tracker:
        if tracker.dummy:
            print("no tracker: dummy mode", flush=True)
        else:
            print(f"connected to {tracker.version}", flush=True)
        tracker.command(f"display_coords = 0 0 {WIDTH - 1} {HEIGHT - 1}")
        tracker.open_data_file("trials.trk")

        display.set_screen_mode(WIDTH, HEIGHT)
        # keys=True: the keys typed in the window reach the library's loops (and the tracker).
        with display.Window(WIDTH, HEIGHT, "Fixation trials", keys=True) as window:
            # The tracker's setup: its operator looks at the camera image, calibrates and
            # validates, while the targets are drawn in this window; it returns when the operator
            # leaves setup. Without a tracker there is nothing to set up.
            if not tracker.dummy:
                print("setup: the operator calibrates at the tracker", flush=True)
                tracker.do_tracker_setup()
                print(f"setup done; calibrated: {tracker.read_request('calibrated')}", flush=True)
            show(window, tracker, "STIMULUS", cross=True)
            window.save_picture(arguments.picture)
            for trial in range(1, arguments.trials + 1):
                run_trial(tracker, window, trial, arguments.cross_ms)
        # Closing the window tells the library's loops to end; none runs any more.
        ocutrax.terminal_break(False)
        tracker.close_data_file()
        # The data file copied home (a dummy tracker has none); ocutrax.datafile.read("trials.trk")
        # then gives its tables, and
        # python3 -m ocutrax.plot trials.trk --background stimulus.png -o gaze.png
        # draws the gaze over the stimulus.
        if not tracker.dummy:
            size = tracker.receive_data_file("trials.trk", "trials.trk")
            print(f"data file copied home: trials.trk, {size} bytes", flush=True)
    print("done", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
