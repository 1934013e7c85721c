"""The Tracker against the simulated tracker: connecting and dummy mode, commands, messages and
requests with their errors, recording and reading samples and events, keys and buttons, and the
clock."""

import math
import time

import numpy as np
import pytest

import ocutrax
from ocutrax import constants as k


def wait_until(condition, timeout=2.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.01)
    return condition()


# ---- Connecting -----------------------------------------------------------------------------


def test_connects_and_closes_as_a_context_manager(simulator):
    with ocutrax.Tracker() as tracker:
        assert tracker.connected == 1
        assert tracker.version == "OCUTRAX 4.2.0 (simulated)"
        assert not tracker.dummy
        assert "connected to" in simulator.console("status")
    assert not tracker.is_open
    # Closing told the tracker.
    assert wait_until(lambda: "not connected" in simulator.console("status"))
    # The link is free again for the next Tracker.
    with ocutrax.Tracker() as again:
        assert again.connected == 1


def test_one_tracker_at_a_time(simulator):
    with ocutrax.Tracker():
        with pytest.raises(RuntimeError, match="already open"):
            ocutrax.Tracker().connect()


def test_no_tracker_is_an_error_or_dummy_mode_when_asked():
    with pytest.raises(ocutrax.OcutraxError) as raised:
        ocutrax.Tracker().connect()
    assert raised.value.code == k.CONNECT_TIMEOUT
    assert raised.value.text == "connection attempt timed out"

    with ocutrax.Tracker(dummy_if_absent=True) as tracker:
        assert tracker.dummy
        assert tracker.connected == -1
        tracker.command("sample_rate = 1000")  # nothing sent, nothing refused
        tracker.message("TRIALID 1")
        assert tracker.read_request("sample_rate") is None
        assert tracker.tracker_time() is None
        with tracker.recording() as recording:
            assert recording.read() == []
            assert len(recording.take_samples()) == 0
            assert recording.newest_sample() is None


def test_a_tracker_that_answers_and_refuses_is_no_reason_for_dummy_mode(start_simulator):
    start_simulator("--protocol-version", "2")
    with pytest.raises(ocutrax.OcutraxError) as raised:
        ocutrax.Tracker(dummy_if_absent=True).connect()
    assert raised.value.code == k.WRONG_VERSION


def test_explicit_dummy_mode_needs_no_tracker():
    with ocutrax.Tracker(dummy=True) as tracker:
        assert tracker.connected == -1
        tracker.wait_for_mode_ready(100)


@pytest.mark.parametrize(
    "arguments, error",
    [
        (dict(address="10.1.1"), ValueError),
        (dict(queue_size=10), ValueError),
        (dict(link_options="bogus"), ocutrax.OcutraxError),
    ],
)
def test_bad_connection_settings_are_refused_and_leave_nothing_open(arguments, error):
    with pytest.raises(error):
        ocutrax.Tracker(**arguments).connect()
    with ocutrax.Tracker(dummy=True):
        pass


# ---- Commands, messages and requests --------------------------------------------------------


def test_command_and_read_request(tracker):
    tracker.command("sample_rate = 500")
    assert tracker.read_request("sample_rate") == "500"


@pytest.mark.parametrize(
    "text, code, detail",
    [
        ("no_such_command", k.TRACKER_UNKNOWN_COMMAND, "unknown command"),
        ("sample_rate = 300", k.TRACKER_BAD_ARGUMENTS, "250, 500, 1000 or 2000"),
        ("x" * 220, k.TEXT_TOO_LONG, "at most 219"),
    ],
)
def test_refused_commands_raise_with_code_and_texts(tracker, text, code, detail):
    with pytest.raises(ocutrax.OcutraxError) as raised:
        tracker.command(text)
    error = raised.value
    assert error.code == code
    assert error.text == ocutrax.result_text(code)
    assert detail in error.detail
    assert str(code) in str(error) and error.text in str(error)


def test_a_command_without_an_answer_in_time(start_simulator):
    start_simulator("--reply-delay-ms", "400")
    with ocutrax.Tracker() as tracker:
        with pytest.raises(ocutrax.OcutraxError) as raised:
            tracker.command("sample_rate = 500", timeout_ms=100)
        assert raised.value.code == k.NO_RESULT
        assert "no answer within 100 ms" in str(raised.value)


def test_a_silent_tracker_is_noticed(simulator, tracker):
    tracker.tracker_time()
    assert 0 <= tracker.silent_for() < 1
    simulator.console("silent on")
    # The connection stays as it was; the requests get no answer, and the error says how long
    # the tracker has been silent.
    with pytest.raises(ocutrax.OcutraxError) as raised:
        tracker.tracker_time(timeout_ms=1100)
    assert raised.value.code == k.NO_RESULT
    assert "; tracker silent for " in raised.value.detail
    assert tracker.connected == 1 and tracker.silent_for() >= 1.1
    simulator.console("silent off")
    tracker.tracker_time()
    assert tracker.silent_for() < 1


def test_silence_without_a_tracker():
    with ocutrax.Tracker(dummy=True) as tracker:
        assert tracker.silent_for() == 0.0
    with pytest.raises(RuntimeError):
        tracker.silent_for()  # closed


def test_texts_with_a_nul_are_refused(tracker):
    with pytest.raises(ValueError):
        tracker.message("a\0b")
    with pytest.raises(ValueError):
        tracker.open_data_file("x' ; close_data_file '")


def test_messages_reach_the_tracker(tracker):
    before = int(tracker.read_request("messages"))
    tracker.message("TRIALID 7")
    tracker.message("x" * 219)
    with pytest.raises(ocutrax.OcutraxError) as raised:
        tracker.message("x" * 220)
    assert raised.value.code == k.TEXT_TOO_LONG
    assert wait_until(lambda: int(tracker.read_request("messages")) == before + 2)


def test_tracker_time_is_the_trackers_clock(tracker):
    first = tracker.tracker_time()
    assert first >= 3_600_000  # the simulator's clock starts at an hour
    time.sleep(0.05)
    assert tracker.tracker_time() - first >= 50


# ---- Recording ------------------------------------------------------------------------------


def test_samples_as_an_array_and_the_rest_as_named_records(start_simulator):
    start_simulator("--sample-rate", "500")
    # The largest queue holds 2.8 s at 500 Hz, so a slow machine loses nothing either.
    with ocutrax.Tracker(queue_size=60000) as tracker, tracker.recording() as recording:
        tracker.message("stimulus on")
        time.sleep(0.8)
        samples = recording.take_samples()
        items = recording.read()
    assert samples.dtype == ocutrax.SAMPLE_DTYPE
    assert len(samples) >= 350
    assert np.all(np.diff(samples["time"].astype(np.int64)) == 2)  # 500 Hz, none lost
    assert np.all(samples["flags"] & (k.SAMPLE_EYE0 | k.SAMPLE_EYE1))
    seen = np.isfinite(samples["gaze_x"])
    assert seen.mean() > 0.8  # open eyes most of the time, NaN during blinks
    assert np.all((samples["gaze_x"][seen] > -200) & (samples["gaze_x"][seen] < 1224))
    # Eye 1 looks 6 pixels to the right of eye 0.
    both = seen.all(axis=1)
    assert abs(np.median(samples["gaze_x"][both, 1] - samples["gaze_x"][both, 0]) - 6) < 1
    assert np.all(np.isnan(samples["gaze_x"][~seen]))

    # The message came before take_samples: kept for read(), in order.
    later_samples = [i.time for i in items if isinstance(i, ocutrax.Sample)]
    assert all(t > samples["time"][-1] for t in later_samples)
    messages = [i for i in items if isinstance(i, ocutrax.MessageEvent)]
    assert [m.text for m in messages] == ["stimulus on"]
    assert samples["time"][0] <= messages[0].time <= samples["time"][-1] + 10
    fixations = [i for i in items if isinstance(i, ocutrax.Event) and i.kind == "end_fixation"]
    assert fixations
    for f in fixations:
        assert f.duration == f.end_time - f.start_time > 0
        assert math.isfinite(f.avg_gaze_x) and math.isfinite(f.avg_gaze_y)
        assert f.eye in (0, 1)


def test_reads_give_every_item_in_order(tracker):
    tracker.command("sample_rate = 250")
    with tracker.recording() as recording:
        assert recording.wait(1000, samples=True, events=False)
        time.sleep(0.6)
    items = recording.read()  # the queue is still there after the recording
    kinds = {type(i) for i in items}
    assert {ocutrax.Sample, ocutrax.Event} <= kinds
    sample_times = [i.time for i in items if isinstance(i, ocutrax.Sample)]
    assert sample_times == sorted(sample_times)
    assert recording.read_item() is None


def test_one_eye_leaves_the_other_missing(start_simulator):
    start_simulator("--eyes", "1")
    with ocutrax.Tracker() as tracker:
        with tracker.recording() as recording:
            time.sleep(0.3)
            newest = recording.newest_sample()
            samples = recording.take_samples()
        assert tracker.eye_available() == 1
    assert len(samples) > 100
    assert np.all(np.isnan(samples["gaze_x"][:, 0]))
    assert np.all(np.isnan(samples["pupil_size"][:, 0]))
    assert np.isfinite(samples["gaze_x"][:, 1]).mean() > 0.5
    assert newest.eyes == (1,) and math.isnan(newest.gaze_x[0])


def test_buttons_and_input_in_the_stream(start_simulator):
    sim = start_simulator("--button-schedule", "200:3", "--sample-rate", "250")
    with ocutrax.Tracker() as tracker:
        with tracker.recording() as recording:
            time.sleep(0.1)
            sim.console("input 0x5a")
            time.sleep(0.5)
            samples = recording.take_samples()  # keeps the events for read()
            items = recording.read()
    assert len(samples) > 100
    buttons = [i for i in items if isinstance(i, ocutrax.ButtonEvent)]
    assert [b.buttons for b in buttons][:2] == [0x0004, 0x0000]  # button 3 pressed, released
    inputs = [i for i in items if isinstance(i, ocutrax.InputEvent)]
    assert [i.port for i in inputs] == [0x5A]


def test_recording_needs_the_tracker_to_take_it(tracker):
    tracker.open_data_file("run1.trk")
    with tracker.recording():
        # A data file cannot open while the tracker records: the tracker says why.
        with pytest.raises(ocutrax.OcutraxError) as raised:
            tracker.open_data_file("run2.trk")
        assert raised.value.code == k.TRACKER_WRONG_MODE
        assert "stop recording first" in raised.value.detail
    assert tracker.mode & k.MODE_IDLE


# ---- Keys, buttons and the clock ------------------------------------------------------------


def test_keys_and_buttons_from_the_tracker(simulator, tracker):
    tracker.flush_keybuttons(queue_buttons=True)
    # The tracker answers the flush with its button state, and that answer empties the queue
    # when it arrives; a request answered after it (the tracker takes its packets in order)
    # makes sure it has arrived before the operator's key and button go into the queue.
    tracker.read_request("sample_rate")
    simulator.console("key a")
    key = wait_until(tracker.read_keybutton)
    assert (key.code, key.state, key.is_button) == (ord("a"), 10, False)
    simulator.console("press 2")
    button = wait_until(tracker.read_keybutton)
    assert button.is_button and button.modifier == 2 and button.state == 10
    assert tracker.button_states() == 0x0002
    press = tracker.last_button_press()
    assert press[0] == 2 and press[1] >= 3_600_000
    assert tracker.last_button_press() is None  # each press is reported once
    tracker.send_keybutton(ord("c"))


def test_clock_restarts_when_the_tracker_connects(simulator):
    time.sleep(0.05)
    with ocutrax.Tracker():
        assert ocutrax.current_time() < 1000
        msec, usec = ocutrax.current_micro()
        assert 0 <= usec <= 999
        assert abs(ocutrax.current_usec() // 1000 - msec) <= 5
        start = ocutrax.current_time()
        waited = ocutrax.msec_delay(20)
        assert waited >= 20 and ocutrax.current_time() - start >= 20


# ---- The data file --------------------------------------------------------------------------


def test_the_data_file_is_copied_home(tracker, tmp_path):
    tracker.open_data_file("copy.trk")
    tracker.message("IN THE FILE")
    tracker.close_data_file()
    size = tracker.receive_data_file("copy.trk", tmp_path / "home.trk")
    copied = (tmp_path / "home.trk").read_bytes()
    assert len(copied) == size > 0
    assert b"\tIN THE FILE\n" in copied
    # Into a directory, under the tracker's name for it.
    assert tracker.receive_data_file("copy.trk", tmp_path, directory=True) == size
    assert (tmp_path / "copy.trk").read_bytes() == copied
    with pytest.raises(ocutrax.OcutraxError) as refused:
        tracker.receive_data_file("absent.trk", tmp_path / "absent.trk")
    assert refused.value.code == k.TRANSFER_TIMEOUT  # the tracker sent no name block
    assert not (tmp_path / "absent.trk").exists()
