"""The Python example experiment runs whole against the simulated tracker, and in dummy mode
when no tracker answers."""

import re
import threading

from PIL import Image

from conftest import SOURCE, run_python, wait_for_status

EXAMPLE = SOURCE / "examples" / "python" / "fixation_trials.py"


def trial_lines(output):
    return re.findall(r"^trial (\d): (\d+) samples, (\d+) fixations", output, re.M)


def operate_setup(simulator):
    """The tracker's operator during the example's setup: a calibration, then Escape."""
    for status, line in [("setup menu (mode 3)", "key c"), ("calibration (mode 11)", None),
                         ("setup menu (mode 3)", "key esc")]:
        assert wait_for_status(simulator, status), f"the example never reached {status}"
        if line:
            simulator.console(line)


def test_three_trials_against_the_tracker(start_simulator, tmp_path):
    simulator = start_simulator("--auto-accept-ms", "60")
    operator = threading.Thread(target=operate_setup, args=(simulator,), daemon=True)
    operator.start()
    result = run_python(str(EXAMPLE), "--cross-ms", "600", cwd=tmp_path)
    operator.join(5)
    assert result.returncode == 0, result.stdout + result.stderr
    assert "connected to OCUTRAX 4.2.0 (simulated)" in result.stdout
    assert "setup done; calibrated: YES" in result.stdout
    trials = trial_lines(result.stdout)
    assert [t[0] for t in trials] == ["1", "2", "3"], result.stdout
    for _, samples, fixations in trials:
        assert int(samples) > 600 and int(fixations) >= 1  # 1000 Hz for about a second
    assert result.stdout.rstrip().endswith("done")
    # The data file, copied home whole.
    copied = re.search(r"^data file copied home: trials.trk, (\d+) bytes$", result.stdout, re.M)
    assert copied, result.stdout
    data_file = (tmp_path / "trials.trk").read_bytes()
    assert len(data_file) == int(copied.group(1)) > 0
    assert data_file.startswith(b"** OCUTRAX DATA FILE\n")
    assert b"\tTRIAL_RESULT 3\n" in data_file
    # A message at each change of the screen, in order, as the tracker wrote them.
    received = re.findall(r"^MSG\t\d+\t(.*)$", data_file.decode(), re.M)
    expected = ["STIMULUS"]
    for t in (1, 2, 3):
        expected += [f"TRIALID {t}", "BLANK_SCREEN", "FIXATION_CROSS_ON", "FIXATION_CROSS_OFF",
                     f"TRIAL_RESULT {t}"]
    assert received == expected
    with Image.open(tmp_path / "stimulus.png") as picture:
        screen = picture.convert("RGB")
        assert screen.size == (1024, 768)
        assert screen.getpixel((512, 384)) == (0, 0, 0)  # the cross
        assert screen.getpixel((100, 100)) == (128, 128, 128)


def test_dummy_mode_when_no_tracker_answers(tmp_path):
    result = run_python(str(EXAMPLE), "--cross-ms", "200", cwd=tmp_path)
    assert result.returncode == 0, result.stdout + result.stderr
    assert "no tracker: dummy mode" in result.stdout
    assert trial_lines(result.stdout) == [(str(t), "0", "0") for t in (1, 2, 3)]
