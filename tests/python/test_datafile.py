"""The data file read as tables: files written by the simulated tracker's own writer during a
recording session, hand-written bad files (each refused with its line's number), and the
tab-separated tables of ocutrax-data-convert."""

import csv
import math
import sys

import numpy as np
import pytest

from conftest import run_python
from ocutrax import datafile


def test_a_binocular_session(binocular_file):
    data = datafile.read(binocular_file)
    assert data.tracker == "OcutraxSim OCUTRAX 4.2.0 (simulated)"
    assert data.opened <= data.recordings["start"][0]
    assert data.closed >= data.recordings["end"][-1]

    recordings = data.recordings
    assert len(recordings) == 2
    assert list(recordings["rate"]) == [500, 500]
    assert list(recordings["eyes"]) == ["0,1", "0,1"]
    assert [tuple(r)[4:] for r in recordings] == [(1, 1, 0, 0)] * 2

    samples = data.samples
    times = samples["time"].astype(np.int64)
    for start, end in recordings[["start", "end"]]:
        inside = (times >= start) & (times <= end)
        # 500 Hz: a sample every 2 ms from the start to the end of the recording.
        assert np.all(np.diff(times[inside]) == 2)
        assert abs(inside.sum() - (end - start) / 2) <= 2
    assert np.all((times >= recordings["start"][0]) & (times <= recordings["end"][-1]))
    open_eyes = samples["pupil0"] > 0
    assert np.all(np.isnan(samples["x0"][~open_eyes]))  # "." while the eye is closed
    assert np.all(np.isfinite(samples["x0"][open_eyes]))
    assert abs(np.median(samples["x1"][open_eyes] - samples["x0"][open_eyes]) - 6) < 1

    events = data.events
    fixations = events[events["type"] == "EFIX"]
    assert len(fixations) >= 4
    assert np.all(fixations["duration"] == fixations["end"] - fixations["start"])
    assert np.all(fixations["time"] == fixations["end"])
    assert np.all(np.isnan(fixations["amplitude"]))  # a column fixations do not have
    saccades = events[events["type"] == "ESACC"]
    assert len(saccades) and np.all(saccades["amplitude"] > 0)
    assert np.all(saccades["peak_velocity"] > 0)
    buttons = events[events["type"] == "BUTTON"]
    assert set(buttons["button"]) == {2} and set(buttons["pressed"]) == {0, 1}
    assert set(buttons["buttons"]) == {0, 2}
    inputs = events[events["type"] == "INPUT"]
    assert list(inputs["input"]) == [0x11, 0x12]
    assert set(events["type"]) <= {"SFIX", "EFIX", "FUPD", "SSACC", "ESACC", "SBLINK",
                                   "EBLINK", "BUTTON", "INPUT"}

    texts = list(data.messages["text"])
    assert texts[:3] == ["before the trials", "TRIALID 1", 'TRIAL 1 "fixation cross" on']
    assert "TRIAL 2 END" in texts


def test_one_eye_leaves_the_other_empty(eye1_file):
    data = datafile.read(eye1_file)
    assert list(data.recordings["eyes"]) == ["1"]
    assert list(data.recordings["rate"]) == [1000]
    assert np.all(np.isnan(data.samples["x0"])) and np.all(data.samples["pupil0"] == 0)
    assert np.isfinite(data.samples["x1"]).mean() > 0.5
    assert set(data.events["eye"][np.isfinite(data.events["eye"])]) == {1}


GOOD = [
    "** OCUTRAX DATA FILE",
    "** TRACKER Lab tracker 5.0",
    "** OPENED 1000",
    "MSG\t1000\tbefore",
    "START\t1010\t1,1,0,0",
    "RATE\t1000\t0",
    "SFIX\t0\t1010",
    "SMP\t1010\t100.0\t200.5\t1100\t.\t.\t0",
    "SMP\t1011\t.\t.\t0\t.\t.\t0",
    "EFIX\t0\t1010\t1300\t290\t101.2\t199.8\t1102",
    "ESACC\t0\t1302\t1340\t38\t101.0\t200.0\t400.0\t-20.5\t13.37\t512",
    "BUTTON\t1350\t3\t1\t0x0004",
    "INPUT\t1360\t0xff",
    "END\t1400",
    "** CLOSED 1500",
]


def write(tmp_path, lines, name="file.trk", end="\n"):
    path = tmp_path / name
    path.write_text(end.join(lines) + end)
    return path


def test_a_hand_written_file_with_every_record(tmp_path):
    data = datafile.read(write(tmp_path, GOOD))
    assert data.tracker == "Lab tracker 5.0" and (data.opened, data.closed) == (1000, 1500)
    first, second = data.samples
    assert (first["time"], first["x0"], first["y0"], first["pupil0"]) == (1010, 100.0, 200.5, 1100)
    assert math.isnan(first["x1"]) and first["pupil1"] == 0
    assert np.isnan(second["x0"])
    saccade = data.events[data.events["type"] == "ESACC"][0]
    assert (saccade["end_y"], saccade["amplitude"], saccade["peak_velocity"]) == (-20.5, 13.37, 512)
    button = data.events[data.events["type"] == "BUTTON"][0]
    fields = ("time", "button", "pressed", "buttons")
    assert tuple(button[f] for f in fields) == (1350, 3, 1, 4)
    assert math.isnan(button["eye"])
    assert data.events[data.events["type"] == "INPUT"][0]["input"] == 255
    assert data.recordings.tolist() == [(1010.0, 1400.0, 1000.0, "0", 1, 1, 0, 0)]


def test_windows_line_ends_and_a_file_cut_short(tmp_path):
    crlf = datafile.read(write(tmp_path, GOOD, end="\r\n"))
    assert len(crlf.samples) == 2 and crlf.closed == 1500
    # The tracker stopped while recording: what is there is read, the recording has no end.
    cut = datafile.read(write(tmp_path, GOOD[:9], name="cut.trk"))
    assert len(cut.samples) == 2 and cut.closed is None
    assert math.isnan(cut.recordings["end"][0])


def replaced(index, line):
    lines = list(GOOD)
    lines[index] = line
    return lines


BAD = [
    (["OCUTRAX DATA FILE"] + GOOD[1:], 1, "not an Ocutrax data file"),
    ([], 1, "empty file"),
    (replaced(7, "SMP\t1010\t100.0\t200.5\t1100\t.\t."), 8, "SMP has 6 fields after its keyword"),
    (replaced(7, "SMP\t1010\t100.0\t200.5\t1100\t.\t.\t0\t9"), 8, "SMP has 8 fields"),
    (replaced(7, "SMP\t1010\t100.0\tabc\t1100\t.\t.\t0"), 8, "field 3 (y0) is 'abc'"),
    (replaced(7, "SMP\t1010\tnan\t200.5\t1100\t.\t.\t0"), 8, "field 2 (x0) is 'nan'"),
    (replaced(7, "SMP\t1010\t100.0\t200.5\t.\t.\t.\t0"), 8, "field 4 (pupil0) is '.'"),
    (replaced(7, "SMP\t9999999999\t1\t2\t3\t.\t.\t0"), 8, "beyond the tracker's 32-bit clock"),
    (replaced(7, "SMP 1010 100.0 200.5 1100 . . 0"), 8, "separated by tabs"),
    (replaced(9, "EFIX\t2\t1010\t1300\t290\t101.2\t199.8\t1102"), 10, "field 1 (eye) is '2'"),
    (replaced(11, "BUTTON\t1350\t3\t1\t4"), 12, "field 4 (buttons) is '4'"),
    (replaced(4, "START\t1010\t1,1,0"), 5, "four flags"),
    (replaced(5, "RATE\t1000\t2"), 6, "the eyes"),
    (replaced(6, "FIXATION\t0\t1010"), 7, "unknown record 'FIXATION'"),
    (replaced(4, "MSG\t1010\tstart"), 6, "RATE outside a recording"),
    (replaced(13, "START\t1400\t1,1,0,0"), 14, "START inside the recording that started on line 5"),
    (GOOD + ["MSG\t1600\tlate"], 16, "after the file's ** CLOSED line"),
    (GOOD[:14] + ["** OCUTRAX DATA FILE"] + GOOD[1:], 15, "a second data file begins here"),
    (replaced(2, "** OPENED soon"), 3, "** OPENED is 'soon'"),
    (replaced(3, "MSG\t1000\tbefore\tthe start"), 4, "MSG has 3 fields"),
]


@pytest.mark.parametrize("lines, line, reason", BAD, ids=[b[2][:30] for b in BAD])
def test_bad_lines_are_refused_with_their_number(tmp_path, lines, line, reason):
    path = write(tmp_path, lines) if lines else tmp_path / "empty.trk"
    if not lines:
        path.write_text("")
    with pytest.raises(datafile.DataFileError) as raised:
        datafile.read(path)
    assert raised.value.line == line
    assert reason in raised.value.reason
    assert str(raised.value).startswith(f"{path}:{line}: ")


def test_pandas_only_when_installed(tmp_path):
    data = datafile.read(write(tmp_path, GOOD))
    try:
        import pandas  # noqa: F401
    except ImportError:
        with pytest.raises(ImportError, match="pandas"):
            data.to_pandas()
        assert "pandas" not in sys.modules  # reading never needed it
        return
    frames = data.to_pandas()
    assert list(frames["samples"].columns) == list(datafile.SAMPLES_DTYPE.names)
    assert len(frames["events"]) == len(data.events)


# ---- ocutrax-data-convert -------------------------------------------------------------------


def read_tsv(path):
    with open(path, newline="", encoding="utf-8") as f:
        return list(csv.reader(f, dialect="excel-tab"))


def test_convert_writes_the_four_tables(binocular_file, tmp_path):
    copy = tmp_path / "session.trk"
    copy.write_bytes(binocular_file.read_bytes())
    result = run_python("-m", "ocutrax.convert", str(copy))
    assert result.returncode == 0, result.stderr
    data = datafile.read(copy)
    for table in datafile.TABLES:
        rows = read_tsv(f"{copy}.{table}.tsv")
        array = getattr(data, table)
        assert rows[0] == list(array.dtype.names)
        assert len(rows) == len(array) + 1
    samples = read_tsv(f"{copy}.samples.tsv")
    first = samples[1]
    assert float(first[1]) == data.samples["x0"][0] and int(first[0]) == data.samples["time"][0]
    messages = read_tsv(f"{copy}.messages.tsv")
    assert ["TRIAL 1 \"fixation cross\" on"] == [r[1] for r in messages if "cross" in r[1]][:1]
    events = read_tsv(f"{copy}.events.tsv")
    fixation = next(r for r in events if r[0] == "EFIX")
    assert fixation[14:] == ["", "", "", "", ""]


def test_convert_writes_a_missing_position_as_an_empty_cell(tmp_path):
    # The hand-written file has a sample with the eye closed, whatever the simulated eye did.
    good = write(tmp_path, GOOD, name="good.trk")
    result = run_python("-m", "ocutrax.convert", str(good))
    assert result.returncode == 0, result.stderr
    samples = read_tsv(f"{good}.samples.tsv")
    closed = next(r for r in samples[1:] if r[3] == "0")
    assert closed[1:3] == ["", ""]


def test_convert_refuses_a_bad_file_and_writes_nothing_for_it(tmp_path):
    bad = write(tmp_path, replaced(7, "SMP\t1010\t100.0"), name="bad.trk")
    good = write(tmp_path, GOOD, name="good.trk")
    result = run_python("-m", "ocutrax.convert", str(bad), str(good))
    assert result.returncode == 1
    assert f"{bad}:8: SMP has 2 fields" in result.stderr
    assert not list(tmp_path.glob("bad.trk.*"))
    assert len(list(tmp_path.glob("good.trk.*.tsv"))) == 4
